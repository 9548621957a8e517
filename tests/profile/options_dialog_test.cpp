// The options dialog on the virtual machine: what it shows, the range of the high number, the method, and what
// accepting and cancelling leave in the program's state.
#include "profile/options_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/frame_text.h"
#include "support/program_run.h"
#include "support/screen_picture.h"
#include "support/virtual_kit.h"
#include "ui/message_box.h"

namespace quindle::profile {
namespace {

using platform::Frame;
using platform::virtual_machine::InputExhausted;
using test_support::frameText;

// The frame runs from 20,4 to 60,20: the field stands at 40,6, the choices on rows 10 to 12 from column 26.
constexpr int kFieldColumn = 40;
// The field starts in column 40 because its label takes columns 27 to 38 and a blank follows. Its
// two digits fill columns 40 and 41.
constexpr int kFieldRow = 6;
// The cell between the brackets of a choice: "(" stands in column 26 and ")" in column 28. The
// tests read it on row 11 for Random and row 12 for Custodian Dulo.
constexpr int kMarkColumn = 27;

// Looks for the title in the top line of the message box, which starts at 18,7 and is 44 cells
// wide. The dialog's own row 7 is blank inside its frame, so the title is found only while the
// message is up.
bool showsInvalidInput(const Frame& frame) {
  return frameText(frame, 18, 7, 44).find(" Invalid Input! ") != std::string::npos;
}

// One dialog on its own virtual machine with a fresh program state. A test changes the state or
// queues keys first, then calls run once and looks at the state or at the frames that were shown.
struct OptionsRig : test_support::VirtualKit {
  ProgramState state;
  // Runs the dialog to its end; false when it was still waiting when the script ran out.
  bool run(const ui::FormKeyHook& hook = {}) {
    // The script running dry is how a test stops with the dialog still open. A false result is
    // therefore expected where the screen is examined, and a true one where the stored result is.
    try {
      editOptions(state, kit, hook);
      return true;
    } catch (const InputExhausted&) {
      return false;
    }
  }
  // Needs a run that has shown at least one frame, since back() on an empty list is undefined.
  const Frame& lastShown() { return vm.display.shown().back().frame; }
  // Counts frames that show the message, not separate messages: one box shown in two frames counts
  // twice. Callers should only compare the result with zero.
  int invalidInputBoxes() {
    const auto& shown = vm.display.shown();
    return static_cast<int>(
        std::count_if(shown.begin(), shown.end(), [](const auto& s) { return showsInvalidInput(s.frame); }));
  }
};

// No keys are queued, so the run ends at the dialog's first wait and the last frame is the
// untouched dialog.
TEST(OptionsDialog, ShowsTheHighNumberAndTheMethodInPlace) {
  OptionsRig rig;
  EXPECT_FALSE(rig.run());
  const Frame& f = rig.lastShown();
  // No close icon; the body grey on blue, the labels white; the method group in a single line while it has no
  // focus, its hot keys in yellow.
  // clang-format off
  EXPECT_TRUE(test_support::showsPicture(f, 20, 4, {
      .text = {"┌───────────── Set Options ─────────────┐",
               "│                                       │",
               "│      High Number: 48                  │",
               "│                                       │",
               "│    Random Generator Method            │",
               "│    ┌──────────────────────┐           │",
               "│    │( ) Mathematical      │           │",
               "│    │( ) Random            │           │",
               "│    │(∙) Custodian Dulo    │           │",
               "│    └──────────────────────┘           │",
               "│                                       │",
               "│                                       │",
               "│                                       │",
               "│            OK        Cancel           │",
               "│                                       │",
               "│                                       │",
               "└───────────────────────────────────────┘"},
      .colours = {"fffffffffffffftttttttttttttffffffffffffff",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwffffffffffffweewwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwfffffffffffffffffffffffwwwwwwwwwwwwf",
                  "fwwwwffffffffffffffffffffffffwwwwwwwwwwwf",
                  "fwwwwfffffhfffffffffffwwwwwwfwwwwwwwwwwwf",
                  "fwwwwfffffhfffffwwwwwwwwwwwwfwwwwwwwwwwwf",
                  "fwwwwfffffhfffffffffffffwwwwfwwwwwwwwwwwf",
                  "fwwwwffffffffffffffffffffffffwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwbbbbbbbbwwwwbbbbbbbbwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fffffffffffffffffffffffffffffffffffffffff"},
      .key = {{'f', 0x1F}, {'t', 0x1A}, {'w', 0x17}, {'e', 0x70}, {'h', 0x1E}, {'b', 0x20}}}));
  // clang-format on
  EXPECT_TRUE(f.cursor.visible);
  EXPECT_EQ(f.cursor.column, kFieldColumn);
  EXPECT_EQ(f.cursor.row, kFieldRow);
  EXPECT_EQ(f.cursor.shape, platform::CursorShape::underline);

  // A second dialog starts from other values, which proves that the number and the mark come from
  // the state and are not fixed text.
  OptionsRig stored;
  stored.state.method = GenerationMethod::random;
  stored.state.profile.highNumber = 6;
  EXPECT_FALSE(stored.run());
  // A single digit stands at the left of the field and a blank fills the second cell.
  EXPECT_EQ(frameText(stored.lastShown(), kFieldColumn, kFieldRow, 2), "6 ");
  // 0xF9 is the small dot of code page 437, drawn as ∙ in the picture above. The blank on row 12
  // shows that the mark has moved and was not merely added.
  EXPECT_EQ(stored.lastShown().at(kMarkColumn, 11).character, 0xF9);
  EXPECT_EQ(stored.lastShown().at(kMarkColumn, 12).character, ' ');
}

// The range is checked whichever way the field is left: by Tab, Enter, F10 or a method's letter.
// Both refused and accepted numbers are tried, including the two limits.
TEST(OptionsDialog, TheHighNumberMustLieIn6To99) {
  struct Case {
    const char* what;
    // A typed digit replaces the one under the cursor. With 48 in the field, '5' gives 58 and puts
    // the cursor on the 8, and Del then removes the 8 and leaves 5.
    std::vector<ui::KeyCode> keys;  // the field holds 48 and the cursor its first digit
    // Zero can stand for a refusal because it lies outside the range and is never a number the
    // dialog would store.
    std::uint16_t stored;           // 0: refused
  };
  const Case cases[] = {
      {"5 alone, then Tab", {'5', ui::kDel, ui::kTab}, 0},
      {"6 alone, then Tab", {'6', ui::kDel, ui::kTab}, 6},
      {"99, then Tab", {'9', '9', ui::kTab}, 99},
      {"both digits deleted, then Enter", {ui::kDel, ui::kDel, ui::kEnter}, 0},
      {"5 alone, then F10", {'5', ui::kDel, ui::kF10}, 0},
      {"5 alone, then a method's letter", {'5', ui::kDel, 'r'}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OptionsRig rig;
    for (ui::KeyCode k : c.keys) rig.press(k);
    // A refused number: the message closes on Enter, and Esc leaves without storing anything.
    if (c.stored == 0) {
      rig.press({ui::kEnter, ui::kEsc});
    } else {
      // Tab only moves the focus. The number reaches the state when the dialog is accepted, so the
      // rows that pass the check still need F10.
      rig.press(ui::kF10);
    }
    ASSERT_TRUE(rig.run());
    EXPECT_EQ(rig.invalidInputBoxes() > 0, c.stored == 0);
    // After a refusal the state must hold the 48 it started with, because Esc discards what was
    // typed.
    EXPECT_EQ(rig.state.profile.highNumber, c.stored == 0 ? 48 : c.stored);
    EXPECT_EQ(rig.state.method, GenerationMethod::custodianDulo);
  }

  // The message names the range, and after it the focus is still in the field.
  OptionsRig rig;
  // The script ends while the message is still open, so the last frame shows the box itself.
  rig.press({'5', ui::kDel, ui::kTab});
  EXPECT_FALSE(rig.run());
  const Frame& box = rig.lastShown();
  EXPECT_EQ(box.at(18, 7).character, 0xC9) << "frame style 2";
  EXPECT_EQ(frameText(box, 19, 9, 42), "  The number you entered is out of range. ");
  EXPECT_EQ(frameText(box, 19, 10, 42), "  Enter a number in the following range:  ");
  EXPECT_EQ(frameText(box, 19, 12, 7), " 6 - 99");
  OptionsRig after;
  // Del leaves 5 with the cursor on the empty second cell. Once Enter has closed the message, '7'
  // lands there and makes 57, so neither the text nor the cursor position was reset. The cursor
  // then stays on the second cell, as the field has no third.
  after.press({'5', ui::kDel, ui::kTab, ui::kEnter, '7'});
  EXPECT_FALSE(after.run());
  EXPECT_EQ(frameText(after.lastShown(), kFieldColumn, kFieldRow, 2), "57");
  EXPECT_EQ(after.lastShown().cursor.column, kFieldColumn + 1);
}

// Letters work from the number field as well as inside the group, and in either case: 'r' and 'M'
// are both typed from the field, while the 'c' after 'r' is typed with the group already in focus.
TEST(OptionsDialog, TheMethodLettersSelectFromAnywhere) {
  struct Case {
    std::vector<ui::KeyCode> keys;
    GenerationMethod method;
  };
  // In the fourth row Tab puts the highlight on the third choice, the selected one, so Down wraps
  // to Mathematical and Space selects it. In the last row Up only highlights Random, and F10 keeps
  // the old selection.
  const Case cases[] = {
      {{'r', ui::kF10}, GenerationMethod::random},
      {{'M', ui::kF10}, GenerationMethod::mathematical},
      {{'r', 'c', ui::kF10}, GenerationMethod::custodianDulo},
      {{ui::kTab, ui::kDown, ui::kSpace, ui::kF10}, GenerationMethod::mathematical},  // Down wraps to the first
      {{ui::kTab, ui::kUp, ui::kF10}, GenerationMethod::custodianDulo},               // a highlight selects nothing
  };
  for (const Case& c : cases) {
    OptionsRig rig;
    for (ui::KeyCode k : c.keys) rig.press(k);
    ASSERT_TRUE(rig.run());
    EXPECT_EQ(rig.state.method, c.method);
  }
  // The letter moves the focus to the group, whose box is drawn with a double line then.
  OptionsRig rig;
  rig.press('r');
  EXPECT_FALSE(rig.run());
  EXPECT_EQ(rig.lastShown().at(25, 9).character, 0xC9);
  EXPECT_EQ(rig.lastShown().at(kMarkColumn, 11).character, 0xF9);
  // The hot key is 0x1E in a choice without the highlight. The next cell, 0x1A, belongs to the
  // rest of the highlighted label.
  EXPECT_EQ(rig.lastShown().at(30, 11).attribute, 0x15) << "the highlighted choice's hot key";
  EXPECT_EQ(rig.lastShown().at(31, 11).attribute, 0x1A);
  EXPECT_FALSE(rig.lastShown().cursor.visible);
}

TEST(OptionsDialog, AcceptingStoresCancellingKeeps) {
  struct Case {
    const char* what;
    std::vector<ui::KeyCode> keys;
    bool musicOn;
    bool accepted;
    std::uint16_t highNumber;
    GenerationMethod method;
  };
  // In the third row '7' turns 48 into 78, 'r' selects in the group, and the next Tab reaches OK.
  // In the last row 'm' has already moved the focus to the group, so two Tabs pass OK and reach
  // Cancel.
  const Case cases[] = {
      {"F10 with nothing changed copies the music state", {ui::kF10}, true, true, 48, GenerationMethod::custodianDulo},
      {"and copies it when it is off", {ui::kF10}, false, true, 48, GenerationMethod::custodianDulo},
      {"OK by Tab and Enter", {'7', ui::kTab, 'r', ui::kTab, ui::kEnter}, true, true, 78, GenerationMethod::random},
      {"Esc after changes", {'7', '7', 'm', ui::kEsc}, true, false, 48, GenerationMethod::custodianDulo},
      {"Cancel after changes",
       {'7', '7', 'm', ui::kTab, ui::kTab, ui::kEnter},
       true,
       false,
       48,
       GenerationMethod::custodianDulo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OptionsRig rig;
    rig.state.musicOn = c.musicOn;
    // The stored flag starts as the opposite of the running music state. Were they equal, a
    // missing copy on accepting or a wrong one on cancelling would go unnoticed.
    rig.state.profile.musicAtStart = !c.musicOn;
    for (ui::KeyCode k : c.keys) rig.press(k);
    ASSERT_TRUE(rig.run());
    EXPECT_EQ(rig.state.profile.highNumber, c.highNumber);
    EXPECT_EQ(rig.state.method, c.method);
    EXPECT_EQ(rig.state.profile.musicAtStart, c.accepted ? c.musicOn : !c.musicOn);
    // Accepting changes the values in memory but does not make the program count a profile as
    // present.
    EXPECT_FALSE(rig.state.profilePresent);
    EXPECT_FALSE(rig.frame().cursor.visible) << "the cursor goes with the dialog";
  }
}

TEST(OptionsDialog, KeysTypedWhileItClosesAreDropped) {
  OptionsRig rig;
  rig.vm.input.script(ui::keyEventOf(ui::kF10), 50);
  rig.vm.input.script(ui::keyEventOf(ui::kAltX), 50);
  rig.vm.input.script(ui::keyEventOf('x'), 50);
  ASSERT_TRUE(rig.run());
  // The two keys behind F10 must be gone from the queue although the dialog had already been
  // accepted. Left there, they would go to whatever reads the keyboard next.
  EXPECT_EQ(rig.vm.input.pending(), 0u);
}

TEST(OptionsDialog, FromTheMenuAfterAStartWithoutAProfile) {
  test_support::ProgramRun r;
  r.pressDuringTitle();
  r.press({ui::kAltO, 'b'});
  EXPECT_EQ(r.run(), -1);
  // With no profile to read, the dialog shows the same starting values as a fresh state: 48 and
  // Custodian Dulo.
  EXPECT_EQ(r.text(kFieldColumn, kFieldRow, 2), "48");
  EXPECT_EQ(r.character(kMarkColumn, 12), 0xF9);

  // Accepted, it leaves no file behind, and a typed-ahead Alt-X never reaches the menu.
  test_support::ProgramRun accepted;
  accepted.pressDuringTitle();
  accepted.press({ui::kAltO, 'b', '5', '0'});
  accepted.vm.input.script(ui::keyEventOf(ui::kF10), 1000);
  accepted.vm.input.script(ui::keyEventOf(ui::kAltX), 1000);
  EXPECT_EQ(accepted.run(), -1);
  EXPECT_EQ(accepted.text(19, 9, 42).find(" Exit Quindle "), std::string::npos) << "the exit prompt came up";
  EXPECT_FALSE(std::filesystem::exists(accepted.profilePath));
}

// A clock-like hook: Alt-T opens a box over the dialog and spends the key; the dialog goes on as it was.
TEST(OptionsDialog, TheKeyHookRunsInTheDialog) {
  OptionsRig rig;
  // The hook gets the key by reference before the dialog acts on it, so it can replace it. Keys
  // other than Alt-T pass through unchanged.
  const ui::FormKeyHook hook = [&](ui::KeyCode& key, std::uint8_t&, std::uint8_t&, std::uint16_t&) {
    if (key != ui::kAltT) return ui::form_action::kNone;
    ui::MessageBox box(rig.kit);
    box.initMessageBox(ui::kFrameSingle, " VexlinTime ");
    box.addLine(" 10:00:00 a.m. ");
    box.showMessage();
    box.disposeBox();
    // Clearing the key is what spends it; otherwise the dialog would go on to handle Alt-T itself.
    key = ui::kNoKey;
    return ui::form_action::kNone;
  };
  // '6' makes 68 and moves to the 8, and '2' then makes 62. The Enter after each Alt-T is for the
  // time box; if the box did not take it, it would reach the number field.
  rig.press({'6', ui::kAltT, ui::kEnter, '2', ui::kAltT, ui::kEnter, ui::kF10});
  ASSERT_TRUE(rig.run(hook));
  const auto& shown = rig.vm.display.shown();
  // Searches the whole of row 11 in each shown frame. Exactly two matches mean one frame for each
  // Alt-T, and none left over once a box is closed.
  EXPECT_EQ(
      std::count_if(shown.begin(), shown.end(),
                    [](const auto& s) { return frameText(s.frame, 1, 11, 80).find("10:00:00") != std::string::npos; }),
      2);
  EXPECT_EQ(rig.state.profile.highNumber, 62) << "the value and the field's cursor as before each Alt-T";
}

}  // namespace
}  // namespace quindle::profile
