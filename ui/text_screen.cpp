/*
 * Draws text, frames and fills into a grid of character cells, either the display's own or an
 * off-screen buffer. The writing methods take positions relative to the current area and end in
 * put() or writeText(), which cut at its edges and turn them into absolute cells. cell(), save(),
 * restore() and copyToDisplay() work in absolute positions and ignore the area. An off-screen
 * picture is drawn first and then shown with copyToDisplay().
 */
#include "ui/text_screen.h"

#include <algorithm>
#include <new>

#include "ui/kit_error.h"

namespace quindle::ui {

namespace {

struct FrameGlyphs {
  std::uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

// Indexed by frame style, so the rows must stay in the order blank, single, double.
constexpr FrameGlyphs kFrameGlyphs[] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},
};

}  // namespace

// No cells are owned here: cells_ and cursor_ point into the frame, which must outlive this
// object.
TextScreen::TextScreen(platform::Frame& visible)
    : cells_(visible.cells.data()),
      width_(platform::kScreenColumns),
      height_(platform::kScreenRows),
      cursor_(&visible.cursor),
      area_{1, 1, width_, height_} {}

// The try block around the initialisers catches a failed allocation of own_, which a try inside
// the body could not.
TextScreen::TextScreen(int width, int height, std::uint8_t attribute) try
    : own_(static_cast<std::size_t>(std::max(0, width) * std::max(0, height)), Cell{0x20, attribute}),
      cells_(own_.data()),
      width_(std::max(0, width)),
      height_(std::max(0, height)),
      ownCursor_{1, 1, true},
      cursor_(&ownCursor_),
      area_{1, 1, width_, height_} {
} catch (const std::bad_alloc&) {
  throw KitError(kScreenShortage);
}

void TextScreen::setArea(const Area& area) {
  // An area wholly off the screen ends up with a width or height below 1, so nothing is written:
  // on 80 columns, 90 to 95 becomes 90 to 80.
  area_ = {std::max(1, area.left), std::max(1, area.top), std::min(width_, area.right), std::min(height_, area.bottom)};
}

void TextScreen::put(int column, int row, std::uint8_t character, std::uint8_t attribute, bool keepAttribute) {
  if (column < 1 || row < 1 || column > area_.width() || row > area_.height()) return;
  Cell& c = cell(area_.left + column - 1, area_.top + row - 1);
  c.character = character;
  if (!keepAttribute) c.attribute = attribute;
}

void TextScreen::writeText(int column, int row, std::uint8_t attribute, std::string_view text) {
  // Cut at the area's edges once, then written cell by cell: a text is most of what the kit draws.
  if (row < 1 || row > area_.height() || text.empty()) return;
  // A text starting left of the area loses its head: "ABCD" at column -1 gives from 1 and to 2,
  // and writes C and D. The long long arithmetic keeps column plus length from overflowing.
  const long long from = std::max<long long>(1, column);
  const long long to = std::min<long long>(area_.width(), column + static_cast<long long>(text.size()) - 1);
  if (from > to) return;
  Cell* out = &cell(area_.left + static_cast<int>(from) - 1, area_.top + row - 1);
  for (long long c = from; c <= to; ++c, ++out) {
    out->character = static_cast<std::uint8_t>(text[static_cast<std::size_t>(c - column)]);
    if (attribute != 0) out->attribute = attribute;
  }
}

void TextScreen::writeRepeated(int column, int row, std::uint8_t attribute, std::uint8_t character, int count) {
  if (row < 1 || row > area_.height() || count <= 0) return;
  const int from = std::max(1, column);
  const int to = static_cast<int>(std::min<long long>(area_.width(), static_cast<long long>(column) + count - 1));
  for (int c = from; c <= to; ++c) put(c, row, character, attribute, attribute == 0);
}

void TextScreen::writeChars(int column, int row, std::string_view text) { writeText(column, row, 0, text); }

void TextScreen::writeCentred(int leftColumn, int rightColumn, int row, std::uint8_t attribute, std::string_view text) {
  const int span = rightColumn - leftColumn + 1;
  const int length = static_cast<int>(text.size());
  // An odd blank goes to the right: 5 characters in columns 1 to 10 start at 1 + 5 / 2 = 3.
  const int start = length >= span ? leftColumn : leftColumn + (span - length) / 2;
  writeText(start, row, attribute, text);
}

void TextScreen::writeDown(int column, int row, std::uint8_t attribute, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    put(column, row + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), attribute, attribute == 0);
  }
}

// Fills the current area only, which lets a window clear its interior without touching its frame.
void TextScreen::fillScreen(std::uint8_t attribute, std::uint8_t character) {
  for (int r = 1; r <= area_.height(); ++r) {
    for (int c = 1; c <= area_.width(); ++c) put(c, r, character, attribute, false);
  }
}

void TextScreen::drawFrame(int left, int top, int right, int bottom, std::uint8_t attribute, int frameStyle) {
  const FrameGlyphs& g = kFrameGlyphs[std::clamp(frameStyle, 0, 2)];
  for (int c = left + 1; c < right; ++c) {
    put(c, top, g.horizontal, attribute, false);
    put(c, bottom, g.horizontal, attribute, false);
  }
  for (int r = top + 1; r < bottom; ++r) {
    put(left, r, g.vertical, attribute, false);
    put(right, r, g.vertical, attribute, false);
  }
  put(left, top, g.topLeft, attribute, false);
  put(right, top, g.topRight, attribute, false);
  put(left, bottom, g.bottomLeft, attribute, false);
  put(right, bottom, g.bottomRight, attribute, false);
  if (frameStyle == kFrameBlank && top == bottom) {
    for (int c = left; c <= right; ++c) put(c, top, 0x20, attribute, false);
  }
}

void TextScreen::drawPanel(int left, int top, int right, int bottom, std::uint8_t attribute, int frameStyle) {
  for (int r = top + 1; r < bottom; ++r) {
    for (int c = left + 1; c < right; ++c) put(c, r, 0x20, attribute, false);
  }
  drawFrame(left, top, right, bottom, attribute, frameStyle);
}

void TextScreen::moveCursor(int column, int row) {
  cursor().column = area_.left + column - 1;
  cursor().row = area_.top + row - 1;
}

void TextScreen::copyToDisplay(TextScreen& visible) const {
  // cell() has no bounds check, so the loops stay within the smaller of the two sizes.
  const int w = std::min(width_, visible.width_);
  const int h = std::min(height_, visible.height_);
  for (int r = 1; r <= h; ++r) {
    for (int c = 1; c <= w; ++c) visible.cell(c, r) = cell(c, r);
  }
  visible.cursor() = cursor();
}

void TextScreen::disposeScreen() {
  own_.clear();
  own_.shrink_to_fit();
  // Taken again after the shrink, which may move or free the storage; the zero sizes below then
  // make onScreen() false and the writers draw nothing.
  cells_ = own_.data();
  width_ = 0;
  height_ = 0;
  area_ = {1, 1, 0, 0};
}

std::vector<Cell> TextScreen::save(const Area& rect) const {
  std::vector<Cell> saved;
  saved.reserve(static_cast<std::size_t>(std::max(0, rect.width()) * std::max(0, rect.height())));
  for (int r = rect.top; r <= rect.bottom; ++r) {
    // Off-screen cells get a placeholder, so that restore() can match cells by counting through
    // the same rectangle row by row.
    for (int c = rect.left; c <= rect.right; ++c) saved.push_back(onScreen(c, r) ? cell(c, r) : Cell{});
  }
  return saved;
}

void TextScreen::restore(const Area& rect, const std::vector<Cell>& cells) {
  std::size_t i = 0;
  for (int r = rect.top; r <= rect.bottom; ++r) {
    for (int c = rect.left; c <= rect.right; ++c, ++i) {
      if (i < cells.size() && onScreen(c, r)) cell(c, r) = cells[i];
    }
  }
}

}  // namespace quindle::ui
