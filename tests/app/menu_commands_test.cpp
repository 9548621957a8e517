// The commands behind About..., Go and Music, reached from the menu in whole runs.
#include <gtest/gtest.h>

#include "support/program_run.h"
#include "ui/centre_text.h"

namespace quindle::app {
namespace {

using test_support::ProgramRun;

TEST(MenuCommands, AboutOpensItsBoxAndTheMenuComesBack) {
  ProgramRun r;
  r.pressDuringTitle();
  r.press(ui::kEnter);  // the first pull-down opens on About...
  EXPECT_EQ(r.run(), -1);
  EXPECT_EQ(r.text(32, 5, 15), " About Quindle ");
  EXPECT_EQ(r.text(34, 10, 11), "Version 1.2");

  ProgramRun closed;
  closed.pressDuringTitle();
  closed.press({ui::kEnter, ui::kEsc});
  EXPECT_EQ(closed.run(), -1);
  EXPECT_NE(closed.text(32, 5, 15), " About Quindle ");
  EXPECT_EQ(closed.text(2, 3, 10), " About... ");
  EXPECT_EQ(closed.attribute(4, 3), 0x20);
}

TEST(MenuCommands, GoAfterStartUpWithoutAProfileSaysWhoops) {
  ProgramRun r;
  r.pressDuringTitle();
  r.press({ui::kRight, 'g'});
  EXPECT_EQ(r.run(), -1);
  EXPECT_EQ(r.text(35, 7, 9), " Whoops! ");
  EXPECT_EQ(r.character(14, 7), 0xDA);
  EXPECT_EQ(r.character(65, 16), 0xD9);
  EXPECT_EQ(r.text(15, 9, 50), ui::centreText("Sorry, but the Custodian Dulo method generates", 50));

  // Acknowledged, the Quindle pull-down opens again on Go, and no results window ever showed.
  ProgramRun back;
  back.pressDuringTitle();
  back.press({ui::kRight, 'g', ui::kEnter});
  EXPECT_EQ(back.run(), -1);
  EXPECT_EQ(back.text(7, 3, 4), " Go ");
  EXPECT_EQ(back.attribute(8, 3), 0x24);
  EXPECT_EQ(back.text(18, 25, 20), "Pick Lottery Numbers");
  for (const auto& shown : back.vm.display.shown()) EXPECT_NE(shown.frame.at(15, 10).character, 0xDA);
}

TEST(MenuCommands, MusicSaysOffAndTheStatusLineFollows) {
  ProgramRun r;
  r.pressDuringTitle();
  r.press({ui::kAltO, 'm'});
  EXPECT_EQ(r.run(), -1);
  EXPECT_EQ(r.text(32, 11, 16), "Music is now OFF");
  EXPECT_EQ(r.text(70, 25, 10), "Music: ON ");

  ProgramRun twice;
  twice.pressDuringTitle();
  twice.press({ui::kAltO, 'm', ui::kEnter});
  EXPECT_EQ(twice.run(), -1);
  EXPECT_EQ(twice.text(70, 25, 10), "Music: OFF");
  ProgramRun again;
  again.pressDuringTitle();
  again.press({ui::kAltO, 'm', ui::kEnter, 'm', ui::kEnter});
  EXPECT_EQ(again.run(), -1);
  EXPECT_EQ(again.text(70, 25, 10), "Music: ON ");
  for (int column = 70; column <= 79; ++column) EXPECT_EQ(again.attribute(column, 25), 0x70) << column;
}

}  // namespace
}  // namespace quindle::app
