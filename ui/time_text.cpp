/*
 * Formats a time of day for the 12-hour clock, bringing out-of-range hours back into a day first.
 */
#include "ui/time_text.h"

#include <cstdio>

namespace quindle::ui {

namespace {
constexpr int kHoursPerDay = 24;
constexpr int kNoon = 12;
constexpr int kWidenedUntil = 21;  // 13 to 21 give one-digit afternoon hours
}  // namespace

std::string timeText(const platform::TimeOfDay& time) {
  // In C++ -1 % 24 is -1, so 24 is added and the remainder taken again: -1 becomes 23 and 24
  // becomes 0.
  const int hour = ((time.hours % kHoursPerDay) + kHoursPerDay) % kHoursPerDay;
  const int onTheDial = hour % kNoon == 0 ? kNoon : hour % kNoon;
  const bool widened = hour > kNoon && hour <= kWidenedUntil;
  char text[48];
  std::snprintf(text, sizeof text, "%s%d:%02d:%02d %s", widened ? " " : "", onTheDial, time.minutes % 60,
                time.seconds % 60, hour < kNoon ? "a.m." : "p.m.");
  return text;
}

std::string timeText(Kit& kit) { return timeText(kit.clock().timeOfDay()); }

}  // namespace quindle::ui
