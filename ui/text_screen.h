// A text screen (the visible one or an off-screen buffer) and the screen writer that draws on it.
// Writer positions are 1-based and relative to the writer's area, and everything is cut at its edges.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/cell.h"

namespace quindle::ui {

using platform::Cell;

// A rectangle in absolute screen positions, edges included.
struct Area {
  int left = 1;
  int top = 1;
  int right = platform::kScreenColumns;
  int bottom = platform::kScreenRows;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
  friend bool operator==(const Area&, const Area&) = default;
};

// Frame styles: 0 blanks, 1 single line, 2 double line.
inline constexpr int kFrameBlank = 0;
inline constexpr int kFrameSingle = 1;
inline constexpr int kFrameDouble = 2;

class TextScreen {
 public:
  // The visible screen, written straight into the display's frame.
  explicit TextScreen(platform::Frame& visible);
  // createOffscreen: a buffer of width x height blank cells in the attribute, cursor at 1,1 (underline).
  TextScreen(int width, int height, std::uint8_t attribute);
  TextScreen(const TextScreen&) = delete;
  TextScreen& operator=(const TextScreen&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }

  // Absolute cell access, no area; positions must be on the screen.
  Cell& cell(int column, int row) { return cells_[index(column, row)]; }
  const Cell& cell(int column, int row) const { return cells_[index(column, row)]; }
  bool onScreen(int column, int row) const { return column >= 1 && column <= width_ && row >= 1 && row <= height_; }

  // The writer's area: where relative positions start and where writing is cut.
  const Area& area() const { return area_; }
  void setArea(const Area& area);
  void resetArea() { area_ = {1, 1, width_, height_}; }

  // Attribute 0 keeps the attributes on screen.
  void writeText(int column, int row, std::uint8_t attribute, std::string_view text);
  void writeChars(int column, int row, std::string_view text);
  // count times the character, as writeText would write them.
  void writeRepeated(int column, int row, std::uint8_t attribute, std::uint8_t character, int count);
  // Starts a text of length n at left + (right - left + 1 - n) div 2, or at left when it does not fit.
  void writeCentred(int leftColumn, int rightColumn, int row, std::uint8_t attribute, std::string_view text);
  void writeDown(int column, int row, std::uint8_t attribute, std::string_view text);
  void fillScreen(std::uint8_t attribute, std::uint8_t character);
  void drawFrame(int left, int top, int right, int bottom, std::uint8_t attribute, int frameStyle);
  // A frame with its interior blanked in the attribute.
  void drawPanel(int left, int top, int right, int bottom, std::uint8_t attribute, int frameStyle);

  void hideCursor() { cursor().visible = false; }
  void showCursor() { cursor().visible = true; }  // the underline cursor
  void moveCursor(int column, int row);           // relative to the area
  platform::Cursor& cursor() { return *cursor_; }
  const platform::Cursor& cursor() const { return *cursor_; }

  // Replaces the visible screen, cells and cursor, with this buffer in one step.
  void copyToDisplay(TextScreen& visible) const;
  // Frees an off-screen buffer's cells; the object stays and is empty.
  void disposeScreen();

  // Saves and restores a rectangle of absolute cells (for windows); cut at the screen's edges.
  std::vector<Cell> save(const Area& rect) const;
  void restore(const Area& rect, const std::vector<Cell>& cells);

 private:
  std::size_t index(int column, int row) const { return static_cast<std::size_t>((row - 1) * width_ + (column - 1)); }
  // Puts one cell at an area-relative position when it lies inside the area.
  void put(int column, int row, std::uint8_t character, std::uint8_t attribute, bool keepAttribute);

  std::vector<Cell> own_;
  Cell* cells_;
  int width_;
  int height_;
  platform::Cursor ownCursor_;
  platform::Cursor* cursor_;
  Area area_;
};

}  // namespace quindle::ui
