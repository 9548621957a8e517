#include "app/environmental_message.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/desktop.h"
#include "support/frame_text.h"
#include "support/virtual_kit.h"
#include "ui/centre_text.h"

namespace quindle::app {
namespace {

using platform::Cell;
using platform::Frame;
using platform::virtual_machine::InputExhausted;

constexpr ui::Area kBox{8, 3, 71, 21};

// The striped screen: character 177 on even columns, blanks on odd ones, all green on black.
Cell stripeAt(int column) { return column % 2 == 0 ? Cell{0xB1, 0x02} : Cell{0x20, 0x02}; }

bool inBox(int column, int row) {
  return column >= kBox.left && column <= kBox.right && row >= kBox.top && row <= kBox.bottom;
}
bool inShadow(int column, int row) {
  return !inBox(column, row) && column >= kBox.left + 2 && column <= kBox.right + 2 && row >= kBox.top + 1 &&
         row <= kBox.bottom + 1;
}

using test_support::frameText;

class EnvironmentalMessageTest : public ::testing::Test, protected test_support::VirtualKit {
 protected:
  EnvironmentalMessageTest() {
    drawDesktop(kit);
    writeStatusLine(kit, true);
    // Somewhere else, in another shape: the striped screen's cursor must take its place.
    kit.screen().moveCursor(40, 12);
    kit.screen().cursor().shape = platform::CursorShape::block;
    kit.screen().showCursor();
  }

  bool showUntilInputEnds() {
    try {
      showEnvironmentalMessage(run);
      return true;
    } catch (const InputExhausted&) {
      return false;
    }
  }
  const Frame& shown() { return vm.display.shown().back().frame; }

  app::Run run{kit, {}, {}, {}, {}};
};

TEST_F(EnvironmentalMessageTest, TheBoxStandsOnStripesWithItsShadowKeepingThem) {
  EXPECT_FALSE(showUntilInputEnds());
  const Frame& f = shown();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (inBox(column, row)) continue;
      SCOPED_TRACE(::testing::Message() << "column " << column << ", row " << row);
      if (inShadow(column, row)) {
        EXPECT_EQ(f.at(column, row), (Cell{stripeAt(column).character, 0x08}));
      } else {
        EXPECT_EQ(f.at(column, row), stripeAt(column));
      }
    }
  }
  EXPECT_EQ(f.at(8, 3), (Cell{0xDA, 0x1F}));
  EXPECT_EQ(f.at(71, 3), (Cell{0xBF, 0x1F}));
  EXPECT_EQ(f.at(8, 21), (Cell{0xC0, 0x1F}));
  EXPECT_EQ(f.at(71, 21), (Cell{0xD9, 0x1F}));
  EXPECT_EQ(f.at(8, 12), (Cell{0xB3, 0x1F}));
  EXPECT_EQ(frameText(f, 31, 3, 18), " Save the Vexlins ");
  EXPECT_EQ(f.at(31, 3).attribute, 0x1B);
  for (int column = 9; column <= 14; ++column) EXPECT_EQ(f.at(column, 3), (Cell{0xC4, 0x1F})) << "no close icon";

  // The tree, on centre column 39.
  EXPECT_EQ(frameText(f, 9, 5, 62), ui::centreText("\xDC", 62));
  EXPECT_EQ(frameText(f, 38, 6, 3), "\xDC\xDC\xDC");
  EXPECT_EQ(frameText(f, 37, 7, 5), std::string(5, '\xDC'));
  EXPECT_EQ(frameText(f, 36, 8, 7), std::string(7, '\xDC'));
  EXPECT_EQ(f.at(35, 8).character, 0x20);
  EXPECT_EQ(f.at(43, 8).character, 0x20);
  EXPECT_EQ(frameText(f, 9, 9, 62), ui::centreText("\xDB", 62));
  EXPECT_EQ(f.at(39, 9).character, 0xDB);
  for (int row : {4, 10, 18, 20}) EXPECT_EQ(frameText(f, 9, row, 62), std::string(62, ' ')) << row;

  struct Line {
    int row, column;
    std::string text;
  } appeal[] = {
      {11, 15, "Sorry for the annoying Environmental message, but"},
      {12, 15, "we here at Greyhollow just wanted to let you know"},
      {13, 15, "that we fully support the effort to halt reckless"},
      {14, 12, "deforestation, especially of the Tropical Rain Forests,"},
      {15, 14, "where a great many vexlins like to make their home."},
      {16, 12, "Please do your part in saving our planet.  Write to your"},
      {17, 10, "House Representative and Senator.  May the Vexlins Run Free!"},
  };
  for (const Line& line : appeal) {
    EXPECT_EQ(frameText(f, line.column, line.row, static_cast<int>(line.text.size())), line.text);
    EXPECT_EQ(frameText(f, 9, line.row, 62), ui::centreText(line.text, 62));
  }
  // The body is green on blue; the button keeps its own colours.
  for (int row = 4; row <= 20; ++row) {
    for (int column = 9; column <= 70; ++column) {
      if (row == 19 && column >= 36 && column <= 41) continue;
      ASSERT_EQ(f.at(column, row).attribute, 0x12) << column << ", " << row;
    }
  }
  EXPECT_EQ(frameText(f, 36, 19, 6), "  OK  ");
  EXPECT_EQ(f.at(36, 19).attribute, 0x2F);

  // The cursor is the striped screen's, hidden.
  EXPECT_FALSE(f.cursor.visible);
  EXPECT_EQ(f.cursor.column, 1);
  EXPECT_EQ(f.cursor.row, 1);
  EXPECT_EQ(f.cursor.shape, platform::CursorShape::underline);

  // The stripes replace the desktop whole: no screen ever shows some of them.
  for (const auto& s : vm.display.shown()) {
    int striped = 0;
    for (int column = 2; column <= 80; column += 2) striped += s.frame.at(column, 1) == stripeAt(column);
    EXPECT_TRUE(striped == 0 || striped == 40) << striped;
  }
}

TEST_F(EnvironmentalMessageTest, TheButtonItsLetterEnterAndEscCloseItLeavingOnlyStripes) {
  struct Case {
    const char* what;
    std::function<void(test_support::VirtualKit&)> script;
  } cases[] = {
      {"Enter", [](auto& k) { k.press(ui::kEnter); }},
      {"Esc", [](auto& k) { k.press(ui::kEsc); }},
      {"O", [](auto& k) { k.press('O'); }},
      {"o", [](auto& k) { k.press('o'); }},
      {"a click on the button", [](auto& k) { k.click(36, 19); }},
      {"a click where the close icon would be, then Enter",
       [](auto& k) {
         k.click(10, 3);
         k.click(11, 3);
         k.press(ui::kEnter);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::VirtualKit rig;
    drawDesktop(rig.kit);
    app::Run r{rig.kit, {}, {}, {}, {}};
    c.script(rig);
    showEnvironmentalMessage(r);
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) ASSERT_EQ(rig.at(column, row), stripeAt(column)) << column;
    }
    EXPECT_FALSE(rig.frame().cursor.visible);
  }
}

TEST_F(EnvironmentalMessageTest, NoCloseIconAndNoKeyTypedAheadClosesIt) {
  for (int i = 0; i < 3; ++i) vm.input.script(ui::keyEventOf(ui::kEnter), 0);
  vm.input.script(ui::keyEventOf(ui::kEsc), 0);
  vm.input.script(ui::keyEventOf('o'), 0);
  click(10, 3);
  click(11, 3);
  EXPECT_FALSE(showUntilInputEnds());
  EXPECT_EQ(frameText(shown(), 31, 3, 18), " Save the Vexlins ");
  EXPECT_EQ(vm.input.pending(), 0U);
}

}  // namespace
}  // namespace quindle::app
