/*
 * Runs the farewell on a virtual console that already holds a line and checks the text, the
 * colours and where the cursor ends up.
 */
#include "app/farewell.h"

#include <gtest/gtest.h>

#include "platform/virtual/virtual_machine.h"

namespace quindle::app {
namespace {

TEST(Farewell, TwoColouredLinesThenTheCursorOnRowFour) {
  platform::virtual_machine::VirtualConsole console;
  // Text already on row 1 shows whether the farewell clears the console: none of it may remain.
  console.writeLine("Loading...", 0x07);
  sayFarewell(console);

  EXPECT_EQ(console.rowText(1), "Hey, thanks for using Greyhollow's Lottery Number Generator, v1.2.");
  const std::string second = console.rowText(2);
  EXPECT_EQ(second.rfind("Give us a call at The Brimwick BBS - ", 0), 0U) << second;
  EXPECT_EQ(second.substr(second.size() - 12), " - 1200/2400");
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(console.rowText(row), "") << row;
  for (int c = 1; c <= 80; ++c) {
    // The first line is 66 characters long; the cells after it keep 0x07.
    EXPECT_EQ(console.screen().at(c, 1).attribute, c <= 66 ? 0x0E : 0x07) << c;
    EXPECT_EQ(console.screen().at(c, 2).attribute, 0x07) << c;
  }
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_EQ(console.cursorRow(), 4);
  EXPECT_TRUE(console.cursorVisible());
}

}  // namespace
}  // namespace quindle::app
