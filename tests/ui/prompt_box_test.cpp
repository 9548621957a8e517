/*
 * Runs prompts on a virtual screen and checks which code each key or click returns, where the
 * focus goes and how the buttons are coloured. Input is scripted before the prompt is shown. A
 * prompt that gets an answer returns its code and gives the screen back; one that runs out of
 * input throws InputExhausted and stays drawn, which is how the focus and colour tests get to look
 * at it.
 */
#include "ui/prompt_box.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/virtual_kit.h"
#include "ui/centre_text.h"

namespace quindle::ui {
namespace {

using platform::Frame;
using platform::virtual_machine::InputExhausted;

// The exit prompt's shape: frame 19,9 to 60,15, buttons on row 13 at columns 27-34 and 43-50.
void buildExitPrompt(PromptBox& prompt) {
  prompt.initPromptBox(kFrameSingle, " Exit Quindle ");
  prompt.addLine("");
  // The width of 40 sets the frame at 42 columns. With two labels of 8 the gap is (42 - 16) div 3
  // = 8, which puts the buttons at 19 + 8 = 27 and 27 + 8 + 8 = 43.
  prompt.addLine(centreText(" Are you sure you want to exit? ", 40));
  prompt.addLine("");
}

struct Script {
  const char* name;
  std::function<void(PromptBox&)> setUp;
  std::function<void(test_support::VirtualKit&)> input;
  std::uint8_t expected;
};

// Codes given to setButton belong to the buttons alone. Esc still returns 4 and F10 still returns
// 3 when the buttons carry 9 and 10, so a caller with codes of its own has to expect those two as
// well.
TEST(PromptBoxTest, KeysAndClicksChooseTheButtonsCodes) {
  const auto defaults = [](PromptBox&) {};
  const auto exitButtons = [](PromptBox& p) {
    // kNoKey takes the hot key away: with these buttons 'c' and 'o' do nothing, while the default
    // ones answer to them.
    p.setButton(1, "  Exit  ", kNoKey, 9);
    p.setButton(2, " Cancel ", kNoKey, 10);
  };
  // The third button joins the two default ones, so Shift-Tab from the first now wraps to code 12
  // instead of 4.
  const auto threeButtons = [](PromptBox& p) { p.setButton(3, " ~R~etry ", 'R', 12); };
  const Script scripts[] = {
      {"Enter takes the first button", defaults, [](auto& k) { k.press(kEnter); }, 3},
      {"Tab then Enter", defaults,
       [](auto& k) {
         k.press({kTab, kEnter});
       },
       4},
      {"Tab wraps around", defaults,
       [](auto& k) {
         k.press({kTab, kTab, kEnter});
       },
       3},
      {"Shift-Tab wraps back", defaults,
       [](auto& k) {
         k.press({kShiftTab, kEnter});
       },
       4},
      {"hot key c", defaults, [](auto& k) { k.press('c'); }, 4},
      {"hot key C", defaults, [](auto& k) { k.press('C'); }, 4},
      {"hot key o", defaults, [](auto& k) { k.press('o'); }, 3},
      {"Esc", defaults, [](auto& k) { k.press(kEsc); }, 4},
      {"F10", defaults, [](auto& k) { k.press(kF10); }, 3},
      {"close icon", defaults, [](auto& k) { k.click(22, 9); }, 4},
      {"exit: Enter at once", exitButtons, [](auto& k) { k.press(kEnter); }, 9},
      {"exit: Tab, Enter", exitButtons,
       [](auto& k) {
         k.press({kTab, kEnter});
       },
       10},
      {"exit: letters without hot keys do nothing", exitButtons,
       [](auto& k) {
         k.press({'e', 'c', 'o', kEnter});
       },
       9},
      {"exit: Esc", exitButtons, [](auto& k) { k.press(kEsc); }, 4},
      {"exit: F10", exitButtons, [](auto& k) { k.press(kF10); }, 3},
      {"exit: click on Cancel's first column", exitButtons, [](auto& k) { k.click(43, 13); }, 10},
      {"exit: click on Cancel's last column", exitButtons, [](auto& k) { k.click(50, 13); }, 10},
      {"exit: clicks beside the buttons do nothing", exitButtons,
       [](auto& k) {
         // Columns 35 and 42 are the nearest ones outside the buttons, and row 12 is just above
         // them. Only the fourth click hits, on the first column of Exit, and it ends the prompt
         // with 9.
         k.click(35, 13);
         k.click(42, 13);
         k.click(30, 12);
         k.click(27, 13);
       },
       9},
      {"three: Shift-Tab reaches the third", threeButtons,
       [](auto& k) {
         k.press({kShiftTab, kEnter});
       },
       12},
      {"three: its hot key", threeButtons, [](auto& k) { k.press('r'); }, 12},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.name);
    test_support::VirtualKit rig;
    rig.fillWithPattern();
    const Frame before = rig.frame();
    PromptBox prompt(rig.kit);
    buildExitPrompt(prompt);
    s.setUp(prompt);
    s.input(rig);
    std::uint8_t code = 0;
    // A prompt still waiting after its script throws InputExhausted. The assertion then ends the
    // whole test, so the rows after it do not run.
    ASSERT_NO_THROW(code = prompt.showPrompt());
    EXPECT_EQ(code, s.expected);
    EXPECT_EQ(rig.frame(), before);
    // A chosen answer stays on show 100 ms; the close icon has removed the box already.
    EXPECT_EQ(rig.vm.now(), std::string(s.name) == "close icon" ? 0u : 100u);
  }
}

class PromptFocusTest : public ::testing::Test, protected test_support::VirtualKit {
 protected:
  PromptFocusTest() {
    buildExitPrompt(prompt);
    prompt.setButton(1, "  Exit  ", kNoKey, 9);
    prompt.setButton(2, " Cancel ", kNoKey, 10);
  }
  // The exception leaves the prompt on the screen, where expectFocusOn can read its colours.
  void showUntilInputEnds() { EXPECT_THROW(prompt.showPrompt(), InputExhausted); }
  void expectFocusOn(int focused) {
    const int firsts[] = {27, 43};
    for (int b = 0; b < 2; ++b) {
      for (int column = firsts[b]; column < firsts[b] + 8; ++column) {
        // These labels have no hot letter, so one colour holds for all 8 cells of a button.
        EXPECT_EQ(at(column, 13).attribute, b == focused ? 0x2F : 0x20) << "column " << column;
      }
    }
  }
  PromptBox prompt{kit};
};

TEST_F(PromptFocusTest, FocusStartsOnTheFirstButton) {
  showUntilInputEnds();
  EXPECT_EQ(text(27, 13, 8), "  Exit  ");
  EXPECT_EQ(text(43, 13, 8), " Cancel ");
  expectFocusOn(0);
}

TEST_F(PromptFocusTest, TabAndShiftTabMoveTheFocusAround) {
  // With two buttons Tab and Shift-Tab both lead from the first to the second; the pairs of keys
  // show that they wrap and undo each other.
  struct Case {
    std::vector<KeyCode> keys;
    int focused;
  } cases[] = {
      {{kTab}, 1}, {{kShiftTab}, 1}, {{kTab, kTab}, 0}, {{kTab, kShiftTab}, 0}, {{'x', kSpace}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "keys " << c.keys.size() << ", focus " << c.focused);
    for (KeyCode k : c.keys) press(k);
    showUntilInputEnds();  // every showing starts with the focus on the first button
    expectFocusOn(c.focused);
  }
}

TEST(PromptHotKeyColourTest, HotKeysShowInTheHotKeyColours) {
  test_support::VirtualKit rig;
  rig.kit.setFormColours(2, 0x20, 0x2E, 0x2F, 0x2C);  // hot keys with and without focus apart
  PromptBox prompt(rig.kit);
  prompt.initPromptBox(kFrameSingle, " Question ");
  prompt.addLine(std::string(30, 'x'));
  // Tab puts the focus on Cancel, so a single screen shows one button with the focus and one
  // without.
  rig.press(kTab);
  EXPECT_THROW(prompt.showPrompt(), InputExhausted);
  // Frame 24,10 - 55,14 (32 wide), labels "  OK  " and " Cancel ": gap (32 - 14) div 3 = 6.
  const Area frame = prompt.boxArea();
  ASSERT_EQ(frame, (Area{24, 10, 55, 14}));
  // The first label starts at 24 + 6 = 30 and the second at 30 + 6 + 6 = 42. Their hot letters
  // stand at offsets 2 and 1, in columns 32 and 43.
  EXPECT_EQ(rig.text(30, 12, 6), "  OK  ");
  EXPECT_EQ(rig.at(32, 12), (Cell{'O', 0x2E}));  // no focus: group 2's second colour
  EXPECT_EQ(rig.at(33, 12), (Cell{'K', 0x20}));
  EXPECT_EQ(rig.text(42, 12, 8), " Cancel ");
  EXPECT_EQ(rig.at(43, 12), (Cell{'C', 0x2C}));  // focus: the fourth
  EXPECT_EQ(rig.at(44, 12), (Cell{'a', 0x2F}));
}

}  // namespace
}  // namespace quindle::ui
