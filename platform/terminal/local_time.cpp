/*
 * Takes one reading of the system clock, so date, time and milliseconds belong to the same
 * instant, and reduces it to a time of day.
 */
#include "platform/terminal/local_time.h"

#include <algorithm>
#include <chrono>

namespace quindle::platform::terminal {

LocalNow localNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  LocalNow local;
  localtime_r(&seconds, &local.tm);
  const auto sinceSecond = now - std::chrono::system_clock::from_time_t(seconds);
  // to_time_t may round up, which makes the difference negative; the clamp then gives 0.
  local.milliseconds =
      std::clamp(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count()), 0, 999);
  return local;
}

TimeOfDay timeOfDayOf(const LocalNow& now) {
  // The division truncates, so 0 to 999 stays within 0 to 99: 987 ms gives 98.
  return {now.tm.tm_hour, now.tm.tm_min, std::min(now.tm.tm_sec, 59), now.milliseconds / 10};
}

}  // namespace quindle::platform::terminal
