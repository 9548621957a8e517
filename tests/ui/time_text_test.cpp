#include "ui/time_text.h"

#include <gtest/gtest.h>

#include "support/virtual_kit.h"

namespace quindle::ui {
namespace {

TEST(TimeText, HourRulesOfTheTwelveHourClock) {
  struct Case {
    platform::TimeOfDay time;
    const char* text;
  } cases[] = {
      {{0, 5, 9, 0}, "12:05:09 a.m."},      // the midnight hour reads 12
      {{1, 0, 0, 0}, "1:00:00 a.m."},       // morning hours take no blank
      {{9, 30, 0, 0}, "9:30:00 a.m."},      // nor does 9
      {{10, 0, 0, 0}, "10:00:00 a.m."},     // two digits of their own
      {{11, 59, 59, 99}, "11:59:59 a.m."},  // hundredths are not shown
      {{12, 0, 0, 0}, "12:00:00 p.m."},     // noon is p.m.
      {{13, 7, 45, 0}, " 1:07:45 p.m."},    // afternoon hours 1 to 9 are widened
      {{21, 0, 1, 0}, " 9:00:01 p.m."},     // up to 9
      {{22, 10, 0, 0}, "10:10:00 p.m."},    // then two digits again
      {{23, 59, 59, 0}, "11:59:59 p.m."},   // the last second of the day
  };
  for (const Case& c : cases) EXPECT_EQ(timeText(c.time), c.text) << c.time.hours;
}

TEST(TimeText, ReadsTheMachinesClock) {
  test_support::VirtualKit rig;
  rig.vm.clock.setTimeOfDay({13, 7, 45, 0});
  EXPECT_EQ(timeText(rig.kit), " 1:07:45 p.m.");
}

}  // namespace
}  // namespace quindle::ui
