/*
 * Drives the pull-down menu over a patterned virtual screen and checks the bar, the pull-downs,
 * the descriptions and the returned command ids, mostly cell by cell. MenuSession builds the menu
 * from definition lines and keeps a copy of the screen from before the run. Keys and clicks are
 * scripted first and then used up by the run. A run that outlasts them comes back as kStillRunning
 * with the menu still drawn, ready to be compared with the shared table of shapes. The splitting
 * of labels and lines is tested apart, without a screen.
 */
#include "ui/pull_down_menu.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/frame_text.h"
#include "support/virtual_kit.h"
#include "ui/menu_line.h"

namespace quindle::ui {
namespace {

using platform::Cell;
using platform::Frame;
using platform::MouseAction;
using platform::MouseButton;
using platform::MouseEvent;
using platform::virtual_machine::InputExhausted;

// The program's nine definition lines; 0xF0 is the code page 437 "≡".
std::vector<std::string> programMenu() {
  // A leading backslash makes a heading, and the lines after it are its entries. Double quotes
  // separate the text, the description, the command id and the direct key: Exit has id 1000 and
  // direct key 301 = 256 + 0x2D, which is Alt-X.
  return {
      "\\  ~\xF0~  \"System Commands",
      " ~A~bout... \"Show version and copyright information\"101",
      "\\  ~Q~uindle  \"Run Quindle or Exit Program",
      " ~G~o \"Pick Lottery Numbers" + std::string(8, ' ') + "\"201",
      " E~x~it \"Exit Program" + std::string(14, ' ') + "\"1000\"301",
      "\\  ~O~ptions   \"Change program options",
      " ~B~asic Options \"Change Limits and Methods\"401",
      " E~d~it profile \"Edit User Profile" + std::string(9, ' ') + "\"402",
      " ~M~usic \"Toggle Music on and off" + std::string(10, ' ') + "\"403",
  };
}

// It has to differ from every command id in the definitions and from 0, which a run returns when
// it ends without a choice.
constexpr std::uint16_t kStillRunning = 0xFFFF;
constexpr int kDescriptionColumn = 18;
constexpr int kDescriptionRow = 25;
constexpr int kLongestDescription = 38;

std::string padded(std::string text, std::size_t width) {
  // The maximum keeps a text longer than the width whole, where resize alone would cut it.
  text.resize(std::max(width, text.size()), ' ');
  return text;
}

// A patterned screen with a bottom bar like the program's, and the program's menu over it.
struct MenuSession : test_support::VirtualKit {
  explicit MenuSession(const std::vector<std::string>& lines = programMenu()) {
    fillWithPattern();
    for (int column = 1; column <= 80; ++column) frame().at(column, 25) = {' ', 0x70};
    writeRow25(2, "Quindle 1.2", 0x74);
    writeRow25(16, "\xB3", 0x70);
    writeRow25(20, "Greyhollow", 0x71);  // its own colour, so that a description that paints shows
    // This stands outside columns 18 to 55, so no description may change it.
    writeRow25(70, "Music: ON ", 0x70);
    TextList list;
    for (const std::string& line : lines) list.addLine(line);
    menu.build(list);
    // Headings count from 1, so 1 to 3 are the pull-downs of the program's menu; 0 gets the same
    // position.
    for (int pullDown = 0; pullDown <= 3; ++pullDown) {
      menu.setDescriptionPosition(pullDown, kDescriptionColumn, kDescriptionRow);
    }
    // Taken after the bottom bar is painted and before a run draws anything. Whatever a test
    // paints on the screen later is not in it unless the test takes the copy again.
    before = frame();
  }

  void writeRow25(int column, std::string_view text, std::uint8_t attribute) {
    // The cast keeps characters above 0x7F, such as 0xB3, from turning negative where char is
    // signed.
    for (char c : text) frame().at(column++, 25) = {static_cast<std::uint8_t>(c), attribute};
  }

  // The run's result, or kStillRunning when it waits for input nothing more is scripted for.
  std::uint16_t run(KeyCode initialKey) {
    try {
      // Running out of input leaves runMenu by an exception, so the open pull-down stays on the
      // screen for the checks that follow.
      return menu.runMenu(initialKey);
    } catch (const InputExhausted&) {
      return kStillRunning;
    }
  }

  std::string row25() { return text(1, 25, 80); }
  // Row 25 as it should read with this description shown: the longest one shown so far has left blanks.
  std::string row25With(const std::string& description) {
    std::string row = test_support::frameRow(before, 25);
    // String positions 17 to 54 are columns 18 to 55. The bar is blank from column 30 to 69, so
    // the padding is also right where a shorter description never reached; only "Greyhollow" in
    // columns 20 to 29 has to be covered.
    row.replace(kDescriptionColumn - 1, kLongestDescription, padded(description, kLongestDescription));
    return row;
  }

  // Every cell of rows 2 to 24: the pull-down's frame and interior, its shadow, or as before the run.
  void expectOnlyPullDown(const std::optional<Area>& pullDown) {
    for (int row = 2; row <= 24; ++row) {
      for (int column = 1; column <= 80; ++column) {
        SCOPED_TRACE(::testing::Message() << "column " << column << ", row " << row);
        const Cell old = before.at(column, row);
        if (!pullDown) {
          EXPECT_EQ(at(column, row), old);
          continue;
        }
        const Area& f = *pullDown;
        const bool inFrame = column >= f.left && column <= f.right && row >= f.top && row <= f.bottom;
        // The shadow is the frame moved two columns right and one row down, less the frame itself.
        // For the frame 1,2 to 12,4 that leaves columns 13 and 14 of rows 3 to 5 and columns 3 to
        // 12 of row 5.
        const bool inShadow =
            !inFrame && column >= f.left + 2 && column <= f.right + 2 && row >= f.top + 1 && row <= f.bottom + 1;
        const bool onBorder = column == f.left || column == f.right || row == f.top || row == f.bottom;
        if (inFrame) {
          // Interior cells pass unchecked here, because their colours depend on the entries;
          // expectPullDown looks at those.
          if (onBorder) {
            EXPECT_EQ(at(column, row).attribute, 0x70);
          }
        } else if (inShadow) {
          // A shadow changes only the colour: the character beneath has to stay readable.
          EXPECT_EQ(at(column, row), (Cell{old.character, 0x08}));
        } else {
          EXPECT_EQ(at(column, row), old);
        }
      }
    }
  }

  // Frame corners and the entry rows: texts padded to the interior, hot letters and the highlighted row.
  void expectPullDown(const Area& f, const std::vector<std::string>& rows, const std::vector<int>& hot,
                      int highlighted) {
    // The hot positions count from 0 within an entry's text, with -1 for none, while the
    // highlighted entry counts from 1.
    EXPECT_EQ(at(f.left, f.top), (Cell{0xDA, 0x70}));
    EXPECT_EQ(at(f.right, f.top), (Cell{0xBF, 0x70}));
    EXPECT_EQ(at(f.left, f.bottom), (Cell{0xC0, 0x70}));
    EXPECT_EQ(at(f.right, f.bottom), (Cell{0xD9, 0x70}));
    // The two border rows are not entries. A wrong count leaves this helper at once, but the
    // calling test goes on.
    ASSERT_EQ(static_cast<int>(rows.size()), f.height() - 2);
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const int row = f.top + 1 + static_cast<int>(k);
      // The text fills the whole interior: the Options frame, columns 17 to 33, leaves 15
      // characters, so " Music" is followed by 9 blanks.
      EXPECT_EQ(text(f.left + 1, row, f.width() - 2), rows[k]);
      for (int i = 0; i < f.width() - 2; ++i) {
        SCOPED_TRACE(::testing::Message() << "entry " << k + 1 << ", character " << i);
        const bool lit = static_cast<int>(k) + 1 == highlighted;
        const bool isHot = i == hot[k];
        // The highlight changes the background from 7 to 2 and keeps the foreground, so a hot
        // letter goes from 0x74 to 0x24 and stays distinct.
        EXPECT_EQ(at(f.left + 1 + i, row).attribute, lit ? (isHot ? 0x24 : 0x20) : (isHot ? 0x74 : 0x70));
      }
    }
  }

  PullDownMenu menu{kit};
  Frame before;
};

struct PullDownShape {
  Area frame;
  std::vector<std::string> rows;
  std::vector<int> hot;
};

// Each frame starts one column left of its heading. The headings begin at column 2 and are 5, 11
// and 12 characters wide, which puts them at 2, 2 + 5 = 7 and 7 + 11 = 18, and the frames at 1, 6
// and 17.
const PullDownShape kSystem{{1, 2, 12, 4}, {" About... "}, {1}};
const PullDownShape kQuindle{{6, 2, 13, 5}, {" Go   ", " Exit "}, {1, 2}};
const PullDownShape kOptions{{17, 2, 33, 6}, {" Basic Options ", " Edit profile  ", " Music         "}, {1, 2, 1}};
// The order is that of the headings, so heading n is found at index n - 1.
const PullDownShape* const kShapes[] = {&kSystem, &kQuindle, &kOptions};

TEST(MenuLineTest, TextsLoseTheirTildesAndKeepTheHotKey) {
  // Tildes switch the marking on and off. Every marked character is lit, but only the first
  // becomes the hot key: "a~b~c~d~" lights b and d and answers to 'b'. A tilde at the very end
  // marks nothing.
  struct Case {
    std::string raw, shown;
    std::uint8_t hotKey;
    std::vector<bool> hot;
  } cases[] = {
      {" ~A~bout... ", " About... ", 'A', {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {" E~x~it ", " Exit ", 'x', {0, 0, 1, 0, 0, 0}},
      {"  ~\xF0~  ", "  \xF0  ", 0xF0, {0, 0, 1, 0, 0}},
      {"~Ab~c", "Abc", 'A', {1, 1, 0}},
      {"a~b~c~d~", "abcd", 'b', {0, 1, 0, 1}},
      {"plain", "plain", 0, {0, 0, 0, 0, 0}},
      {"end~", "end", 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    const HotLabel t(c.raw);
    EXPECT_EQ(t.text(), c.shown);
    EXPECT_EQ(t.hotKey(), c.hotKey);
    EXPECT_EQ(t.hot(), c.hot);
  }
  const HotLabel exit(" E~x~it ");
  EXPECT_TRUE(exit.matches('x'));
  EXPECT_TRUE(exit.matches('X'));
  EXPECT_FALSE(exit.matches('E'));
  // Cut down to a byte, 256 + 'x' would be 'x' again, so the comparison has to use the whole code.
  EXPECT_FALSE(exit.matches(256 + 'x'));
  // A label without a mark has hot key 0, and the absence of a key must not count as a match for
  // it.
  EXPECT_FALSE(HotLabel("plain").matches(kNoKey));
}

TEST(MenuLineTest, FieldsAreSplitAtDoubleQuotes) {
  // The first line is a heading even without a backslash. Missing number fields give 0, and so do
  // fields that are not plain numbers, as "12a" and "-3" show. Descriptions keep their trailing
  // blanks.
  struct Case {
    std::string line;
    bool first;
    bool heading;
    std::string shown, description;
    std::uint16_t id;
    KeyCode directKey;
  } cases[] = {
      {programMenu()[4], false, false, " Exit ", "Exit Program" + std::string(14, ' '), 1000, 301},
      {programMenu()[1], false, false, " About... ", "Show version and copyright information", 101, 0},
      {programMenu()[2], false, true, "  Quindle  ", "Run Quindle or Exit Program", 0, 0},
      {"\\H\"heading with fields\"7\"", false, true, "H", "heading with fields", 7, 0},
      {"not marked\"but first", true, true, "not marked", "but first", 0, 0},
      {"entry only", false, false, "entry only", "", 0, 0},
      {"x\"d\"12a\"-3", false, false, "x", "d", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const MenuLine line = parseMenuLine(c.line, c.first);
    EXPECT_EQ(line.heading, c.heading);
    EXPECT_EQ(line.text.text(), c.shown);
    EXPECT_EQ(line.description, c.description);
    EXPECT_EQ(line.commandId, c.id);
    EXPECT_EQ(line.directKey, c.directKey);
  }
}

class PullDownMenuTest : public ::testing::Test, protected MenuSession {};

TEST_F(PullDownMenuTest, FirstRunOpensSystemCommandsWithAboutHighlighted) {
  // A visible cursor in a known place makes it possible to see that the run hides it.
  frame().cursor = {5, 7, true};
  before = frame();
  ASSERT_EQ(run(kEnter), kStillRunning);

  // The bar: headings from column 2 over blanks up to column 30, the first one highlighted.
  EXPECT_EQ(at(1, 1), before.at(1, 1));
  // The three headings take 5 + 11 + 12 = 28 columns from column 2 on, and one more blank brings
  // the bar to column 30.
  EXPECT_EQ(text(2, 1, 29), "  \xF0    Quindle    Options    ");
  for (int column = 2; column <= 30; ++column) {
    SCOPED_TRACE(::testing::Message() << "bar column " << column);
    // Columns 2 to 6 are the highlighted first heading with its hot letter at 4. The other hot
    // letters follow two blanks, at 7 + 2 = 9 and 18 + 2 = 20.
    const std::uint8_t expected = column == 4 ? 0x24 : column <= 6 ? 0x20 : column == 9 || column == 20 ? 0x74 : 0x70;
    EXPECT_EQ(at(column, 1).attribute, expected);
  }
  EXPECT_EQ(at(31, 1), before.at(31, 1));

  expectPullDown(kSystem.frame, kSystem.rows, kSystem.hot, 1);
  expectOnlyPullDown(kSystem.frame);
  EXPECT_EQ(row25(), row25With("Show version and copyright information"));
  EXPECT_FALSE(frame().cursor.visible);
  EXPECT_EQ(menu.currentHeading(), 1);
  EXPECT_EQ(menu.currentEntry(1), 1);
}

TEST(PullDownMenuGeometry, EachPullDownHangsBelowItsHeadingWithItsShadow) {
  const KeyCode opens[] = {kEnter, kAltQ, kAltO};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(::testing::Message() << "heading " << i + 1);
    // A menu remembers its heading between runs, so each opening key gets a fresh session.
    MenuSession s;
    ASSERT_EQ(s.run(opens[i]), kStillRunning);
    EXPECT_EQ(s.menu.currentHeading(), i + 1);
    s.expectPullDown(kShapes[i]->frame, kShapes[i]->rows, kShapes[i]->hot, 1);
    s.expectOnlyPullDown(kShapes[i]->frame);
  }
}

TEST(PullDownMenuGeometry, APullDownThatWouldPassColumn80MovesLeft) {
  // The filler heading covers columns 2 to 71, so the second starts at 72 and its frame would
  // start at 71. An entry of 21 characters makes the frame 23 wide, which would end at 93; moved
  // left to end at 80, it starts at 58.
  MenuSession s({"\\" + std::string(70, '-') + "\"filler", "\\ ~W~ide \"wide", " A rather long entry \"e\"5"});
  ASSERT_EQ(s.run(altCode('w')), kStillRunning);
  s.expectPullDown({58, 2, 80, 4}, {" A rather long entry "}, {-1}, 1);
  s.expectOnlyPullDown(Area{58, 2, 80, 4});
}

// Which heading's pull-down is open after the keys, the others' screens given back exactly.
TEST(PullDownMenuKeys, HeadingsChangeWithLeftRightAndAltLetters) {
  // Left from the first heading wraps to the third, and three times Right comes back to the first.
  // The Alt key of the heading already open leaves it open.
  struct Case {
    std::vector<KeyCode> keys;
    int heading;
  } cases[] = {
      {{kLeft}, 3},        {{kLeft, kLeft}, 2}, {{kRight}, 2},        {{kRight, kRight, kRight}, 1}, {{kAltO}, 3},
      {{kAltO, kAltQ}, 2}, {{kAltQ, kAltQ}, 2}, {{kAltO, kRight}, 1}, {{kRight, kLeft}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case ending in heading " << c.heading << " after " << c.keys.size());
    MenuSession s;
    for (KeyCode k : c.keys) s.press(k);
    ASSERT_EQ(s.run(kEnter), kStillRunning);
    EXPECT_EQ(s.menu.currentHeading(), c.heading);
    const PullDownShape& shape = *kShapes[c.heading - 1];
    s.expectPullDown(shape.frame, shape.rows, shape.hot, 1);
    // A trace of any pull-down opened on the way, or of its shadow, would show here as a changed
    // cell.
    s.expectOnlyPullDown(shape.frame);
  }
}

TEST(PullDownMenuKeys, OnTheBarArrowsMoveTheHighlightWithoutOpening) {
  // The initial key acts like a key typed on the bar: Left goes from heading 1 to 3, and Right
  // followed by two more goes through 2 and 3 back to 1. With kNoKey the first heading stays
  // highlighted.
  struct Case {
    KeyCode initial;
    std::vector<KeyCode> keys;
    int heading;
  } cases[] = {
      {kLeft, {}, 3}, {kRight, {kRight, kRight}, 1}, {kEnd, {}, 3}, {kEnd, {kHome}, 1}, {kNoKey, {}, 1},
  };
  const char* descriptions[] = {"System Commands", "Run Quindle or Exit Program", "Change program options"};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "initial key " << c.initial);
    MenuSession s;
    for (KeyCode k : c.keys) s.press(k);
    ASSERT_EQ(s.run(c.initial), kStillRunning);
    EXPECT_EQ(s.menu.currentHeading(), c.heading);
    s.expectOnlyPullDown(std::nullopt);
    EXPECT_EQ(s.row25(), s.row25With(descriptions[c.heading - 1]).substr(0, 80));
    // These are the first columns of the headings. Each holds a blank, so the plain highlight
    // colour is expected and not the hot one.
    const int headingColumns[] = {2, 7, 18};
    EXPECT_EQ(s.at(headingColumns[c.heading - 1], 1).attribute, 0x20);
  }
}

TEST(PullDownMenuKeys, ChoosingGivesTheEntrysCommandId) {
  // The result is an entry's id, or 0 after Esc. Down and Up wrap inside a pull-down: three times
  // Down in Options goes 2, 3, 1 and gives 401. Alt-X gives 1000 whichever pull-down is open, and
  // also as the initial key.
  struct Case {
    KeyCode initial;
    std::vector<KeyCode> keys;
    std::uint16_t result;
  } cases[] = {
      {kEnter, {kAltQ, 'x'}, 1000},
      {kEnter, {kAltQ, 'g'}, 201},
      {kEnter, {kAltO, 'm'}, 403},
      {kEnter, {kAltO, 'M'}, 403},
      {kEnter, {kAltQ, 'X'}, 1000},
      {kEnter, {'a'}, 101},
      {kEnter, {kAltQ, 'm', kEsc}, 0},  // a letter no entry has does nothing
      {kEnter, {kEnter}, 101},
      {kEnter, {kAltO, kDown, kEnter}, 402},
      {kEnter, {kAltQ, kUp, kEnter}, 1000},
      {kEnter, {kAltO, kDown, kDown, kDown, kEnter}, 401},
      {kEnter, {kAltO, kEnd, kEnter}, 403},
      {kEnter, {kAltO, kEnd, kHome, kEnter}, 401},
      {kAltX, {}, 1000},
      {kEnter, {kAltX}, 1000},
      {kEnter, {kAltO, kDown, kAltX}, 1000},
      {kNoKey, {'o', kEnter}, 401},  // a heading's letter on the bar opens it
      {kEsc, {}, 0},
      {kEnter, {kRight, kEsc}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "expecting " << c.result << " after " << c.keys.size() << " keys");
    MenuSession s;
    for (KeyCode k : c.keys) s.press(k);
    EXPECT_EQ(s.run(c.initial), c.result);
    // No key may be left over, so the run ended at the last one and not before.
    EXPECT_EQ(s.vm.input.pending(), 0u);
  }
}

TEST_F(PullDownMenuTest, EscEndsTheRunCleanlyAndTheNextRunReopensTheSamePullDown) {
  frame().cursor = {5, 7, true};
  before = frame();
  press({kAltO, kDown, kEsc});
  ASSERT_EQ(run(kEnter), 0);

  expectOnlyPullDown(std::nullopt);
  // The bar stays on the screen after the run, only without a highlight, so its hot letters show
  // 0x74 again, the first heading's included.
  EXPECT_EQ(text(2, 1, 29), "  \xF0    Quindle    Options    ");
  for (int column = 2; column <= 30; ++column) {
    EXPECT_EQ(at(column, 1).attribute, column == 4 || column == 9 || column == 20 ? 0x74 : 0x70);
  }
  // The characters that the descriptions covered are blanked and not given back; the colours
  // beneath them were never changed.
  EXPECT_EQ(row25(), row25With(""));
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(at(column, 25).attribute, before.at(column, 25).attribute);
  EXPECT_EQ(frame().cursor, (platform::Cursor{5, 7, true}));

  // Enter reopens heading 3 with its second entry highlighted, where the Esc had left it.
  ASSERT_EQ(run(kEnter), kStillRunning);
  expectPullDown(kOptions.frame, kOptions.rows, kOptions.hot, 2);
  EXPECT_EQ(row25(), row25With("Edit User Profile"));
}

TEST_F(PullDownMenuTest, EachPullDownRemembersItsEntryBetweenRuns) {
  // What was chosen by its letter or a click is what comes back highlighted.
  press({kAltO, 'm'});
  ASSERT_EQ(run(kEnter), 403);
  EXPECT_EQ(menu.currentEntry(3), 3);
  // Below the top border at row 2 the entries take rows 3 to 5, so row 4 is Edit profile with id
  // 402. The press alone chooses it.
  vm.input.script(MouseEvent{MouseAction::press, MouseButton::left, 20, 4});
  ASSERT_EQ(run(kEnter), 402);
  EXPECT_EQ(menu.currentEntry(3), 2);

  // From heading 3, Right twice goes by way of 1 to 2, where Down moves to Exit; the last Right
  // returns to 3. Only the second pull-down's entry changes.
  press({kRight, kRight, kDown, kRight, kEsc});
  ASSERT_EQ(run(kEnter), 0);
  EXPECT_EQ(menu.currentHeading(), 3);
  EXPECT_EQ(menu.currentEntry(1), 1);
  EXPECT_EQ(menu.currentEntry(2), 2);
  EXPECT_EQ(menu.currentEntry(3), 2);

  // A direct key chooses without moving anything.
  press(kAltX);
  ASSERT_EQ(run(kEnter), 1000);
  EXPECT_EQ(menu.currentHeading(), 3);
  EXPECT_EQ(menu.currentEntry(3), 2);

  // Left leads from heading 3 to 2, which opens on Exit, as the run before the direct key had left
  // it.
  press(kLeft);
  ASSERT_EQ(run(kEnter), kStillRunning);
  expectPullDown(kQuindle.frame, kQuindle.rows, kQuindle.hot, 2);
  expectOnlyPullDown(kQuindle.frame);
}

TEST(PullDownMenuHelp, F1BeepsAndChangesNothing) {
  for (KeyCode initial : {kEnter, kNoKey}) {
    SCOPED_TRACE(::testing::Message() << "initial key " << initial);
    MenuSession withHelp;
    withHelp.press(kF1);
    ASSERT_EQ(withHelp.run(initial), kStillRunning);
    // The same run without F1 is the yardstick: after the beep both sessions must show identical
    // screens.
    MenuSession without;
    ASSERT_EQ(without.run(initial), kStillRunning);

    using Change = platform::virtual_machine::VirtualSpeaker::Change;
    // The tone of 2000 starts at 0 and is switched off at 100, with no other change of the
    // speaker.
    EXPECT_EQ(withHelp.vm.speaker.changes(), (std::vector<Change>{{0, 2000}, {100, 0}}));
    EXPECT_TRUE(without.vm.speaker.changes().empty());
    EXPECT_EQ(withHelp.frame(), without.frame());
    EXPECT_EQ(withHelp.menu.currentHeading(), without.menu.currentHeading());
  }
}

TEST(PullDownMenuDescriptions, EachReplacesThePreviousOneWithinItsColumns) {
  struct Case {
    std::vector<KeyCode> keys;
    std::string description;
  } cases[] = {
      {{}, "Show version and copyright information"},
      {{kRight}, "Pick Lottery Numbers"},
      {{kRight, kDown}, "Exit Program"},
      {{kRight, kDown, kRight}, "Change Limits and Methods"},
      {{kAltO, kUp}, "Toggle Music on and off"},
      {{kAltO, kDown}, "Edit User Profile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    MenuSession s;
    for (KeyCode k : c.keys) s.press(k);
    ASSERT_EQ(s.run(kEnter), kStillRunning);
    EXPECT_EQ(s.row25(), s.row25With(c.description));
  }

  // Over a whole session, every frame shown leaves row 25 outside columns 18-55 alone, and its colours everywhere.
  MenuSession s;
  // The way passes through every description and returns to earlier pull-downs, so short texts
  // follow long ones and the other way round.
  s.press({kRight, kDown, kRight, kDown, kDown, kLeft, kLeft, kAltO, kEsc});
  ASSERT_EQ(s.run(kEnter), 0);
  // Without enough frames the loop below would check next to nothing and still pass.
  ASSERT_GT(s.vm.display.shown().size(), 5u);
  for (const auto& shown : s.vm.display.shown()) {
    for (int column = 1; column <= 80; ++column) {
      SCOPED_TRACE(::testing::Message() << "at " << shown.atMs << " ms, column " << column);
      const Cell old = s.before.at(column, 25);
      // The first column past the descriptions is 18 + 38 = 56. Inside them the characters may
      // change, but not the colours.
      if (column < kDescriptionColumn || column >= kDescriptionColumn + kLongestDescription) {
        EXPECT_EQ(shown.frame.at(column, 25), old);
      } else {
        EXPECT_EQ(shown.frame.at(column, 25).attribute, old.attribute);
      }
    }
  }
  EXPECT_EQ(s.row25(), s.row25With(""));
}

TEST(PullDownMenuScreen, DrawsOnTheWholeScreenWhateverAreaIsSetAndGivesTheAreaBack) {
  const Area dialog{40, 10, 70, 20};
  MenuSession open;
  // The area is smaller than the screen and lies away from the menu, so drawing relative to it or
  // clipped by it would miss the expected cells.
  open.kit.screen().setArea(dialog);
  open.press(kAltQ);
  ASSERT_EQ(open.run(kEnter), kStillRunning);
  open.expectPullDown(kQuindle.frame, kQuindle.rows, kQuindle.hot, 1);
  EXPECT_EQ(open.row25(), open.row25With("Pick Lottery Numbers"));

  // Giving the area back is checked on a run that returns normally, since the first session is
  // still in the middle of its run.
  MenuSession ended;
  ended.kit.screen().setArea(dialog);
  ended.press(kEsc);
  ASSERT_EQ(ended.run(kEnter), 0);
  EXPECT_EQ(ended.kit.screen().area(), dialog);
}

TEST_F(PullDownMenuTest, EntriesThatCannotBeChosenAreGreyAndSkipped) {
  // The arguments are the heading and the entry, both from 1, so this is Edit profile; the next
  // call takes Exit.
  menu.setEntryActive(3, 2, false);
  menu.setEntryActive(2, 2, false);
  press({kDown, kDown, kUp});
  ASSERT_EQ(run(kAltO), kStillRunning);
  // The whole entry is grey, the letter 'd' included: an entry that cannot be chosen shows no hot
  // colour.
  for (int column = 18; column <= 32; ++column) EXPECT_EQ(at(column, 4).attribute, 0x78);
  EXPECT_EQ(menu.currentEntry(3), 3);  // Down, Down (wrapping to Basic Options), Up: Music
  EXPECT_EQ(row25(), row25With("Toggle Music on and off"));

  // Had either key worked, the result would be 402 or 1000. End then goes to Music, so Enter gives
  // 403.
  press({'d', kAltX, kEnd, kEnter});  // neither its letter nor Exit's direct key choose them
  EXPECT_EQ(run(kAltO), 403);
}

TEST(PullDownMenuMouse, ClicksOpenHeadingsChooseEntriesAndLeaveElsewhere) {
  // The heading is the one that is current after the run, also when a click elsewhere ended it
  // with 0. The coordinates follow from the shapes: headings at columns 2, 7 and 18 of row 1,
  // Options entries on rows 3 to 5.
  struct Case {
    const char* name;
    KeyCode initial;
    std::vector<MouseEvent> events;
    std::uint16_t result;
    int heading;
  };
  const auto press = [](int c, int r) { return MouseEvent{MouseAction::press, MouseButton::left, c, r}; };
  const auto release = [](int c, int r) { return MouseEvent{MouseAction::release, MouseButton::left, c, r}; };
  // An entry is hit over the whole interior, blanks included, but not on the border or with the
  // right button. A press elsewhere ends the run only once the button is released, and dragging in
  // between does not.
  const Case cases[] = {
      {"heading Options", kEnter, {press(20, 1), release(20, 1)}, kStillRunning, 3},
      {"first column of Quindle", kEnter, {press(7, 1), release(7, 1)}, kStillRunning, 2},
      {"heading from the bar", kNoKey, {press(29, 1)}, kStillRunning, 3},
      {"entry Music", kAltO, {press(20, 5), release(20, 5)}, 403, 3},
      {"past an entry's text", kAltO, {press(30, 4)}, 402, 3},
      {"the frame", kAltO, {press(17, 3), release(17, 3)}, kStillRunning, 3},
      {"right button on an entry", kAltO, {{MouseAction::press, MouseButton::right, 20, 5}}, kStillRunning, 3},
      {"elsewhere, not yet released",
       kEnter,
       {press(60, 12), MouseEvent{MouseAction::drag, MouseButton::left, 61, 12}},
       kStillRunning,
       1},
      {"elsewhere",
       kEnter,
       {press(60, 12), MouseEvent{MouseAction::drag, MouseButton::left, 61, 12}, release(61, 12)},
       0,
       1},
      {"the bar past the headings", kAltQ, {press(40, 1), release(40, 1)}, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuSession s;
    for (const MouseEvent& e : c.events) s.vm.input.script(e);
    EXPECT_EQ(s.run(c.initial), c.result);
    EXPECT_EQ(s.menu.currentHeading(), c.heading);
    // A run that ended has no pull-down left to compare. Runs begun on the bar are checked by
    // result and heading only.
    if (c.result == kStillRunning && c.initial != kNoKey) s.expectOnlyPullDown(kShapes[c.heading - 1]->frame);
  }
}

}  // namespace
}  // namespace quindle::ui
