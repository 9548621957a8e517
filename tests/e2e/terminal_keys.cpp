/*
 * Builds the byte sequences an xterm-style terminal sends for keys and mouse events, for tests to
 * type into a program. The mouse functions share one SGR formatter and differ in button code and
 * final letter; a click is a press followed by its release.
 */
#include "tests/e2e/terminal_keys.h"

#include <stdexcept>

namespace quindle::e2e::keys {

namespace {
constexpr int kDragFlag = 32;

std::string sgrMouse(int code, int column, int row, char final) {
  return "\x1b[<" + std::to_string(code) + ";" + std::to_string(column) + ";" + std::to_string(row) + final;
}
}  // namespace

std::string alt(char key) { return std::string("\x1b") + key; }

std::string functionKey(int number, int modifiers) {
  // The number xterm puts in CSI n ~ for F5..F12 (the gaps are historical).
  static constexpr int kTildeCodes[] = {15, 17, 18, 19, 20, 21, 23, 24};
  if (number < 1 || number > 12) throw std::invalid_argument("no such function key");
  // The parameter sent is one more than the modifier bits: 4 gives ";5".
  const std::string modifier = modifiers == kNoModifier ? "" : ";" + std::to_string(1 + modifiers);
  if (number <= 4) {
    // F1 to F4 end in P to S, so 3 gives 'R'; a modifier changes the prefix from ESC O to CSI 1.
    const char final = static_cast<char>('P' + number - 1);
    return modifiers == kNoModifier ? std::string("\x1bO") + final : "\x1b[1" + modifier + final;
  }
  // F5 takes index 0 and F12 index 7, the table's last.
  return "\x1b[" + std::to_string(kTildeCodes[number - 5]) + modifier + "~";
}

std::string mousePress(int column, int row, MouseButton button) {
  return sgrMouse(static_cast<int>(button), column, row, 'M');
}

std::string mouseRelease(int column, int row, MouseButton button) {
  return sgrMouse(static_cast<int>(button), column, row, 'm');
}

std::string mouseDrag(int column, int row, MouseButton button) {
  return sgrMouse(static_cast<int>(button) + kDragFlag, column, row, 'M');
}

std::string mouseClick(int column, int row, MouseButton button) {
  return mousePress(column, row, button) + mouseRelease(column, row, button);
}

}  // namespace quindle::e2e::keys
