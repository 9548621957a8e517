#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/virtual_kit.h"
#include "ui/centre_text.h"

namespace quindle::ui {
namespace {

using platform::Frame;
using platform::MouseAction;
using platform::virtual_machine::InputExhausted;

// The music box: frame 19,9 to 60,15, "  OK  " at columns 36-41 of row 13, close icon at columns 21-23 of row 9.
class MessageBoxTest : public ::testing::Test, protected test_support::VirtualKit {
 protected:
  MessageBoxTest() {
    fillWithPattern();
    box.initMessageBox(kFrameSingle, " Music Toggle ");
    box.addLine("");
    box.addLine(centreText("Music is now ON ", 40));
    box.addLine("");
  }

  // Shows the box; true when it was closed by the scripted input, false when it still waits for more.
  bool showUntilInputEnds() {
    try {
      box.showMessage();
      return true;
    } catch (const InputExhausted&) {
      return false;
    }
  }

  MessageBox box{kit};
};

TEST_F(MessageBoxTest, ClosingKeysAndClicksPauseThenRestoreTheScreen) {
  struct Case {
    const char* name;
    std::function<void(test_support::VirtualKit&)> script;
  } cases[] = {
      {"Enter", [](auto& k) { k.press(kEnter); }},
      {"Esc", [](auto& k) { k.press(kEsc); }},
      {"O", [](auto& k) { k.press('O'); }},
      {"o", [](auto& k) { k.press('o'); }},
      {"click on the button's first column", [](auto& k) { k.click(36, 13); }},
      {"click on the button's last column", [](auto& k) { k.click(41, 13); }},
      {"keys that do nothing first",
       [](auto& k) {
         k.press({'x', kTab, kF10, kSpace, kAltO, kEnter});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::VirtualKit rig;
    rig.fillWithPattern();
    const Frame before = rig.frame();
    MessageBox b(rig.kit);
    b.initMessageBox(kFrameSingle, " Music Toggle ");
    b.addLine("");
    b.addLine(centreText("Music is now ON ", 40));
    b.addLine("");
    c.script(rig);
    b.showMessage();
    EXPECT_EQ(rig.frame(), before);
    EXPECT_EQ(rig.vm.now(), 100u);
    // The box was still on show when the pause began, and the pause was a single wait.
    ASSERT_FALSE(rig.vm.display.shown().empty());
    const auto& last = rig.vm.display.shown().back();
    EXPECT_EQ(last.atMs, 0u);
    EXPECT_EQ(last.frame.at(19, 9).character, 0xDA);
    EXPECT_EQ(rig.vm.clock.waits(), 1u);
  }
}

TEST_F(MessageBoxTest, OtherKeysAndClicksLeaveItOpen) {
  press({'x', 'K', kTab, kF10, kSpace, kAltO});
  click(35, 13);  // just left of the button
  click(42, 13);  // just right of it
  click(38, 12);  // above it
  mouse(MouseAction::press, 38, 13, platform::MouseButton::right);
  EXPECT_FALSE(showUntilInputEnds());
  EXPECT_EQ(text(36, 13, 6), "  OK  ");
  EXPECT_EQ(vm.now(), 0u);
}

TEST_F(MessageBoxTest, CloseIconClickRemovesTheBoxAtOnce) {
  const Frame before = frame();
  click(22, 9);
  EXPECT_TRUE(showUntilInputEnds());
  EXPECT_EQ(frame(), before);
}

TEST_F(MessageBoxTest, WithoutTheCloseIconTheTopBorderDoesNotCloseIt) {
  box.boxWindow().setCloseIcon(false);
  box.boxWindow().setWindowColours(0x1F, 0x12, 0x1B, 0x1B);
  click(22, 9);
  EXPECT_FALSE(showUntilInputEnds());
  EXPECT_EQ(at(22, 9), (Cell{0xC4, 0x1F}));
  EXPECT_EQ(at(21, 11).attribute, 0x12);  // lines take the body colour
}

TEST_F(MessageBoxTest, LinesAreWrittenCharactersOnlyInTheBodyColour) {
  box.boxWindow().setWindowColours(0x70, 0x70, 0x70, 0x7A);
  EXPECT_FALSE(showUntilInputEnds());
  EXPECT_EQ(text(32, 11, 16), "Music is now ON ");
  for (int column = 20; column <= 59; ++column) EXPECT_EQ(at(column, 11).attribute, 0x70) << column;
  EXPECT_EQ(at(21, 9), (Cell{'[', 0x7A}));
  EXPECT_EQ(at(19, 9), (Cell{0xDA, 0x70}));
}

TEST_F(MessageBoxTest, TheButtonFollowsTheBoxWhenItIsDragged) {
  const Frame before = frame();
  mouse(MouseAction::press, 40, 9);
  mouse(MouseAction::drag, 45, 4);  // the frame goes to 24,4 - 65,10, the button to 41-46 on row 8
  mouse(MouseAction::release, 45, 4);
  click(38, 13);  // where the button was
  click(43, 8);
  EXPECT_TRUE(showUntilInputEnds());
  EXPECT_EQ(frame(), before);
  EXPECT_EQ(vm.input.pending(), 1u);  // only the release of the closing click is left
}

TEST_F(MessageBoxTest, ABoxOverAWindowRestoresTheWindowAndItsArea) {
  const Frame original = frame();
  Window under(kit);
  under.setWindowSize(10, 5, 70, 20, kFrameSingle);
  under.drawWindow();
  kit.screen().writeText(1, 1, 0x1E, "dialog text under the box");
  const Frame withWindow = frame();
  const Area area = kit.screen().area();
  press(kEnter);
  box.showMessage();
  EXPECT_EQ(frame(), withWindow);
  EXPECT_EQ(kit.screen().area(), area);
  under.disposeWindow();
  EXPECT_EQ(frame(), original);
}

}  // namespace
}  // namespace quindle::ui
