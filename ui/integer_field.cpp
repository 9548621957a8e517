/*
 * Holds a number as editable text and checks it in two stages. accepts limits which characters get
 * in, and refusal parses the whole text through value and compares it with the inclusive range. An
 * empty list from refusal means the number stands; otherwise it is the message text.
 */
#include "ui/integer_field.h"

#include <charconv>
#include <string>

namespace quindle::ui {

IntegerField::IntegerField(int column, int row, int cells, std::size_t maxLength, long minimum, long maximum,
                           long value)
    : TextField(column, row, cells, maxLength), minimum_(minimum), maximum_(maximum) {
  setText(std::to_string(value));
}

bool IntegerField::accepts(std::uint8_t character, std::size_t position) const {
  if (character >= '0' && character <= '9') return true;
  return character == '-' && position == 0 && minimum_ < 0;
}

std::optional<long> IntegerField::value() const {
  long number = 0;
  const char* end = text_.data() + text_.size();
  const auto [stop, error] = std::from_chars(text_.data(), end, number);
  // from_chars stops quietly at the first character that does not fit, so stop must reach the end:
  // "1-2" would otherwise count as 1.
  if (text_.empty() || error != std::errc{} || stop != end) return std::nullopt;
  return number;
}

std::vector<std::string> IntegerField::refusal() const {
  const std::optional<long> number = value();
  if (number && *number >= minimum_ && *number <= maximum_) return {};
  return {"",
          "  The number you entered is out of range. ",
          "  Enter a number in the following range: ",
          " ",
          " " + std::to_string(minimum_) + " - " + std::to_string(maximum_),
          ""};
}

}  // namespace quindle::ui
