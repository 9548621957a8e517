// The bytes an xterm-like terminal sends for keys and SGR mouse reports, for tests that type into a program.
#pragma once

#include <string>

namespace quindle::e2e::keys {

inline const std::string kEnter = "\r";
inline const std::string kEsc = "\x1b";
inline const std::string kTab = "\t";
inline const std::string kShiftTab = "\x1b[Z";
inline const std::string kBackspace = "\x7f";
inline const std::string kUp = "\x1b[A";
inline const std::string kDown = "\x1b[B";
inline const std::string kRight = "\x1b[C";
inline const std::string kLeft = "\x1b[D";
inline const std::string kHome = "\x1b[H";
inline const std::string kEnd = "\x1b[F";
inline const std::string kInsert = "\x1b[2~";
inline const std::string kDelete = "\x1b[3~";
inline const std::string kPageUp = "\x1b[5~";
inline const std::string kPageDown = "\x1b[6~";

// Alt plus a key, as xterm sends it with metaSendsEscape: ESC, then the key.
std::string alt(char key);
inline const std::string kAltX = "\x1bx";

enum Modifier : int { kNoModifier = 0, kShift = 1, kAlt = 2, kCtrl = 4 };
// F1..F12, with modifiers as xterm encodes them (F1-F4 as SS3 P-S unmodified, CSI 1;m P-S modified).
std::string functionKey(int number, int modifiers = kNoModifier);

enum class MouseButton : int { left = 0, middle = 1, right = 2 };
// SGR mouse reports (mode 1006) at a 1-based terminal cell.
std::string mousePress(int column, int row, MouseButton button = MouseButton::left);
std::string mouseRelease(int column, int row, MouseButton button = MouseButton::left);
// Motion with the button held, as mode 1002 reports it.
std::string mouseDrag(int column, int row, MouseButton button = MouseButton::left);
std::string mouseClick(int column, int row, MouseButton button = MouseButton::left);

}  // namespace quindle::e2e::keys
