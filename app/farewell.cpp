/*
 * Builds two goodbye lines from the program's title, version and telephone constants and prints
 * them on a freshly cleared console, turning the cursor on last because the earlier screens hid
 * it.
 */
#include "app/farewell.h"

#include "app/version.h"

namespace quindle::app {

namespace {
constexpr std::uint8_t kConsoleColour = 0x07;
constexpr std::uint8_t kYellow = 0x0E;
}  // namespace

std::string farewellFirstLine() { return std::string("Hey, thanks for using ") + kTitle + ", v" + kVersion + "."; }

std::string farewellSecondLine() {
  return std::string("Give us a call at The Brimwick BBS - ") + kBbsPhone + " - 1200/2400";
}

void sayFarewell(platform::Console& console) {
  console.clear(kConsoleColour);
  console.writeLine(farewellFirstLine(), kYellow);
  console.writeLine(farewellSecondLine(), kConsoleColour);
  console.writeLine("", kConsoleColour);
  console.showCursor();
}

}  // namespace quindle::app
