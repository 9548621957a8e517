// A text field: any printable code page 437 character, scrolled sideways when the text is longer than the field.
#pragma once

#include <algorithm>

#include "ui/edit_field.h"

namespace quindle::ui {

class TextField : public EditField {
 public:
  TextField(int column, int row, int cells, std::size_t maxLength) : EditField(column, row, cells, maxLength) {}

 protected:
  bool accepts(std::uint8_t character, std::size_t position) const override;
  int cellOf(std::size_t index) const override { return static_cast<int>(index - offset_); }
  std::size_t indexAt(int cell) const override { return offset_ + static_cast<std::size_t>(std::max(0, cell)); }
  void drawValue(TextScreen& screen, std::uint8_t attribute) const override;
  void cursorMoved() override;

 private:
  std::size_t offset_ = 0;  // the first character shown
};

}  // namespace quindle::ui
