#include "ui/menu_line.h"

#include <charconv>

namespace quindle::ui {

namespace {

constexpr char kFieldSeparator = '"';
constexpr char kHeadingMark = '\\';
constexpr char kHotMark = '~';

// Case folding of the ASCII letters only: the other code page 437 bytes have no case the kit knows of.
std::uint8_t foldCase(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c; }

// A field that is no decimal number counts as 0, as an absent one does.
std::uint16_t decimal(std::string_view field) {
  std::uint16_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc{} || end != field.data() + field.size()) return 0;
  return value;
}

}  // namespace

bool MenuText::isHotKey(KeyCode code) const {
  return hotKey != 0 && code != kNoKey && code < 256 && foldCase(static_cast<std::uint8_t>(code)) == foldCase(hotKey);
}

MenuText parseMenuText(std::string_view raw) {
  MenuText text;
  bool inHot = false;
  bool hotKeySeen = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == kHotMark) {
      if (!hotKeySeen && i + 1 < raw.size() && raw[i + 1] != kHotMark)
        text.hotKey = static_cast<std::uint8_t>(raw[i + 1]);
      hotKeySeen = true;
      inHot = !inHot;
      continue;
    }
    text.shown.push_back(c);
    text.hot.push_back(inHot);
  }
  return text;
}

MenuLine parseMenuLine(std::string_view line, bool forceHeading) {
  MenuLine parsed;
  if (!line.empty() && line.front() == kHeadingMark) {
    parsed.heading = true;
    line.remove_prefix(1);
  }
  parsed.heading = parsed.heading || forceHeading;

  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t end = line.find(kFieldSeparator);
    fields.push_back(line.substr(0, end));
    if (end == std::string_view::npos) break;
    line.remove_prefix(end + 1);
  }
  parsed.text = parseMenuText(fields[0]);
  if (fields.size() > 1) parsed.description = std::string(fields[1]);
  if (fields.size() > 2) parsed.commandId = decimal(fields[2]);
  if (fields.size() > 3) parsed.directKey = decimal(fields[3]);
  return parsed;
}

}  // namespace quindle::ui
