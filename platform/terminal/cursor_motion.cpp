/*
 * Writes the cursor sequences and picks the cheapest motion between two positions. motion()
 * chooses the vertical and the across part separately by byte count, then weighs their sum against
 * one absolute position. Nothing is written until that choice is made, so the length returned is
 * the same with or without out. The inline lengths in the header must match these bytes exactly,
 * and motionLength() must follow the same choices.
 */
#include "platform/terminal/cursor_motion.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace quindle::platform::terminal {

namespace {

void appendNumber(std::string& out, int n) {
  std::array<char, 12> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr;
  out.append(digits.data(), end);
}

}  // namespace

void appendCsi(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) appendNumber(out, n);
  out += final;
}

void appendCursorPosition(std::string& out, int row, int column) {
  out += "\x1b[";
  // Row 1 is still written when a column follows, as cursorPositionLength() counts it: row 1,
  // column 5 takes six bytes.
  if (row != 1 || column != 1) appendNumber(out, row);
  if (column != 1) {
    out += ';';
    appendNumber(out, column);
  }
  out += 'H';
}

int motion(int fromRow, int fromColumn, int toRow, int toColumn, std::string* out) {
  const int absolute = cursorPositionLength(toRow, toColumn);
  if (fromRow < 0) {
    if (out) appendCursorPosition(*out, toRow, toColumn);
    return absolute;
  }
  enum class Vertical { none, lineFeeds, down, up, row } vertical = Vertical::none;
  enum class Across { none, back, right, left, carriageReturn, column } across = Across::carriageReturn;
  const int down = toRow - fromRow;
  int verticalLength = 0;
  if (down > 0) {
    // Three line feeds beat the four bytes of CSI 3 B; from 4 down the sequence is no longer than
    // the feeds.
    vertical = down <= 3 ? Vertical::lineFeeds : Vertical::down;
    verticalLength = std::min(down, csiLength(down));
  } else if (down < 0) {
    vertical = Vertical::up;
    verticalLength = csiLength(-down);
  }
  if (down != 0 && csiLength(toRow) < verticalLength) {
    vertical = Vertical::row;
    verticalLength = csiLength(toRow);
  }
  // CR needs no known column, so it is the fallback when fromColumn is negative.
  int acrossLength = 1 + (toColumn > 1 ? csiLength(toColumn - 1) : 0);
  if (fromColumn >= 0) {
    const int right = toColumn - fromColumn;
    const int relative = right == 0 ? 0 : right > 0 ? csiLength(right) : std::min(-right, csiLength(-right));
    if (relative < acrossLength) {
      across = right == 0                   ? Across::none
               : right > 0                  ? Across::right
               : -right < csiLength(-right) ? Across::back
                                            : Across::left;
      acrossLength = relative;
    }
  }
  if (toColumn > 1 && csiLength(toColumn) < acrossLength) {
    across = Across::column;
    acrossLength = csiLength(toColumn);
  }
  // A tie goes to the absolute position, which does not depend on where the cursor was.
  if (absolute <= verticalLength + acrossLength) {
    if (out) appendCursorPosition(*out, toRow, toColumn);
    return absolute;
  }
  if (out) {
    // The across part was measured from fromColumn, so the vertical move, line feeds included,
    // must leave the column unchanged.
    switch (vertical) {
      case Vertical::none: break;
      case Vertical::lineFeeds: out->append(static_cast<std::size_t>(down), '\n'); break;
      case Vertical::down: appendCsi(*out, down, 'B'); break;
      case Vertical::up: appendCsi(*out, -down, 'A'); break;
      case Vertical::row: appendCsi(*out, toRow, 'd'); break;
    }
    switch (across) {
      case Across::none: break;
      case Across::back: out->append(static_cast<std::size_t>(fromColumn - toColumn), '\b'); break;
      case Across::right: appendCsi(*out, toColumn - fromColumn, 'C'); break;
      case Across::left: appendCsi(*out, fromColumn - toColumn, 'D'); break;
      case Across::carriageReturn:
        *out += '\r';
        if (toColumn > 1) appendCsi(*out, toColumn - 1, 'C');
        break;
      case Across::column: appendCsi(*out, toColumn, 'G'); break;
    }
  }
  return verticalLength + acrossLength;
}

}  // namespace quindle::platform::terminal
