// The two farewell lines on the plain console after the last screen.
#pragma once

#include <string>

#include "platform/devices.h"

namespace quindle::app {

std::string farewellFirstLine();
std::string farewellSecondLine();
// Clears the console in light grey on black, writes the lines (yellow, then light grey) and an empty line,
// and shows the cursor at column 1 of row 4.
void sayFarewell(platform::Console& console);

}  // namespace quindle::app
