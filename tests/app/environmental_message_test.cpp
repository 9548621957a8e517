/*
 * Runs showEnvironmentalMessage on a virtual screen with scripted input and checks what it draws,
 * what closes it and what it leaves behind. A box still open when the script runs out throws
 * InputExhausted, which is how the tests tell a box left standing from one that closed. An open
 * box is read from the display's history, the screen after closing from the live frame. The
 * expected background comes from stripeAt, inBox and inShadow, so the stripes are described in one
 * place.
 */
#include "app/environmental_message.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/desktop.h"
#include "support/closing_message_box.h"
#include "support/frame_text.h"
#include "support/screen_picture.h"
#include "support/virtual_kit.h"

namespace quindle::app {
namespace {

using platform::Cell;
using platform::Frame;
using platform::virtual_machine::InputExhausted;

// Both ends are inclusive: 64 columns by 19 rows.
constexpr ui::Area kBox{8, 3, 71, 21};

// The striped screen: character 177 on even columns, blanks on odd ones, all green on black.
Cell stripeAt(int column) { return column % 2 == 0 ? Cell{0xB1, 0x02} : Cell{0x20, 0x02}; }

bool inBox(int column, int row) {
  return column >= kBox.left && column <= kBox.right && row >= kBox.top && row <= kBox.bottom;
}
// The shadow is the box moved two columns right and one row down, less the box itself: columns 72
// and 73 on rows 4 to 21, and row 22 from column 10 to 73.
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

  // True when the message returned, false when it was still waiting as the script ended. Any other
  // exception passes through and fails the test.
  bool showUntilInputEnds() {
    try {
      showEnvironmentalMessage(run);
      return true;
    } catch (const InputExhausted&) {
      return false;
    }
  }
  const Frame& shown() { return vm.display.shown().back().frame; }

  // Qualified because a plain Run would find the member of that name in testing::Test first. The
  // kit comes from the VirtualKit base, which is built before this member.
  app::Run run{kit, {}, {}, {}, {}};
};

TEST_F(EnvironmentalMessageTest, TheBoxStandsOnStripesWithItsShadowKeepingThem) {
  EXPECT_FALSE(showUntilInputEnds());
  const Frame& f = shown();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // The box's own cells are left to the picture below.
      if (inBox(column, row)) continue;
      SCOPED_TRACE(::testing::Message() << "column " << column << ", row " << row);
      if (inShadow(column, row)) {
        // Only the attribute changes: an even column keeps its character 0xB1 under the shadow,
        // now in 0x08.
        EXPECT_EQ(f.at(column, row), (Cell{stripeAt(column).character, 0x08}));
      } else {
        EXPECT_EQ(f.at(column, row), stripeAt(column));
      }
    }
  }
  // No close icon; the tree on centre column 39, the appeal centred under it; the body green on blue, the button
  // in its own colours.
  // clang-format off
  EXPECT_TRUE(test_support::showsPicture(f, 8, 3, {
      .text = test_support::kClosingMessageBox,
      .colours = {"fffffffffffffffffffffffttttttttttttttttttfffffffffffffffffffffff",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fgggggggggggggggggggggggggggbbhbbbgggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"},
      .key = {{'f', 0x1F}, {'t', 0x1B}, {'g', 0x12}, {'b', 0x2F}, {'h', 0x2E}}}));
  // clang-format on

  // The cursor is the striped screen's, hidden.
  EXPECT_FALSE(f.cursor.visible);
  EXPECT_EQ(f.cursor.column, 1);
  EXPECT_EQ(f.cursor.row, 1);
  EXPECT_EQ(f.cursor.shape, platform::CursorShape::underline);

  // The stripes replace the desktop whole: no screen ever shows some of them.
  for (const auto& s : vm.display.shown()) {
    // Row 1 lies outside the box and its shadow, and the desktop's bar there matches no stripe.
    // The count over the 40 even columns is therefore 0 before the switch and 40 after it;
    // anything between would be a screen shown half drawn.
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
         // The clicks must not disturb the Enter after them; that they don't close the box
         // themselves is what the next test shows.
         k.click(10, 3);
         k.click(11, 3);
         k.press(ui::kEnter);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A rig for each case keeps input left over from one script out of the next, and the stripes
    // of one case from passing as the result of another.
    test_support::VirtualKit rig;
    drawDesktop(rig.kit);
    app::Run r{rig.kit, {}, {}, {}, {}};
    c.script(rig);
    // Returning is itself a check that the script closed the box; otherwise InputExhausted would
    // leave the test and fail it.
    showEnvironmentalMessage(r);
    for (int row = 1; row <= 25; ++row) {
      // The box's own area is included: stripes must stand there too, not the desktop that was on
      // the screen before the message.
      for (int column = 1; column <= 80; ++column) ASSERT_EQ(rig.at(column, row), stripeAt(column)) << column;
    }
    EXPECT_FALSE(rig.frame().cursor.visible);
  }
}

TEST_F(EnvironmentalMessageTest, NoCloseIconAndNoKeyTypedAheadClosesIt) {
  // Enter, Esc and o close a standing box, as the test above shows; scripted ahead like this, they
  // must be thrown away instead.
  for (int i = 0; i < 3; ++i) vm.input.script(ui::keyEventOf(ui::kEnter), 0);
  vm.input.script(ui::keyEventOf(ui::kEsc), 0);
  vm.input.script(ui::keyEventOf('o'), 0);
  // Columns 10 and 11 are where a box starting at column 8 would carry the icon, two and three
  // columns in.
  click(10, 3);
  click(11, 3);
  EXPECT_FALSE(showUntilInputEnds());
  EXPECT_EQ(frameText(shown(), 31, 3, 18), " Save the Vexlins ");
  // Nothing pending shows that the events were taken and ignored, so the box didn't stay open
  // merely because they were never read.
  EXPECT_EQ(vm.input.pending(), 0U);
}

}  // namespace
}  // namespace quindle::app
