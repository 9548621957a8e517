#include "platform/pc_keys.h"

#include <cctype>
#include <string_view>

namespace quindle::platform::scan {

namespace {

// Rows of the US layout with the scan code of their first key; each position counts one up.
struct KeyRow {
  std::uint8_t first;
  std::string_view plain;
  std::string_view shifted;
};

constexpr KeyRow kRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

}  // namespace

std::uint8_t scanCodeOf(char character) {
  switch (character) {
    case 27: return kEsc;
    case 8:
    case 127: return kBackspace;
    case 9: return kTab;
    case 13:
    case 10: return kEnter;
    case ' ': return kSpace;
    default: break;
  }
  for (const KeyRow& row : kRows) {
    for (std::size_t i = 0; i < row.plain.size(); ++i) {
      if (row.plain[i] == character || row.shifted[i] == character) {
        return static_cast<std::uint8_t>(row.first + i);
      }
    }
  }
  return 0;
}

std::uint8_t altScanCodeOf(char letterOrDigit) {
  const unsigned char c = static_cast<unsigned char>(letterOrDigit);
  if (std::isdigit(c)) return static_cast<std::uint8_t>(c == '0' ? kAlt1 + 9 : kAlt1 + (c - '1'));
  if (std::isalpha(c)) return scanCodeOf(static_cast<char>(std::tolower(c)));
  return 0;
}

}  // namespace quindle::platform::scan
