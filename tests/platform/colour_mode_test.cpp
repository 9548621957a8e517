/*
 * Compares, for foreground and background alike, the parameter length sgrColourLength() gives with
 * the size of what appendSgrColour() appends to an empty string.
 */
#include "platform/terminal/colour_mode.h"

#include <gtest/gtest.h>

#include <string>

namespace quindle::platform::terminal {
namespace {

// The painter weighs pen changes by these lengths and writes the one it takes.
TEST(ColourModeTest, TheSgrColourLengthIsThatOfTheParameters) {
  const auto check = [](ColourMode mode, int colour) {
    for (const bool background : {false, true}) {
      std::string parameters;
      appendSgrColour(parameters, mode, colour, background);
      ASSERT_EQ(sgrColourLength(mode, colour, background), static_cast<int>(parameters.size()))
          << static_cast<int>(mode) << " " << colour << " " << background;
    }
  };
  for (int colour = 0; colour < 16; ++colour) check(ColourMode::ansi16, colour);
  for (int colour = 0; colour < 256; ++colour) check(ColourMode::palette256, colour);
  // A channel's decimal width changes between 9 and 10 and between 99 and 100, so both sides of
  // each step are tried in every channel: 10 x 10 x 10 colours.
  const int levels[] = {0, 1, 9, 10, 11, 99, 100, 101, 254, 255};
  for (const int red : levels)
    for (const int green : levels)
      for (const int blue : levels) check(ColourMode::truecolor, (red << 16) | (green << 8) | blue);
}

}  // namespace
}  // namespace quindle::platform::terminal
