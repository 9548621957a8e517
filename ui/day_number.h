// Days as the program keeps them: Julian Day Numbers (1 January 1980 is 2444240), to and from calendar dates.
#pragma once

#include <cstdint>

#include "platform/devices.h"

namespace quindle::ui {

inline constexpr std::int32_t kFirstOf1980 = 2444240;

std::int32_t dayNumberOf(const platform::Date& date);
platform::Date dateOf(std::int32_t dayNumber);
// The month is 1..12 and the day exists in it (29 February only in a leap year).
bool isValidDate(int year, int month, int day);

}  // namespace quindle::ui
