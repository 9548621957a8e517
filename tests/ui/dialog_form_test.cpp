// DialogForm with every kind of item: tab order, hot keys, clicks, the check when an item is left, the key hook,
// the cursor and pasted text.
#include "ui/dialog_form.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/frame_text.h"
#include "support/virtual_kit.h"
#include "ui/control_keys.h"
#include "ui/form_button.h"
#include "ui/integer_field.h"
#include "ui/message_box.h"
#include "ui/radio_group.h"
#include "ui/text_field.h"

namespace quindle::ui {
namespace {

using platform::CursorShape;
using platform::Frame;
using platform::virtual_machine::InputExhausted;

// The form's frame runs from 10,5 to 70,20: interior column c, row r is screen column 10 + c, row 5 + r.
constexpr int kLeft = 10;
constexpr int kTop = 5;
constexpr std::uint16_t kNameId = 2;
constexpr std::uint16_t kNumberId = 3;
constexpr std::uint16_t kPickId = 4;
constexpr std::uint16_t kOkId = 5;

// A form with one item of each kind and three buttons, on a patterned screen.
struct FormRig : test_support::VirtualKit {
  FormRig() {
    fillWithPattern();
    before = frame();
    form.add<ControlKeys>();
    name = &form.add<TextField>(10, 2, 8, 8);
    name->setLabel("Name:");
    name->setText("Ada");
    number = &form.add<IntegerField>(10, 4, 2, 2, 6, 99, 48);
    number->setLabel("Number:");
    pick = &form.add<RadioGroup>(30, 2, 50, 7, "Pick");
    pick->addChoice("~A~lpha");
    pick->addChoice("~B~eta");
    pick->addChoice("~G~amma");
    pick->select(1);
    form.add<FormButton>(10, 10, "   OK   ", form_action::kFinished);
    form.add<FormButton>(22, 10, " Cancel ", form_action::kEscaped);
    form.add<FormButton>(34, 10, " ~Y~es ", 12);
    Window& window = form.formWindow();
    window.initMoveableWindow();
    window.setWindowSize(kLeft, kTop, 70, 20, kFrameSingle);
    window.setWindowTitle(" Test ");
  }

  // Runs the form until the script ends; the form stays as the user left it.
  void runUntilInputEnds() { EXPECT_THROW(form.runForm(), InputExhausted); }
  int invalidInputBoxesShown() {
    int shown = 0;
    bool up = false;
    for (const auto& s : vm.display.shown()) {
      const bool now = test_support::frameShows(s.frame, " Invalid Input! ");
      if (now && !up) ++shown;
      up = now;
    }
    return shown;
  }
  void paste(int character) { vm.input.script(platform::KeyEvent{static_cast<std::uint8_t>(character), 0, true}); }
  const Frame& lastShown() { return vm.display.shown().back().frame; }

  Frame before;
  DialogForm form{kit};
  TextField* name = nullptr;
  IntegerField* number = nullptr;
  RadioGroup* pick = nullptr;
};

TEST(DialogForm, KeysButtonsAndClicksEndTheForm) {
  struct Case {
    const char* what;
    std::function<void(FormRig&)> script;
    std::uint8_t code;
  };
  const Case cases[] = {
      {"F10 accepts", [](auto& t) { t.press(kF10); }, form_action::kFinished},
      {"Esc escapes", [](auto& t) { t.press(kEsc); }, form_action::kEscaped},
      {"Tab to OK and Enter",
       [](auto& t) {
         t.press({kTab, kTab, kTab, kEnter});
       },
       form_action::kFinished},
      {"Enter moves on through the fields",
       [](auto& t) {
         t.press({kEnter, kEnter, kEnter, kEnter});
       },
       form_action::kFinished},
      {"Tab wraps back to the first item",
       [](auto& t) {
         t.press({kTab, kTab, kTab, kTab, kTab, kTab, kF10});
       },
       form_action::kFinished},
      {"Shift-Tab wraps to the last button",
       [](auto& t) {
         t.press({kShiftTab, kSpace});
       },
       12},
      {"a button's hot key", [](auto& t) { t.press('y'); }, 12},
      {"a click on OK", [](auto& t) { t.click(kLeft + 12, kTop + 10); }, form_action::kFinished},
      {"a click on Cancel", [](auto& t) { t.click(kLeft + 29, kTop + 10); }, form_action::kEscaped},
      {"the close icon", [](auto& t) { t.click(kLeft + 3, kTop); }, form_action::kEscaped},
      // A refused value stops neither Esc nor a click on Cancel.
      {"Esc with a refused number",
       [](auto& t) {
         t.press({kTab, kDel, kDel, kEsc});
       },
       form_action::kEscaped},
      {"Cancel with a refused number",
       [](auto& t) {
         t.press({kTab, kDel, kDel});
         t.click(kLeft + 22, kTop + 10);
       },
       form_action::kEscaped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FormRig rig;
    c.script(rig);
    std::uint8_t code = 0;
    ASSERT_NO_THROW(code = rig.form.runForm());
    EXPECT_EQ(code, c.code);
    rig.form.disposeForm();
    EXPECT_EQ(rig.frame().cells, rig.before.cells) << "the screen beneath comes back";
    EXPECT_FALSE(rig.frame().cursor.visible);
  }
}

// A dialog runs until it is accepted or escaped: a button's code of its own ("Yes", 12) runs it again.
TEST(DialogForm, ADialogRunsUntilItIsAcceptedOrEscaped) {
  struct Case {
    const char* what;
    std::vector<KeyCode> keys;
    bool accepted;
  } cases[] = {
      {"F10", {kF10}, true},
      {"Esc", {kEsc}, false},
      {"Yes, then F10", {'y', kF10}, true},
      {"Yes twice, then Esc", {'y', 'y', kEsc}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FormRig rig;
    for (KeyCode key : c.keys) rig.press(key);
    bool accepted = !c.accepted;
    ASSERT_NO_THROW(accepted = rig.form.runUntilAcceptedOrEscaped());
    EXPECT_EQ(accepted, c.accepted);
  }
  FormRig rig;
  rig.press('y');
  EXPECT_THROW(rig.form.runUntilAcceptedOrEscaped(), InputExhausted) << "after Yes the dialog waits again";
}

TEST(DialogForm, ARefusedValueKeepsTheFocusWhicheverWayItIsLeft) {
  struct Case {
    const char* what;
    std::function<void(FormRig&)> leave;
  };
  const Case cases[] = {
      {"Tab", [](auto& t) { t.press(kTab); }},
      {"Shift-Tab", [](auto& t) { t.press(kShiftTab); }},
      {"Enter", [](auto& t) { t.press(kEnter); }},
      {"a radio hot key", [](auto& t) { t.press('g'); }},
      {"a button hot key", [](auto& t) { t.press('Y'); }},
      {"F10", [](auto& t) { t.press(kF10); }},
      {"a click on another field", [](auto& t) { t.click(kLeft + 11, kTop + 2); }},
      {"a click on a choice", [](auto& t) { t.click(kLeft + 33, kTop + 6); }},
      {"a click on OK", [](auto& t) { t.click(kLeft + 12, kTop + 10); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FormRig rig;
    rig.press({kTab, '5', kDel});
    c.leave(rig);
    rig.press(kEnter);  // closes the box
    rig.runUntilInputEnds();
    EXPECT_EQ(rig.invalidInputBoxesShown(), 1);
    EXPECT_EQ(rig.form.focusedId(), kNumberId);
    EXPECT_EQ(rig.number->text(), "5");
    EXPECT_EQ(rig.pick->selected(), 1);
    EXPECT_TRUE(rig.lastShown().cursor.visible);
    EXPECT_EQ(rig.lastShown().cursor.column, kLeft + 11) << "the cursor is back where it was";
  }
  // The box: double frame, centred, with the field's lines.
  FormRig rig;
  rig.press({kTab, '5', kDel, kTab});
  rig.runUntilInputEnds();
  const Frame& box = rig.lastShown();
  EXPECT_EQ(box.at(18, 7).character, 0xC9);
  EXPECT_EQ(box.at(61, 16).character, 0xBC);
  EXPECT_TRUE(test_support::frameShows(box, "  The number you entered is out of range. "));
  EXPECT_TRUE(test_support::frameShows(box, " 6 - 99"));
  EXPECT_FALSE(box.cursor.visible) << "no field cursor shows through the box";
}

TEST(DialogForm, HotKeysAndClicksMoveTheFocus) {
  FormRig rig;
  rig.press({kTab, 'b'});
  rig.runUntilInputEnds();
  EXPECT_EQ(rig.pick->selected(), 2) << "a choice's letter selects it from a field";
  EXPECT_EQ(rig.form.focusedId(), kPickId);

  FormRig clicked;
  clicked.click(kLeft + 33, kTop + 6);  // on "Gamma"
  clicked.runUntilInputEnds();
  EXPECT_EQ(clicked.pick->selected(), 3);
  EXPECT_EQ(clicked.form.focusedId(), kPickId);

  FormRig inField;
  inField.click(kLeft + 11, kTop + 4);  // the number's second cell
  inField.press('7');
  inField.click(kLeft + 60, kTop + 14);  // on no item
  inField.runUntilInputEnds();
  EXPECT_EQ(inField.number->text(), "47");
  EXPECT_EQ(inField.form.focusedId(), kNumberId);
}

TEST(DialogForm, TheRadioGroupMovesItsHighlightAndSelectsWithSpace) {
  FormRig rig;
  rig.press({kTab, kTab, kUp, kUp, kSpace});
  rig.runUntilInputEnds();
  EXPECT_EQ(rig.pick->selected(), 2) << "Up wraps from the first choice to the last, then climbs";
  const Frame& shown = rig.lastShown();
  // Title on row 2, the box below it drawn double while the group has the focus.
  EXPECT_EQ(shown.at(kLeft + 30, kTop + 3).character, 0xC9);
  EXPECT_EQ(shown.at(kLeft + 31, kTop + 5).character, '(');
  EXPECT_EQ(shown.at(kLeft + 32, kTop + 5).character, 0xF9);
  EXPECT_EQ(shown.at(kLeft + 35, kTop + 5).attribute, 0x15) << "the highlighted choice's hot key";
  EXPECT_EQ(shown.at(kLeft + 36, kTop + 5).attribute, 0x1A);
  EXPECT_EQ(shown.at(kLeft + 35, kTop + 4).attribute, 0x1E) << "another choice's hot key";
  EXPECT_EQ(shown.at(kLeft + 36, kTop + 4).attribute, 0x1F);
  EXPECT_FALSE(shown.cursor.visible) << "no cursor outside an input field";

  FormRig away;
  away.press({kTab, kTab, kTab});
  away.runUntilInputEnds();
  EXPECT_EQ(away.lastShown().at(kLeft + 30, kTop + 3).character, 0xDA) << "single line without the focus";
}

TEST(DialogForm, TheCursorShowsTheFocusedFieldAndItsMode) {
  FormRig rig;
  rig.press({kEnd});
  rig.runUntilInputEnds();
  EXPECT_TRUE(rig.lastShown().cursor.visible);
  EXPECT_EQ(rig.lastShown().cursor.column, kLeft + 13);
  EXPECT_EQ(rig.lastShown().cursor.row, kTop + 2);
  EXPECT_EQ(rig.lastShown().cursor.shape, CursorShape::underline);

  FormRig inserting;
  inserting.press({kIns});
  inserting.runUntilInputEnds();
  EXPECT_EQ(inserting.lastShown().cursor.shape, CursorShape::block);

  // Moved with Ctrl-F5, the window takes the cursor along.
  FormRig moved;
  moved.press({kCtrlF5, kRight, kDown, kEnter});
  moved.runUntilInputEnds();
  EXPECT_EQ(moved.lastShown().cursor.column, kLeft + 11);
  EXPECT_EQ(moved.lastShown().cursor.row, kTop + 3);
  EXPECT_EQ(moved.lastShown().at(kLeft + 11, kTop + 3).character, 'A');
}

TEST(DialogForm, TheHookSeesEveryKeyFirstAndAKeyOfZeroIsNoKey) {
  // The clock's way: Alt-T opens a box over the form, then the key is spent.
  struct Seen {
    KeyCode key;
    std::uint8_t column, row;
    std::uint16_t field;
  };
  FormRig rig;
  std::vector<Seen> seen;
  rig.form.setKeyHook([&](KeyCode& key, std::uint8_t& column, std::uint8_t& row, std::uint16_t& field) {
    seen.push_back({key, column, row, field});
    if (key != kAltT) return form_action::kNone;
    MessageBox box(rig.kit);
    box.initMessageBox(kFrameSingle, " Clock ");
    box.addLine("");
    box.addLine(" 10:00:00 a.m. ");
    box.addLine("");
    box.showMessage();
    box.disposeBox();
    key = kNoKey;
    return form_action::kNone;
  });
  rig.press({kEnd, 'm', kAltT});
  rig.press(kEnter);  // closes the clock box
  rig.click(kLeft + 5, kTop + 2);
  rig.runUntilInputEnds();
  EXPECT_EQ(rig.name->text(), "Adam");
  EXPECT_EQ(rig.form.focusedId(), kNameId);
  EXPECT_EQ(rig.name->cursorIndex(), 4u);
  ASSERT_EQ(seen.size(), 4u) << "the box's own Enter is not the form's";
  EXPECT_EQ(seen[0].key, kEnd);
  EXPECT_EQ(seen[0].field, kNameId);
  EXPECT_EQ(seen[2].key, kAltT);
  EXPECT_EQ(seen[3].key, kLeftButton);
  EXPECT_EQ(seen[3].column, 5);
  EXPECT_EQ(seen[3].row, 2);
  // The box stood over the form, and the form came back as it was.
  const auto& shown = rig.vm.display.shown();
  const auto box = std::find_if(shown.begin(), shown.end(),
                                [](const auto& s) { return test_support::frameShows(s.frame, " Clock "); });
  ASSERT_NE(box, shown.end());
  ASSERT_NE(box, shown.begin());
  EXPECT_FALSE(box->frame.cursor.visible);
  EXPECT_EQ(std::prev(box)->frame, shown.back().frame);
}

TEST(DialogForm, AHookResultIsAnActionInsteadOfTheKey) {
  struct Case {
    const char* what;
    std::function<std::uint8_t(KeyCode&, std::uint16_t&)> hook;
    std::vector<KeyCode> keys;
    std::uint8_t code;    // 0: the form still runs when the script ends
    std::uint16_t focus;  // where the focus is then
    std::string name;
  };
  const Case cases[] = {
      {"F2 changed into Tab",
       [](KeyCode& k, std::uint16_t&) {
         if (k == 315 + 1) k = kTab;
         return form_action::kNone;
       },
       {316},
       0,
       kNumberId,
       "Ada"},
      {"3 accepts",
       [](KeyCode& k, std::uint16_t&) { return k == 'q' ? form_action::kFinished : form_action::kNone; },
       {'q'},
       form_action::kFinished,
       0,
       "Ada"},
      {"a button code ends the form",
       [](KeyCode& k, std::uint16_t&) { return k == 'q' ? std::uint8_t{17} : std::uint8_t{0}; },
       {'q'},
       17,
       0,
       "Ada"},
      {"codes 6 to 8 and 18 do nothing",
       [](KeyCode& k, std::uint16_t&) {
         return k == 'q' ? std::uint8_t{6} : k == 'r' ? std::uint8_t{18} : std::uint8_t{0};
       },
       {'q', 'r'},
       0,
       kNameId,
       "Ada"},
      {"1 moves on and the key is not typed",
       [](KeyCode& k, std::uint16_t&) { return k == 'q' ? form_action::kNextItem : form_action::kNone; },
       {'q'},
       0,
       kNumberId,
       "Ada"},
      {"a new field id moves the focus",
       [](KeyCode& k, std::uint16_t& field) {
         if (k == 'q') field = kOkId;
         return form_action::kNone;
       },
       {'q'},
       0,
       kOkId,
       "Ada"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FormRig rig;
    rig.form.setKeyHook(
        [&](KeyCode& key, std::uint8_t&, std::uint8_t&, std::uint16_t& field) { return c.hook(key, field); });
    for (KeyCode k : c.keys) rig.press(k);
    if (c.code != 0) {
      EXPECT_EQ(rig.form.runForm(), c.code);
    } else {
      rig.runUntilInputEnds();
      EXPECT_EQ(rig.form.focusedId(), c.focus);
    }
    EXPECT_EQ(rig.name->text(), c.name);
  }
}

TEST(DialogForm, PastedTextGoesIntoTheFieldAndNowhereElse) {
  FormRig rig;
  int hookCalls = 0;
  rig.form.setKeyHook([&](KeyCode&, std::uint8_t&, std::uint8_t&, std::uint16_t&) {
    ++hookCalls;
    return form_action::kNone;
  });
  rig.press(kEnd);
  // "g" and "y" are hot keys, Tab, Enter and Esc control keys: pasted, they are text or nothing.
  for (int c : std::initializer_list<int>{'g', '\t', 'y', '\r', 0x1B, 0x82}) rig.paste(c);
  rig.runUntilInputEnds();
  EXPECT_EQ(rig.name->text(), "Adagy\x82");
  EXPECT_EQ(rig.form.focusedId(), kNameId);
  EXPECT_EQ(rig.pick->selected(), 1);
  EXPECT_EQ(hookCalls, 1) << "only the typed End";

  // Digits pasted into the number field go by its own rule; a paste on the radio group is dropped.
  FormRig numbers;
  numbers.press(kTab);
  for (char c : {'a', '6', '7'}) numbers.paste(c);
  numbers.press(kTab);
  for (char c : {'b', ' '}) numbers.paste(c);
  numbers.runUntilInputEnds();
  EXPECT_EQ(numbers.number->text(), "67");
  EXPECT_EQ(numbers.pick->selected(), 1);
  EXPECT_EQ(numbers.form.focusedId(), kPickId);
}

// A paste is drawn once, after its last character: it must be on the screen before whatever comes next is acted on
// (a key the hook sees, a click) and when the program waits.
TEST(DialogForm, PastedTextIsOnTheScreenBeforeTheNextEvent) {
  const struct {
    const char* what;
    std::function<void(FormRig&)> after;
  } endings[] = {
      {"nothing after it", [](FormRig&) {}},
      {"a key after it", [](FormRig& t) { t.pressAt(kF1, 0); }},
      {"a click after it",
       [](FormRig& t) {
         t.vm.input.script(
             platform::MouseEvent{platform::MouseAction::press, platform::MouseButton::left, kLeft + 40, kTop + 12}, 0);
       }},
  };
  for (const auto& ending : endings) {
    FormRig rig;
    std::vector<bool> hookSawPaste;
    rig.form.setKeyHook([&](KeyCode&, std::uint8_t&, std::uint8_t&, std::uint16_t&) {
      hookSawPaste.push_back(test_support::frameShows(rig.frame(), "Adaxyz"));
      return form_action::kNone;
    });
    // Typed ahead: all of it waits in the key buffer together, as a paste does.
    rig.pressAt(kEnd, 0);
    for (char c : {'x', 'y', 'z'}) rig.vm.input.script(platform::KeyEvent{static_cast<std::uint8_t>(c), 0, true}, 0);
    ending.after(rig);
    rig.runUntilInputEnds();
    EXPECT_TRUE(test_support::frameShows(rig.lastShown(), "Adaxyz")) << ending.what;
    ASSERT_FALSE(hookSawPaste.empty()) << ending.what;
    EXPECT_FALSE(hookSawPaste.front()) << ending.what << ": the End before it";
    for (std::size_t i = 1; i < hookSawPaste.size(); ++i) EXPECT_TRUE(hookSawPaste[i]) << ending.what;
    EXPECT_EQ(hookSawPaste.size(), ending.what == std::string("nothing after it") ? 1u : 2u) << ending.what;
  }
}

// xterm's Alt where Esc cannot carry it (under tmux or GNU screen): the letter with its eighth bit set, which the
// terminal platform reads both ways. The field with the focus takes the character; anywhere else it is Alt.
TEST(DialogForm, ALetterWithTheEighthBitIsTypedInAFieldAndAltElsewhere) {
  const platform::KeyEvent altT{0x93, 0, false, 0x14};  // ô, or Alt-T
  const platform::KeyEvent altX{0, 0x2D, false, 0x2D};  // ø, which code page 437 lacks: Alt-X only
  for (const bool inField : {true, false}) {
    FormRig rig;
    std::vector<KeyCode> seen;
    rig.form.setKeyHook([&](KeyCode& key, std::uint8_t&, std::uint8_t&, std::uint16_t&) {
      seen.push_back(key);
      return form_action::kNone;
    });
    rig.press(kEnd);
    if (!inField) rig.press({kTab, kTab});  // to the radio group
    rig.vm.input.script(altT);
    rig.vm.input.script(altX);
    rig.runUntilInputEnds();
    const std::vector<KeyCode> expected =
        inField ? std::vector<KeyCode>{kEnd, 0x93, kAltX} : std::vector<KeyCode>{kEnd, kTab, kTab, kAltT, kAltX};
    EXPECT_EQ(seen, expected) << (inField ? "in the field" : "on the radio group");
    EXPECT_EQ(rig.name->text(), inField ? "Ada\x93" : "Ada");
  }
}

TEST(DialogForm, BoxesAndWindowsDropPastedKeys) {
  test_support::VirtualKit rig;
  MessageBox box(rig.kit);
  box.initMessageBox(kFrameSingle, " Note ");
  box.addLine("pasted keys close nothing");
  for (int c : std::initializer_list<int>{'\r', 'o', 0x1B})
    rig.vm.input.script(platform::KeyEvent{static_cast<std::uint8_t>(c), 0, true});
  EXPECT_THROW(box.showMessage(), InputExhausted);

  test_support::VirtualKit again;
  MessageBox closing(again.kit);
  closing.initMessageBox(kFrameSingle, " Note ");
  again.vm.input.script(platform::KeyEvent{'o', 0, true});
  again.press(kEnter);
  EXPECT_NO_THROW(closing.showMessage()) << "a typed key after the paste still closes it";
}

}  // namespace
}  // namespace quindle::ui
