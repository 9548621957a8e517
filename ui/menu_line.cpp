/*
 * Splits one menu line at its quote marks into text, description, command id and direct key, in
 * that order. Fields left out keep MenuLine's defaults, and those after the fourth are ignored.
 */
#include "ui/menu_line.h"

#include <charconv>
#include <vector>

namespace quindle::ui {

namespace {

constexpr char kFieldSeparator = '"';
constexpr char kHeadingMark = '\\';

// A field that is no decimal number counts as 0, as an absent one does.
std::uint16_t decimal(std::string_view field) {
  std::uint16_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // A number above 65535 gives 0 too, and "12x" gives 0, not 12.
  if (error != std::errc{} || end != field.data() + field.size()) return 0;
  return value;
}

}  // namespace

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
    // After the last separator end is npos and substr takes the rest. Even an empty line yields
    // one field, which is why fields[0] needs no check.
    fields.push_back(line.substr(0, end));
    if (end == std::string_view::npos) break;
    line.remove_prefix(end + 1);
  }
  parsed.text = HotLabel(fields[0]);
  if (fields.size() > 1) parsed.description = std::string(fields[1]);
  if (fields.size() > 2) parsed.commandId = decimal(fields[2]);
  if (fields.size() > 3) parsed.directKey = decimal(fields[3]);
  return parsed;
}

}  // namespace quindle::ui
