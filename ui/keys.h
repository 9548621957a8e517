// The kit's key codes: a character's code, or 256 + the scan code for a key without one; mouse and window codes.
#pragma once

#include <cstdint>

#include "platform/devices.h"

namespace quindle::ui {

using KeyCode = std::uint16_t;

inline constexpr KeyCode kNoKey = 0;
inline constexpr KeyCode kBackspace = 8;
inline constexpr KeyCode kTab = 9;
inline constexpr KeyCode kEnter = 13;
inline constexpr KeyCode kEsc = 27;
inline constexpr KeyCode kSpace = 32;
inline constexpr KeyCode kShiftTab = 271;
inline constexpr KeyCode kAltQ = 272;
inline constexpr KeyCode kAltT = 276;
inline constexpr KeyCode kAltO = 280;
inline constexpr KeyCode kAltX = 301;
inline constexpr KeyCode kF1 = 315;
inline constexpr KeyCode kF10 = 324;
inline constexpr KeyCode kHome = 327;
inline constexpr KeyCode kUp = 328;
inline constexpr KeyCode kPgUp = 329;
inline constexpr KeyCode kLeft = 331;
inline constexpr KeyCode kRight = 333;
inline constexpr KeyCode kEnd = 335;
inline constexpr KeyCode kDown = 336;
inline constexpr KeyCode kPgDn = 337;
inline constexpr KeyCode kIns = 338;
inline constexpr KeyCode kDel = 339;
inline constexpr KeyCode kCtrlF5 = 354;
inline constexpr KeyCode kLeftButton = 513;
inline constexpr KeyCode kRightButton = 514;
inline constexpr KeyCode kMiddleButton = 515;
inline constexpr KeyCode kLeftDoubleClick = 523;
inline constexpr KeyCode kWindowClosed = 600;
inline constexpr KeyCode kWindowMoved = 601;

KeyCode keyCodeOf(platform::KeyEvent key);
// The BIOS key for a kit code: a character (with its key's scan code) or an extended key.
platform::KeyEvent keyEventOf(KeyCode code);
// Alt + a letter or digit: 256 + that key's scan code (Alt-X is 301); 0 for other characters.
KeyCode altCode(char letterOrDigit);

// One event as the kit reads it: a key code, or a mouse event with its code (513, 514, 515, 523 for presses and
// double clicks; 0 for releases and drags) and its absolute screen cell.
struct KitEvent {
  KeyCode code = kNoKey;
  // A letter that came with its eighth bit set (xterm's Alt under tmux or GNU screen: Alt-Q as U+00F1) is read
  // as the Alt key in code, and here as the character it types: a text field with the focus takes this one.
  KeyCode typed = kNoKey;
  bool pasted = false;  // a key of pasted text: only a form's input field takes it, as typed
  bool mouse = false;
  platform::MouseAction action = platform::MouseAction::press;
  platform::MouseButton button = platform::MouseButton::left;
  int column = 0;
  int row = 0;
};

KitEvent kitEventOf(const platform::InputEvent& event);

// Whether a reader sees the keys of pasted text. Menus, boxes and windows drop them, so that a paste never
// chooses, confirms or cancels anything; a form takes them for its input fields.
enum class Pastes : std::uint8_t { ignore, take };

// Blocks for the next key or mouse event.
KitEvent readEvent(platform::Input& input, Pastes pastes = Pastes::ignore);

// Drops every key waiting in the console input, an extended key whole, and a key still arriving; never waits.
void flushKeyboard(platform::Input& input);

}  // namespace quindle::ui
