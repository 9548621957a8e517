// The local time of day and date from the system clock, for the terminal machine and for what runs without it.
#pragma once

#include <ctime>

#include "platform/devices.h"

namespace quindle::platform::terminal {

struct LocalNow {
  std::tm tm{};
  int milliseconds = 0;
};

LocalNow localNow();

// Hours, minutes, seconds and hundredths, as DOS gives the time; a leap second reads as 59.
TimeOfDay timeOfDayOf(const LocalNow& now);

}  // namespace quindle::platform::terminal
