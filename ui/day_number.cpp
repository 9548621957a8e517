/*
 * Converts between calendar dates and Julian Day Numbers through chrono's day count, shifted by
 * the day number of 1 January 1970.
 */
#include "ui/day_number.h"

#include <chrono>

namespace quindle::ui {

namespace {

// The Julian Day Number of 1 January 1970, where the system clock's days start.
constexpr std::int32_t kFirstOf1970 = 2440588;

std::chrono::year_month_day calendarDate(int year, int month, int day) {
  return {std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
          std::chrono::day{static_cast<unsigned>(day)}};
}

}  // namespace

// Expects a valid date and does not check it. 1 January 1980 is 3652 days after the clock's start:
// 2440588 + 3652 = 2444240.
std::int32_t dayNumberOf(const platform::Date& date) {
  const std::chrono::sys_days days{calendarDate(date.year, date.month, date.day)};
  return static_cast<std::int32_t>(days.time_since_epoch().count()) + kFirstOf1970;
}

platform::Date dateOf(std::int32_t dayNumber) {
  const std::chrono::year_month_day date{
      std::chrono::sys_days{std::chrono::days{static_cast<std::int64_t>(dayNumber) - kFirstOf1970}}};
  return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day()))};
}

bool isValidDate(int year, int month, int day) {
  // Checked before the casts to unsigned, because chrono's month and day do not keep values above
  // 255.
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  return calendarDate(year, month, day).ok();
}

}  // namespace quindle::ui
