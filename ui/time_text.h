// The time of day as the kit shows it: "9:30:00 a.m.", "12:00:00 p.m.", " 1:07:45 p.m.".
#pragma once

#include <string>

#include "platform/devices.h"
#include "ui/kit.h"

namespace quindle::ui {

// The hour on the 12-hour clock (0 and 12 as "12"), minutes and seconds in two digits, then " a.m." or " p.m.".
// Only the afternoon hours 1 to 9 are widened with a leading blank; the morning ones are not.
std::string timeText(const platform::TimeOfDay& time);
// The same for the time of day the machine's clock gives now.
std::string timeText(Kit& kit);

}  // namespace quindle::ui
