// Every box the program shows, built from its title and lines, lands where the program's screens put it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/virtual_kit.h"
#include "ui/centre_text.h"
#include "ui/message_box.h"
#include "ui/prompt_box.h"

namespace quindle::ui {
namespace {

using platform::virtual_machine::InputExhausted;

// A prompt's button and the place its label must take. The label is both what setButton gets and
// what the screen is compared with.
struct ButtonCase {
  std::string label;  // with its "~" marks
  std::uint8_t code;
  int firstColumn;  // screen columns the label takes
  int lastColumn;
};

// A text the box must show, at the screen cell it starts on.
struct Probe {
  std::string text;
  int column;
  int row;
};

// One box: what is put into it, and where it must land. The expected places are written out as
// numbers, so a change in the box's own arithmetic shows up as a difference.
struct BoxCase {
  const char* name;
  std::string title;
  std::vector<std::string> lines;
  std::vector<ButtonCase> buttons;  // empty: a MessageBox with its OK button
  // Left, top, right and bottom, frame included. In these cases the width is the padded lines'
  // plus 2 and the height the number of lines plus 4, centred on 80x25 with halves dropped: the
  // exit prompt is 42 by 7, so it starts at (80 - 42) / 2 = 19 and (25 - 7) / 2 = 9.
  Area frame;
  int buttonRow;
  std::vector<std::pair<int, int>> okColumns;  // for a MessageBox
  std::vector<Probe> probes;
};

// GoogleTest finds this by the argument's type and prints a failing case by its name instead of
// its raw bytes.
void PrintTo(const BoxCase& box, std::ostream* os) { *os << box.name; }

// Pads a line to the full inner width, which is what sets the box's width: lines of 25 make the
// clock's box 27 wide whichever length the time has.
std::string c(const std::string& text, int width) { return centreText(text, width); }

std::vector<BoxCase> boxCases() {
  // Odd widths share one middle column: in 62 cells starting at column 9, one block lands on 9 +
  // 61 / 2 = 39 and seven start at 9 + 55 / 2 = 36.
  const std::string tree1(1, '\xDC'), tree3(3, '\xDC'), tree5(5, '\xDC'), tree7(7, '\xDC'), trunk(1, '\xDB');
  return {
      {"ExitPrompt",
       " Exit Quindle ",
       {"", c(" Are you sure you want to exit? ", 40), ""},
       {{"  Exit  ", 9, 27, 34}, {" Cancel ", 10, 43, 50}},
       {19, 9, 60, 15},
       13,
       {},
       {{"Are you sure you want to exit?", 25, 11}}},
      {"About",
       " About Quindle ",
       {"", "", c("Quindle", 40), c("Greyhollow's Lottery Number Generator", 40), c("Version 1.2", 40), "",
        c("Copyright years and maker", 40), c("All rights reserved.", 40), "", ""},
       {},
       {19, 5, 60, 18},
       16,
       {{36, 41}},
       {{"Quindle", 36, 8}, {"Greyhollow's Lottery Number Generator", 21, 9}, {"Version 1.2", 34, 10}}},
      {"Music",
       " Music Toggle ",
       {"", c("Music is now OFF", 40), ""},
       {},
       {19, 9, 60, 15},
       13,
       {{36, 41}},
       {{"Music is now OFF", 32, 11}}},
      {"Clock",
       " VexlinTime ",
       {"", c("10:07:45 a.m.", 25), ""},
       {},
       {26, 9, 52, 15},
       13,
       {{35, 40}},
       {{"10:07:45 a.m.", 33, 11}}},
      {"ClockShortTime",
       " VexlinTime ",
       {"", c("9:30:00 a.m.", 25), ""},
       {},
       {26, 9, 52, 15},
       13,
       {{35, 40}},
       {{"9:30:00 a.m.", 33, 11}}},
      {"Environmental",
       " Save the Vexlins ",
       {"", c(tree1, 62), c(tree3, 62), c(tree5, 62), c(tree7, 62), c(trunk, 62), "",
        c("Sorry for the annoying Environmental message, but", 62),
        c("we here at Greyhollow just wanted to let you know", 62),
        c("that we fully support the effort to halt reckless", 62),
        c("deforestation, especially of the Tropical Rain Forests,", 62),
        c("where a great many vexlins like to make their home.", 62),
        c("Please do your part in saving our planet.  Write to your", 62),
        c("House Representative and Senator.  May the Vexlins Run Free!", 62), ""},
       {},
       {8, 3, 71, 21},
       19,
       {{36, 41}},
       {{tree1, 39, 5},
        {tree7, 36, 8},
        {trunk, 39, 9},
        {"Sorry", 15, 11},
        {"deforestation", 12, 14},
        {"where", 14, 15},
        {"House", 10, 17}}},
      {"Whoops",
       " Whoops! ",
       {"", c("Sorry, but the Custodian Dulo method generates", 50),
        c("its numbers based upon information entered", 50), c("into the user profile.  Please select EDIT", 50),
        c("PROFILE from the Main Menu.  Thank you.", 50), ""},
       {},
       {14, 7, 65, 16},
       14,
       {{36, 41}},
       {}},
      {"PleaseNote",
       " PLEASE NOTE! ",
       {"", c("You have selected the following method:", 50), "", c("Random", 50), "",
        c("Although this method may yield winning", 50), c("results, they are clearly inferior to", 50),
        c("those that COULD be generated using the", 50), c("Custodian Dulo method.  But, since we're", 50),
        c("nice guys, we'll display 'em anyway.", 50), ""},
       {},
       {14, 5, 65, 19},
       17,
       {{36, 41}},
       {}},
      {"SaveQuestion",
       " Burning Question ",
       {"", c("Your User Profile information has changed.", 50),
        c("Would you like to save this information to disk?", 50), ""},
       {{" Save ", 9, 27, 32}, {" Naah ", 10, 46, 51}},
       {14, 8, 65, 15},
       13,
       {},
       {}},
      {"FileError",
       " File Error ",
       {"", c("There is a problem writing the file", 40), c("QUINDLE.PRF.  Changes have NOT been", 40),
        c("saved to disk.  Too bad, eh?", 40), ""},
       {},
       {19, 8, 60, 16},
       14,
       {{36, 41}},
       {}},
  };
}

// Each case gets a fixture of its own, and with it a fresh machine, kit and screen; the base class
// lends the test kit, at() and text().
class BoxGeometryTest : public ::testing::TestWithParam<BoxCase>, protected test_support::VirtualKit {};

TEST_P(BoxGeometryTest, FrameLinesAndButtonsStandWhereTheScreenNeedsThem) {
  const BoxCase& box = GetParam();
  // A known background, so that the checks beside the frame can tell untouched cells from shadowed
  // ones.
  kit.screen().fillScreen(0x72, 0xB1);
  // Both boxes are declared outside the try block, so they are still alive while the screen is
  // checked.
  MessageBox message(kit);
  PromptBox prompt(kit);
  Area computed;
  // No key is scripted, so the box draws itself and its first wait for input throws
  // InputExhausted. That ends the call with the box still on the screen, which is what the checks
  // below read. The area has to be taken before the box is shown, as nothing after that call runs.
  try {
    if (box.buttons.empty()) {
      message.initMessageBox(kFrameSingle, box.title);
      for (const std::string& line : box.lines) message.addLine(line);
      computed = message.boxArea();
      message.showMessage();
    } else {
      prompt.initPromptBox(kFrameSingle, box.title);
      for (const std::string& line : box.lines) prompt.addLine(line);
      for (std::size_t i = 0; i < box.buttons.size(); ++i) {
        prompt.setButton(static_cast<int>(i) + 1, box.buttons[i].label, kNoKey, box.buttons[i].code);
      }
      computed = prompt.boxArea();
      prompt.showPrompt();
    }
    FAIL() << "the box returned without a key";
  } catch (const InputExhausted&) {
  }
  // The area the box works out is checked first, then the corners actually drawn, so the two
  // cannot drift apart.
  EXPECT_EQ(computed, box.frame);
  const Area& f = box.frame;
  EXPECT_EQ(at(f.left, f.top), (Cell{0xDA, 0x19}));
  EXPECT_EQ(at(f.right, f.top), (Cell{0xBF, 0x19}));
  EXPECT_EQ(at(f.left, f.bottom), (Cell{0xC0, 0x19}));
  EXPECT_EQ(at(f.right, f.bottom), (Cell{0xD9, 0x19}));
  EXPECT_EQ(at(f.right + 1, f.top).attribute, 0x72);  // the shadow starts a row lower
  // The shadow keeps the character beneath it and changes only the attribute, from 0x72 to 0x08.
  EXPECT_EQ(at(f.right + 2, f.top + 1), (Cell{0xB1, 0x08}));

  // An odd remainder puts the spare cell on the right: About's title of 15 in a width of 42 starts
  // at 19 + 27 / 2 = 32.
  const int titleStart = f.left + (f.width() - static_cast<int>(box.title.size())) / 2;
  EXPECT_EQ(text(titleStart, f.top, static_cast<int>(box.title.size())), box.title);

  for (std::size_t k = 0; k < box.lines.size(); ++k) {
    const int row = f.top + 1 + static_cast<int>(k);
    const std::string& line = box.lines[k];
    EXPECT_EQ(text(f.left + 1, row, static_cast<int>(line.size())), line) << "line " << k + 1;
    if (!line.empty()) {
      EXPECT_EQ(at(f.left + 1, row).attribute, 0x1F);
    }
  }
  // This holds the case's numbers against each other, not against the screen: the buttons come
  // right after the last line, for About at 5 + 1 + 10 = 16.
  EXPECT_EQ(box.buttonRow, f.top + 1 + static_cast<int>(box.lines.size()));

  // A case fills either okColumns or buttons, so OK and the prompt's buttons can go through the
  // same checks.
  std::vector<std::pair<int, int>> spans = box.okColumns;
  std::vector<std::string> labels(spans.size(), "  OK  ");
  for (const ButtonCase& b : box.buttons) {
    spans.emplace_back(b.firstColumn, b.lastColumn);
    labels.push_back(b.label);
  }
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const auto [first, last] = spans[i];
    SCOPED_TRACE(labels[i]);
    EXPECT_EQ(text(first, box.buttonRow, last - first + 1), labels[i]);
    // This hides the reader text() for the rest of the loop body, so the label has to be read
    // before it.
    const std::uint8_t text = i == 0 ? 0x2F : 0x20;  // the first button has the focus
    EXPECT_EQ(at(first, box.buttonRow).attribute, text);
    EXPECT_EQ(at(last, box.buttonRow).attribute, text);
    // A blank in the box's own colour on either side shows that the button is no wider than its
    // label.
    EXPECT_EQ(at(first - 1, box.buttonRow), (Cell{0x20, 0x1F}));
    EXPECT_EQ(at(last + 1, box.buttonRow), (Cell{0x20, 0x1F}));
  }
  if (box.buttons.empty()) {
    // The O is the third cell of "  OK  " and has an attribute of its own, apart from the 0x2F
    // around it.
    EXPECT_EQ(at(spans[0].first + 2, box.buttonRow), (Cell{'O', 0x2E}));
  }

  for (const Probe& p : box.probes) {
    EXPECT_EQ(text(p.column, p.row, static_cast<int>(p.text.size())), p.text);
    // Without this a text that runs on to the left of the expected column would still pass.
    EXPECT_EQ(at(p.column - 1, p.row).character, ' ');
  }
}

// The case's name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(ProgramBoxes, BoxGeometryTest, ::testing::ValuesIn(boxCases()),
                         [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// The width rules at their edges: the narrowest box, the widest that fits the screen and the prompt's room for
// its buttons.
TEST(BoxWidthTest, WidthFollowsTitleLinesAndButtons) {
  test_support::VirtualKit rig;
  struct Case {
    std::string title;
    int lineLength;
    int expectedWidth;
  } cases[] = {
      {"", 0, 14}, {"ab", 3, 14}, {"abc", 0, 15}, {"", 76, 78}, {"", 77, 78}, {"", 80, 78}, {"", 81, 78},
  };
  for (const Case& k : cases) {
    MessageBox box(rig.kit);
    box.initMessageBox(kFrameSingle, k.title);
    box.addLine(std::string(static_cast<std::size_t>(k.lineLength), 'x'));
    // The width is the largest of 14, the title plus 12 and the longest line plus 2, held to 78:
    // "abc" gives 15, a line of 76 gives 78, and one of 81 still 78.
    EXPECT_EQ(box.boxArea().width(), k.expectedWidth) << k.title << " " << k.lineLength;
    EXPECT_GE(box.boxArea().left, 1) << k.lineLength;
    EXPECT_LE(box.boxArea().right, 80) << k.lineLength;
  }
  PromptBox prompt(rig.kit);
  prompt.initPromptBox(kFrameSingle, "");
  prompt.setButton(3, " ~T~hird button ", 'T', 11);  // 6 + 8 + 14 labels, 4 around them
  // The marks around the T take no room, so 28 cells of labels, 4 of gaps and 2 of frame make 34.
  EXPECT_EQ(prompt.boxArea().width(), 34);
}

}  // namespace
}  // namespace quindle::ui
