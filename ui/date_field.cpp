/*
 * Shows a Julian Day Number as six editable digits and reads it back. The constructor keeps the
 * day and its digits; dayNumber compares the current text with those digits before it parses, and
 * refusal turns a failed parse into message lines.
 */
#include "ui/date_field.h"

#include "ui/day_number.h"

namespace quindle::ui {

namespace {

constexpr const char* kDatePicture = "##/##/##";
constexpr std::size_t kDigits = 6;
constexpr int kWindowPivot = 20;  // two-digit years below it are in the 2000s

int twoDigits(const std::string& digits, std::size_t at) { return (digits[at] - '0') * 10 + (digits[at + 1] - '0'); }

}  // namespace

std::string dateDigits(std::int32_t dayNumber) {
  const platform::Date date = dateOf(dayNumber);
  std::string digits;
  // Adding 100 before the second remainder keeps the digits of a negative year from going
  // negative: -5 gives 95.
  for (const int part : {date.month, date.day, (date.year % 100 + 100) % 100}) {
    digits.push_back(static_cast<char>('0' + part / 10 % 10));
    digits.push_back(static_cast<char>('0' + part % 10));
  }
  return digits;
}

DateField::DateField(int column, int row, std::int32_t dayNumber)
    : PictureField(column, row, kDatePicture), givenDay_(dayNumber), givenText_(dateDigits(dayNumber)) {
  setText(givenText_);
}

bool DateField::accepts(std::uint8_t character, std::size_t /*position*/) const {
  return character >= '0' && character <= '9';
}

std::optional<std::int32_t> DateField::dayNumber() const {
  // Must come before the parse: a day in 1850 shows the year 50, which would otherwise read back
  // as 1950.
  if (text_ == givenText_) return givenDay_;
  if (text_.empty()) return kFirstOf1980;
  // Stops a partly filled field, so twoDigits never reads past the end of the text.
  if (text_.size() != kDigits) return std::nullopt;
  const int month = twoDigits(text_, 0);
  const int day = twoDigits(text_, 2);
  const int shortYear = twoDigits(text_, 4);
  const int year = shortYear < kWindowPivot ? 2000 + shortYear : 1900 + shortYear;
  if (!isValidDate(year, month, day)) return std::nullopt;
  return dayNumberOf({year, month, day});
}

std::vector<std::string> DateField::refusal() const {
  if (dayNumber()) return {};
  return {"", "  The date you entered is invalid. ", "  Enter a date in the format:", " ", "       MM/DD/YY", ""};
}

}  // namespace quindle::ui
