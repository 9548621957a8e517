// The commands behind About..., Go, Music and the two dialogs, reached from the menu in whole runs.
#include <gtest/gtest.h>

#include <vector>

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

// Both dialogs show the time of day on Alt-T, over the dialog, and get it back as it was; the menu shows none.
TEST(MenuCommands, AltTShowsTheClockInTheTwoDialogsOnly) {
  struct Case {
    const char* what;
    std::vector<ui::KeyCode> keys;
    bool clock;
  } cases[] = {
      {"the options dialog", {ui::kAltO, 'b', '5', ui::kAltT}, true},
      {"the profile dialog", {ui::kAltO, 'd', 'A', 'd', 'a', ui::kAltT}, true},
      {"the menu", {ui::kAltO, ui::kAltT}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun r;
    r.vm.clock.setTimeOfDay({13, 7, 45, 0});
    r.pressDuringTitle();
    r.press(c.keys);
    EXPECT_EQ(r.run(), -1);
    EXPECT_EQ(r.text(33, 9, 12) == " VexlinTime ", c.clock);
    if (c.clock) {
      // Read once, when the box opens: under a second into the run, the title having gone.
      EXPECT_EQ(r.text(33, 11, 13), " 1:07:45 p.m.");
    }
  }

  // Closed, the clock leaves the dialog as it found it: the text typed and the field it was typed in.
  ProgramRun closed;
  closed.pressDuringTitle();
  closed.press({ui::kAltO, 'd', 'A', 'd', 'a', ui::kAltT, ui::kEnter, ui::kEnd, '!'});
  EXPECT_EQ(closed.run(), -1);
  EXPECT_NE(closed.text(33, 9, 12), " VexlinTime ");
  EXPECT_EQ(closed.text(30, 5, 5), "Ada! ");
}

}  // namespace
}  // namespace quindle::app
