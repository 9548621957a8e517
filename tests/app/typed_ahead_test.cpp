// Keys typed ahead of the program: however many come at once, each is acted on, in order, and the screen is drawn
// once they have been dealt with.
#include <gtest/gtest.h>

#include "support/program_run.h"
#include "ui/keys.h"

namespace quindle::app {
namespace {

TEST(TypedAheadTest, TwoThousandDownsInTheOptionsPullDownAreAllActedOnAndDrawnOnce) {
  // The burst comes a second in, when the title has gone and the first menu waits.
  constexpr std::uint64_t kBurstMs = 1000;
  test_support::ProgramRun r;
  r.pressDuringTitle();
  r.pressAt(ui::kAltO, kBurstMs);
  for (int i = 0; i < 2000; ++i) r.pressAt(ui::kDown, kBurstMs);
  EXPECT_EQ(r.run(), -1);
  EXPECT_EQ(r.vm.input.pending(), 0U);
  // Three entries round, 2,000 moves down from Basic Options end on Music.
  EXPECT_EQ(r.text(18, 25, 23), "Toggle Music on and off");
  std::size_t framesOfTheBurst = 0;
  for (const auto& shown : r.vm.display.shown()) framesOfTheBurst += shown.atMs >= kBurstMs ? 1 : 0;
  EXPECT_EQ(framesOfTheBurst, 1U);
}

}  // namespace
}  // namespace quindle::app
