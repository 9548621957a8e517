// A picture field: each '#' of the picture is an entry position for one digit (a minus sign and a decimal point
// pass too); the other characters of the picture are shown, never stored, and the cursor skips them.
#pragma once

#include <string>
#include <vector>

#include "ui/edit_field.h"

namespace quindle::ui {

class PictureField : public EditField {
 public:
  PictureField(int column, int row, std::string picture);

  const std::string& picture() const { return picture_; }

 protected:
  bool accepts(std::uint8_t character, std::size_t position) const override;
  int cellOf(std::size_t index) const override;
  std::size_t indexAt(int cell) const override;
  void drawValue(TextScreen& screen, std::uint8_t attribute) const override;

 private:
  std::string picture_;
  std::vector<int> entries_;  // the picture's cells that take a character, in order
};

}  // namespace quindle::ui
