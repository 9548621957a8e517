/*
 * Compares the menu table with the wording expected on screen, then plays scripted keys and clicks
 * into whole program runs and reads the screen they leave. A run is built in a fixed order: the
 * key that gets past the title, the input under test, then run(), after which frames, console and
 * cursor can be read. A result of -1 means the program was still going when the script ran out, 0
 * that it ended through the exit prompt.
 */
#include "app/main_menu.h"

#include <gtest/gtest.h>

#include "support/frame_text.h"
#include "support/program_run.h"

namespace quindle::app {
namespace {

using test_support::frameText;
using test_support::ProgramRun;
using ui::KeyCode;

// A heading starts with a backslash, and a double quote parts the fields. An empty id or direct
// key adds no separator, so a heading ends with its description, Music ends with "403 and Exit
// with "1000"301.
TEST(MenuDefinition, FieldsAreExactlyAsTheMenuShowsThem) {
  struct Case {
    bool heading;
    std::string text, description, id, directKey;
  } cases[] = {
      {true, "  ~\xF0~  ", "System Commands", "", ""},
      {false, " ~A~bout... ", "Show version and copyright information", "101", ""},
      {true, "  ~Q~uindle  ", "Run Quindle or Exit Program", "", ""},
      {false, " ~G~o ", "Pick Lottery Numbers" + std::string(8, ' '), "201", ""},
      {false, " E~x~it ", "Exit Program" + std::string(14, ' '), "1000", "301"},
      {true, "  ~O~ptions   ", "Change program options", "", ""},
      {false, " ~B~asic Options ", "Change Limits and Methods", "401", ""},
      {false, " E~d~it profile ", "Edit User Profile" + std::string(9, ' '), "402", ""},
      {false, " ~M~usic ", "Toggle Music on and off" + std::string(10, ' '), "403", ""},
  };
  // The table's own size sets the count and rows are paired by index, so an entry added to the
  // menu needs its row in cases at the same place.
  for (std::size_t i = 0; i < kMenuDefinition.size(); ++i) {
    std::string line(kMenuDefinition[i]);
    const Case& c = cases[i];
    EXPECT_EQ(line.front() == '\\', c.heading) << line;
    if (c.heading) line.erase(0, 1);
    std::string expected = c.text + '"' + c.description;
    if (!c.id.empty()) expected += '"' + c.id;
    if (!c.directKey.empty()) expected += '"' + c.directKey;
    EXPECT_EQ(line, expected);
  }
}

// The exit prompt is up when its two buttons stand on row 13.
bool exitPromptShown(ProgramRun& r) { return r.text(27, 13, 8) == "  Exit  " && r.text(43, 13, 8) == " Cancel "; }

// The top border is expected on row 2, so only the columns and the bottom row vary. The corners
// are the single-line box glyphs of code page 437.
bool pullDownShown(ProgramRun& r, int left, int right, int bottom) {
  return r.character(left, 2) == 0xDA && r.character(right, 2) == 0xBF && r.character(left, bottom) == 0xC0 &&
         r.character(right, bottom) == 0xD9;
}

TEST(MainMenu, FirstRunOpensSystemCommandsWithAboutHighlighted) {
  ProgramRun r;
  r.pressDuringTitle();
  EXPECT_EQ(r.run(), -1);
  EXPECT_TRUE(pullDownShown(r, 1, 12, 4));
  EXPECT_EQ(r.text(2, 3, 10), " About... ");
  // The high digit of an attribute is the background, the low one the foreground: green behind
  // both cells, red for the hot key, black for the rest. The name starts with a blank at column 2,
  // which puts A at column 3.
  EXPECT_EQ(r.attribute(3, 3), 0x24);  // the hot key A
  EXPECT_EQ(r.attribute(4, 3), 0x20);
  EXPECT_EQ(r.text(18, 25, 38), "Show version and copyright information");
  EXPECT_EQ(r.text(70, 25, 10), "Music: ON ");
  EXPECT_EQ(r.text(2, 25, 11), "Quindle 1.2");
  EXPECT_FALSE(r.screen().cursor.visible);
}

TEST(MainMenu, PullDownsCoverTheirColumnsAndRowsWithAShadow) {
  struct Case {
    std::vector<KeyCode> keys;
    int left, right, bottom;
  } cases[] = {
      {{}, 1, 12, 4},           {{ui::kRight}, 6, 13, 5}, {{ui::kRight, ui::kRight}, 17, 33, 6},
      {{ui::kAltO}, 17, 33, 6}, {{ui::kAltQ}, 6, 13, 5},  {{ui::kLeft}, 17, 33, 6},  // wraps to the last heading
  };
  for (const Case& c : cases) {
    ProgramRun r;
    r.pressDuringTitle();
    r.press(c.keys);
    EXPECT_EQ(r.run(), -1);
    SCOPED_TRACE(testing::Message() << "pull-down at column " << c.left);
    EXPECT_TRUE(pullDownShown(r, c.left, c.right, c.bottom));
    // The shadow is two columns wide on the right and one row deep below, starting two columns in
    // from the left edge. For the pull-down from 1 to 12 with its bottom at 4, cells (13,3),
    // (14,5) and (3,5) are in shadow, while (15,4) and (2,5) lie just outside.
    EXPECT_EQ(r.attribute(c.right + 1, 3), 0x08);
    EXPECT_EQ(r.attribute(c.right + 2, c.bottom + 1), 0x08);
    EXPECT_EQ(r.attribute(c.left + 2, c.bottom + 1), 0x08);
    EXPECT_NE(r.attribute(c.right + 3, c.bottom), 0x08);
    EXPECT_NE(r.attribute(c.left + 1, c.bottom + 1), 0x08);
  }
}

TEST(MainMenu, AltXFromAnywhereReachesThePromptAndCancelBringsBackThePullDown) {
  struct Case {
    std::vector<KeyCode> before;
    int left, right, bottom;
    int highlightedRow;
  } cases[] = {
      {{}, 1, 12, 4, 3},
      {{ui::kRight}, 6, 13, 5, 3},
      {{ui::kRight, ui::kRight, ui::kDown}, 17, 33, 6, 4},
      {{ui::kEsc, ui::kRight}, 6, 13, 5, 3},  // Esc: the same pull-down opens again; then on to Quindle
  };
  for (const Case& c : cases) {
    ProgramRun r;
    r.pressDuringTitle();
    r.press(c.before);
    r.press(ui::kAltX);
    EXPECT_EQ(r.run(), -1);
    EXPECT_TRUE(exitPromptShown(r));

    ProgramRun again;

    again.pressDuringTitle();
    again.press(c.before);
    again.press({ui::kAltX, ui::kEsc});
    EXPECT_EQ(again.run(), -1);
    EXPECT_FALSE(exitPromptShown(again));
    EXPECT_TRUE(pullDownShown(again, c.left, c.right, c.bottom)) << c.left;
    // One column in from the border is the blank before the item's name, hence the plain highlight
    // 0x20 and not the hot key's 0x24.
    EXPECT_EQ(again.attribute(c.left + 1, c.highlightedRow), 0x20) << c.left;
  }
}

// With two buttons and Exit chosen at first, one Tab lands on Cancel and two Shift-Tabs come round
// to Exit again.
TEST(MainMenu, OnlyTheExitButtonEndsTheLoop) {
  struct Case {
    const char* what;
    std::vector<KeyCode> keys;
    bool clickCancel;
    bool ends;
  } cases[] = {
      {"Enter at once", {ui::kAltX, ui::kEnter}, false, true},
      {"x in the Quindle pull-down, then Enter", {ui::kAltQ, 'x', ui::kEnter}, false, true},
      {"Esc", {ui::kAltX, ui::kEsc}, false, false},
      {"F10", {ui::kAltX, ui::kF10}, false, false},
      {"Tab then Enter", {ui::kAltX, ui::kTab, ui::kEnter}, false, false},
      {"Shift-Tab twice then Enter", {ui::kAltX, ui::kShiftTab, ui::kShiftTab, ui::kEnter}, false, true},
      {"a click on Cancel", {ui::kAltX}, true, false},
  };
  for (const Case& c : cases) {
    ProgramRun r;
    r.pressDuringTitle();
    r.press(c.keys);
    if (c.clickCancel) r.click(45, 13);
    if (c.ends) r.press(ui::kEnter);  // acknowledges the closing message
    const int code = r.run();
    EXPECT_EQ(code, c.ends ? 0 : -1) << c.what;
    if (c.ends) {
      EXPECT_EQ(r.vm.console.rowText(1), "Hey, thanks for using Greyhollow's Lottery Number Generator, v1.2.");
      EXPECT_EQ(r.vm.console.cursorRow(), 4);
    } else {
      EXPECT_TRUE(r.vm.console.lines().empty()) << c.what;
      EXPECT_FALSE(exitPromptShown(r)) << c.what;
    }
  }
}

TEST(MainMenu, DescriptionsStayBetweenTheNameAndTheStatusLine) {
  ProgramRun r;
  r.pressDuringTitle();
  r.press({ui::kDown, ui::kRight, ui::kDown, ui::kDown, ui::kRight, ui::kDown, ui::kDown, ui::kDown, ui::kEsc,
           ui::kLeft, ui::kLeft, ui::kAltX, ui::kTab, ui::kEnter});
  EXPECT_EQ(r.run(), -1);
  // The last screen gives the reference, the shown frames are held against it, and the literal at
  // the end pins the reference itself. A description that spilled over for a moment is caught even
  // if a later redraw repaired it.
  const std::string protectedText = r.text(2, 25, 15) + "|" + r.text(70, 25, 10);
  for (const auto& shown : r.vm.display.shown()) {
    EXPECT_EQ(frameText(shown.frame, 2, 25, 15) + "|" + frameText(shown.frame, 70, 25, 10), protectedText);
    for (int c = 1; c <= 80; ++c) {
      if (c == 2) continue;
      if (c >= 3 && c <= 12) continue;
      EXPECT_EQ(shown.frame.at(c, 25).attribute, 0x70) << c;
    }
  }
  EXPECT_EQ(protectedText, "Quindle 1.2   \xB3|Music: ON ");
}

TEST(MainMenu, TheOldDescriptionIsBlankedBeforeTheNextIsWritten) {
  ProgramRun r;
  r.pressDuringTitle();
  r.press(ui::kRight);  // from "Show version and copyright information" (38) to "Pick Lottery Numbers" + blanks (28)
  EXPECT_EQ(r.run(), -1);
  // The new description brings 8 of these 18 blanks itself. The other 10 prove the clearing:
  // without it, columns 46 to 55 would still read nformation from the longer text.
  EXPECT_EQ(r.text(18, 25, 38), "Pick Lottery Numbers" + std::string(18, ' '));
}

}  // namespace
}  // namespace quindle::app
