// The cursor's motions and their lengths in bytes: what the renderer moves the cursor with, and what the bench's
// offline painter weighs its orders of painting by.
#pragma once

#include <string>

namespace quindle::platform::terminal {

// The length of CSI n and a final byte, n left out when it is 1 (the default of every sequence used here).
int csiLength(int n);
void appendCsi(std::string& out, int n, char final);

// CUP to a 1-based row and column, its parameters left out where they are 1.
int cursorPositionLength(int row, int column);
void appendCursorPosition(std::string& out, int row, int column);

// The shortest way to move the cursor (a negative position is unknown): its length, and the bytes appended to out
// when it is given. Vertically LF, CUD, CUU or VPA; across BS, CUF, CUB, CR (and CUF) or CHA; or CUP for both.
// Never moves below the target row, so LF cannot scroll; BS only within the row, where it never wraps back.
int motion(int fromRow, int fromColumn, int toRow, int toColumn, std::string* out = nullptr);

}  // namespace quindle::platform::terminal
