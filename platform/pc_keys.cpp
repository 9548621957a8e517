#include "platform/pc_keys.h"

#include <array>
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
  // Looked up for every byte of a paste: one table, made once.
  static const std::array<std::uint8_t, 128> kTable = [] {
    std::array<std::uint8_t, 128> table{};
    for (const KeyRow& row : kRows) {
      for (std::size_t i = 0; i < row.plain.size(); ++i) {
        table[static_cast<unsigned char>(row.plain[i])] = static_cast<std::uint8_t>(row.first + i);
        table[static_cast<unsigned char>(row.shifted[i])] = static_cast<std::uint8_t>(row.first + i);
      }
    }
    table[27] = kEsc;
    table[8] = kBackspace;
    table[127] = kBackspace;
    table[9] = kTab;
    table[13] = kEnter;
    table[10] = kEnter;
    table[' '] = kSpace;
    return table;
  }();
  const auto c = static_cast<unsigned char>(character);
  return c < kTable.size() ? kTable[c] : 0;
}

std::uint8_t altScanCodeOf(char letterOrDigit) {
  const unsigned char c = static_cast<unsigned char>(letterOrDigit);
  if (std::isdigit(c)) return static_cast<std::uint8_t>(c == '0' ? kAlt1 + 9 : kAlt1 + (c - '1'));
  if (std::isalpha(c)) return scanCodeOf(static_cast<char>(std::tolower(c)));
  return 0;
}

}  // namespace quindle::platform::scan
