/*
 * Checks how platform input events turn into the kit's integer key codes, and how the keyboard is
 * emptied. One table tests the key codes in both directions, another the mouse events in one. The
 * flush tests script keys on a virtual machine with its own clock, flush, and then read what is
 * left, so that a lost key and a hidden wait both show.
 */
#include "ui/keys.h"

#include <gtest/gtest.h>

#include "platform/virtual/virtual_machine.h"

namespace quindle::ui {
namespace {

using platform::virtual_machine::InputExhausted;
using platform::virtual_machine::VirtualMachine;

TEST(KeyCodes, KeysWithoutACharacterCountFrom256) {
  struct Case {
    platform::KeyEvent key;
    KeyCode code;
  } cases[] = {
      {{'x', 0x2D}, 'x'},     {{13, 0x1C}, kEnter}, {{27, 0x01}, kEsc}, {{9, 0x0F}, kTab},
      {{0, 0x0F}, kShiftTab}, {{0, 0x14}, kAltT},   {{0, 0x2D}, kAltX}, {{0, 0x44}, kF10},
      {{0, 0x48}, kUp},       {{0, 0x62}, kCtrlF5}, {{0, 0x3B}, kF1},   {{0, 0x4F}, kEnd},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyCodeOf(c.key), c.code);
    // The same row is read backwards. For {0, 0x48} the code 256 + 0x48 = 328 holds the scan code
    // itself, but for 'x' the scan code 0x2D has to be found from the character alone.
    EXPECT_EQ(keyEventOf(c.code), c.key) << c.code;
  }
  EXPECT_EQ(altCode('x'), kAltX);
  EXPECT_EQ(altCode('Q'), kAltQ);
  EXPECT_EQ(altCode('o'), kAltO);
  EXPECT_EQ(altCode('t'), kAltT);
  EXPECT_EQ(altCode('1'), 256 + 0x78);
  // A character without an Alt key gives kNoKey. Where char is signed this one is negative, so the
  // row also covers an argument below zero.
  EXPECT_EQ(altCode('\xF0'), kNoKey);
}

TEST(KeyCodes, MouseEventsBecomeButtonCodes) {
  using platform::MouseAction;
  using platform::MouseButton;
  struct Case {
    MouseAction action;
    MouseButton button;
    KeyCode code;
  } cases[] = {
      {MouseAction::press, MouseButton::left, kLeftButton},
      {MouseAction::press, MouseButton::right, kRightButton},
      {MouseAction::press, MouseButton::middle, kMiddleButton},
      {MouseAction::doubleClick, MouseButton::left, kLeftDoubleClick},
      {MouseAction::release, MouseButton::left, kNoKey},
      {MouseAction::drag, MouseButton::left, kNoKey},
  };
  for (const Case& c : cases) {
    platform::InputEvent event;
    event.kind = platform::InputEvent::Kind::mouse;
    // Column and row differ so that swapping them would fail. Events without a code, such as a
    // release, must still carry their position.
    event.mouse = {c.action, c.button, 7, 9};
    const KitEvent e = kitEventOf(event);
    EXPECT_EQ(e.code, c.code);
    EXPECT_TRUE(e.mouse);
    EXPECT_EQ(e.column, 7);
    EXPECT_EQ(e.row, 9);
  }
}

TEST(FlushKeyboard, DropsEveryWaitingKeyAndNeverWaits) {
  VirtualMachine vm;
  platform::Input& input = vm.machine().input;
  vm.input.script(platform::KeyEvent{'a', 0x1E}, 0);
  vm.input.script(platform::KeyEvent{0, 0x48}, 0);  // Up: two characters for DOS
  vm.input.script(platform::KeyEvent{13, 0x1C}, 0);
  vm.input.script(platform::KeyEvent{'z', 0x2C}, 50);  // typed later: still to come
  vm.input.script(platform::KeyEvent{'q', 0x10});      // a reply: arrives only when the program blocks
  flushKeyboard(input);
  EXPECT_FALSE(input.keyWaiting());
  EXPECT_EQ(vm.now(), 0U) << "the flush waited";
  // The reply comes before 'z', although it was scripted last: the blocked read gets it at 0 ms,
  // and only the next read has to wait until 50.
  EXPECT_EQ(input.readChar(), 'q');
  EXPECT_EQ(input.readChar(), 'z');
  EXPECT_EQ(vm.now(), 50U);
}

TEST(FlushKeyboard, TakesTheRestOfAHalfReadExtendedKey) {
  VirtualMachine vm;
  platform::Input& input = vm.machine().input;
  vm.input.script(platform::KeyEvent{0, 0x3B}, 0);
  // An extended key takes two reads, first 0 and then its scan code. Left behind, 0x3B would be
  // read as a semicolon.
  EXPECT_EQ(input.readChar(), 0);
  EXPECT_TRUE(input.keyWaiting()) << "the scan code still waits";
  flushKeyboard(input);
  EXPECT_FALSE(input.keyWaiting());
  EXPECT_THROW(input.readChar(), InputExhausted);
}

TEST(FlushKeyboard, EmptiesWhatWaitsBehindTheBuffer) {
  // Forty keys typed at once: fifteen fit the buffer, the rest wait behind it, and the flush takes them all.
  VirtualMachine vm;
  platform::Input& input = vm.machine().input;
  for (int i = 0; i < 40; ++i) vm.input.script(platform::KeyEvent{'a', 0x1E}, 0);
  // A flush that waited for more input would swallow this key or move the clock to 10.
  vm.input.script(platform::KeyEvent{'z', 0x2C}, 10);
  flushKeyboard(input);
  EXPECT_FALSE(input.keyWaiting());
  EXPECT_EQ(vm.now(), 0U);
  EXPECT_EQ(input.readChar(), 'z');
}

TEST(FlushKeyboard, ReturnsAtOnceWithNothingWaiting) {
  VirtualMachine vm;
  flushKeyboard(vm.machine().input);
  EXPECT_EQ(vm.now(), 0U);
  EXPECT_EQ(vm.input.pending(), 0U);
}

}  // namespace
}  // namespace quindle::ui
