// A date field in the form MM/DD/YY. Two-digit years 00..19 are 2000..2019 and 20..99 are 1920..1999; an
// empty field is 1 January 1980. A field whose text was not changed gives back exactly the day it was given,
// so that a date outside that window survives being shown.
#pragma once

#include <cstdint>
#include <optional>

#include "ui/picture_field.h"

namespace quindle::ui {

class DateField : public PictureField {
 public:
  DateField(int column, int row, std::int32_t dayNumber);

  // The day the field holds as a Julian Day Number; none when it is no valid date.
  std::optional<std::int32_t> dayNumber() const;
  std::vector<std::string> refusal() const override;

 protected:
  bool accepts(std::uint8_t character, std::size_t position) const override;

 private:
  std::int32_t givenDay_;
  std::string givenText_;
};

// The six digits MMDDYY the field shows for the day.
std::string dateDigits(std::int32_t dayNumber);

}  // namespace quindle::ui
