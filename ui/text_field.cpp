/*
 * Shows a stretch of cells_ characters from the text and scrolls it to follow the cursor.
 */
#include "ui/text_field.h"

#include <algorithm>
#include <string>

namespace quindle::ui {

bool TextField::accepts(std::uint8_t character, std::size_t /*position*/) const { return isTypeable(character); }

void TextField::drawValue(TextScreen& screen, std::uint8_t attribute) const {
  std::string shown = text_.substr(std::min(offset_, text_.size()), static_cast<std::size_t>(cells_));
  shown.resize(static_cast<std::size_t>(cells_), ' ');
  screen.writeText(column_, row_, attribute, shown);
}

void TextField::cursorMoved() {
  const auto cells = static_cast<std::size_t>(cells_);
  if (cursor_ < offset_) offset_ = cursor_;
  // With 10 cells and offset 0, a cursor at 10 moves the offset to 1, into the last cell.
  if (cursor_ >= offset_ + cells) offset_ = cursor_ - cells + 1;
}

}  // namespace quindle::ui
