#include "platform/terminal/cursor_motion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace quindle::platform::terminal {
namespace {

// Where a terminal's cursor goes for the bytes a motion writes (CUP, VPA, CHA, CUU, CUD, CUF, CUB, CR, LF, BS), and
// whether a line feed took it below the row it ended on (at the bottom one could scroll) or BS back past the first
// column.
struct Landing {
  int row;
  int column;
  bool strayed = false;
  bool understood = true;
};

Landing follow(std::string_view bytes, int row, int column) {
  Landing at{row, column};
  int lowestFed = 0;  // the lowest row a line feed reached
  for (std::size_t i = 0; i < bytes.size();) {
    const char byte = bytes[i];
    if (byte == '\n') {
      lowestFed = std::max(lowestFed, ++at.row);
    } else if (byte == '\r') {
      at.column = 1;
    } else if (byte == '\b') {
      at.strayed = at.strayed || at.column == 1;
      --at.column;
    } else if (byte == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t j = i + 2;
      int parameters[2] = {0, 0};
      int count = 0;
      while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) {
        if (bytes[j] == ';') {
          ++count;
        } else if (count < 2) {
          parameters[count] = parameters[count] * 10 + (bytes[j] - '0');
        }
        ++j;
      }
      if (j == bytes.size()) return {0, 0, false, false};
      const int n = parameters[0] == 0 ? 1 : parameters[0];
      switch (bytes[j]) {
        case 'H': at = {n, parameters[1] == 0 ? 1 : parameters[1], at.strayed}; break;
        case 'd': at.row = n; break;
        case 'G': at.column = n; break;
        case 'A': at.row -= n; break;
        case 'B': at.row += n; break;
        case 'C': at.column += n; break;
        case 'D': at.column -= n; break;
        default: return {0, 0, false, false};
      }
      i = j + 1;
      continue;
    } else {
      return {0, 0, false, false};
    }
    ++i;
  }
  at.strayed = at.strayed || lowestFed > at.row;
  return at;
}

// The painter weighs ways of moving by the lengths motion() gives and writes the one it takes: for every pair of
// positions (from an unknown one too) the length is that of the bytes, and the bytes bring the cursor there.
TEST(CursorMotionTest, TheLengthIsThatOfTheBytesAndTheyLandOnTheTarget) {
  const int positions[] = {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 24, 25, 40, 79, 80, 81, 99, 100, 101, 150};
  const int fromRows[] = {-1, 1, 2, 3, 4, 5, 9, 10, 11, 13, 25, 26, 99, 100, 101};
  for (const int fromRow : fromRows) {
    for (const int fromColumn : positions) {
      for (const int toRow : positions) {
        for (const int toColumn : positions) {
          for (const bool columnKnown : {true, false}) {
            const int from = columnKnown ? fromColumn : -1;
            std::string bytes;
            const int length = motion(fromRow, from, toRow, toColumn, &bytes);
            const std::string where = std::to_string(fromRow) + "," + std::to_string(from) + " to " +
                                      std::to_string(toRow) + "," + std::to_string(toColumn);
            ASSERT_EQ(length, static_cast<int>(bytes.size())) << where;
            ASSERT_EQ(length, motion(fromRow, from, toRow, toColumn)) << where;
            ASSERT_EQ(length, motionLength(fromRow, from, toRow, toColumn)) << where;
            // The painter skips weighing motions by this floor: a byte at least for a row or a column to change.
            ASSERT_GE(length, (toRow != fromRow) + (toColumn != from)) << where;
            // From an unknown row the start is never read: any will do for following the bytes.
            const Landing at = follow(bytes, fromRow < 0 ? 50 : fromRow, from < 0 ? 50 : from);
            ASSERT_TRUE(at.understood) << where;
            ASSERT_EQ(at.row, toRow) << where;
            ASSERT_EQ(at.column, toColumn) << where;
            ASSERT_FALSE(at.strayed) << where;
          }
        }
      }
    }
  }
}

TEST(CursorMotionTest, SequenceLengthsAreThoseOfTheSequences) {
  for (int n = 1; n <= 9999; ++n) {
    std::string csi;
    appendCsi(csi, n, 'X');
    ASSERT_EQ(csiLength(n), static_cast<int>(csi.size())) << n;
  }
  for (int row = 1; row <= 120; ++row) {
    for (int column = 1; column <= 1200; ++column) {
      std::string cup;
      appendCursorPosition(cup, row, column);
      ASSERT_EQ(cursorPositionLength(row, column), static_cast<int>(cup.size())) << row << "," << column;
    }
  }
}

}  // namespace
}  // namespace quindle::platform::terminal
