// One character cell of the 80x25 text screen, and a whole frame of them with its cursor.
#pragma once

#include <array>
#include <cstdint>

namespace quindle::platform {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCells = kScreenColumns * kScreenRows;

// A code page 437 byte and a PC text attribute (high nibble background, low nibble foreground).
struct Cell {
  std::uint8_t character = 0x20;
  std::uint8_t attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};
static_assert(sizeof(Cell) == 2, "a cell is two bytes, as in PC video memory");

// The kit's underline cursor, or the block a field shows while it inserts.
enum class CursorShape : std::uint8_t { underline, block };

struct Cursor {
  int column = 1;  // 1-based
  int row = 1;
  bool visible = true;
  CursorShape shape = CursorShape::underline;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

// The visible screen as the display shows it. Positions are 1-based.
struct Frame {
  std::array<Cell, kScreenCells> cells{};
  Cursor cursor;

  Cell& at(int column, int row) { return cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)]; }
  const Cell& at(int column, int row) const {
    return cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
  }
  friend bool operator==(const Frame&, const Frame&) = default;
};

}  // namespace quindle::platform
