// The cursor's motions and their lengths in bytes: what the renderer moves the cursor with, and what the bench's
// offline painter weighs its orders of painting by.
#pragma once

#include <algorithm>
#include <string>

namespace quindle::platform::terminal {

// The number of decimal digits of a screen position or count (0..9999).
constexpr int decimalDigits(int n) { return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4; }

// The length of CSI n and a final byte, n left out when it is 1 (the default of every sequence used here). Inline:
// the painter weighs many ways of moving for each one it takes.
constexpr int csiLength(int n) { return n == 1 ? 3 : 3 + decimalDigits(n); }
void appendCsi(std::string& out, int n, char final);

// CUP to a 1-based row and column, its parameters left out where they are 1.
constexpr int cursorPositionLength(int row, int column) {
  if (column == 1) return row == 1 ? 3 : 3 + decimalDigits(row);
  return 4 + decimalDigits(row) + decimalDigits(column);
}
void appendCursorPosition(std::string& out, int row, int column);

// The shortest way to move the cursor (a negative position is unknown): its length, and the bytes appended to out
// when it is given. Vertically LF, CUD, CUU or VPA; across BS, CUF, CUB, CR (and CUF) or CHA; or CUP for both.
// Never moves below the target row, so LF cannot scroll; BS only within the row, where it never wraps back.
int motion(int fromRow, int fromColumn, int toRow, int toColumn, std::string* out = nullptr);

// The length of motion() alone, inline: the painter weighs a motion to every run it might paint next.
// Down (negative: up) to toRow: LF, CUD, CUU or VPA.
constexpr int verticalMotionLength(int down, int toRow) {
  if (down == 0) return 0;
  const int relative = down > 0 ? std::min(down, csiLength(down)) : csiLength(-down);
  return std::min(relative, csiLength(toRow));
}
// Along the row to toColumn (fromColumn negative: unknown): BS, CUF, CUB, CR and CUF, or CHA.
constexpr int acrossMotionLength(int fromColumn, int toColumn) {
  int length = 1 + (toColumn > 1 ? csiLength(toColumn - 1) : 0);
  if (fromColumn >= 0) {
    const int right = toColumn - fromColumn;
    length = std::min(length, right == 0 ? 0 : right > 0 ? csiLength(right) : std::min(-right, csiLength(-right)));
  }
  return toColumn > 1 ? std::min(length, csiLength(toColumn)) : length;
}
constexpr int motionLength(int fromRow, int fromColumn, int toRow, int toColumn) {
  const int absolute = cursorPositionLength(toRow, toColumn);
  if (fromRow < 0) return absolute;
  return std::min(absolute, verticalMotionLength(toRow - fromRow, toRow) + acrossMotionLength(fromColumn, toColumn));
}

}  // namespace quindle::platform::terminal
