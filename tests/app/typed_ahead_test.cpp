// Keys typed ahead of the program: however many come at once, each is acted on, in order, and the screen is drawn
// once they have been dealt with.
#include <gtest/gtest.h>

#include "support/program_run.h"
#include "ui/keys.h"

namespace quindle::app {
namespace {

TEST(TypedAheadTest, TwoThousandDownsInTheOptionsPullDownAreAllActedOnAndDrawnOnce) {
  test_support::ProgramRun r;
  r.pressAt(ui::kAltO, 0);
  for (int i = 0; i < 2000; ++i) r.pressAt(ui::kDown, 0);
  EXPECT_EQ(r.run(), -1);
  EXPECT_EQ(r.vm.input.pending(), 0U);
  // Three entries round, 2,000 moves down from Basic Options end on Music.
  EXPECT_EQ(r.text(18, 25, 23), "Toggle Music on and off");
  EXPECT_EQ(r.vm.display.shown().size(), 1U);
}

}  // namespace
}  // namespace quindle::app
