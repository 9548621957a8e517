/*
 * Translates between the stored text, which has just the entered characters, and the cells of the
 * picture. entries_ holds the cell of each '#' and is shared by cellOf, indexAt and drawValue.
 */
#include "ui/picture_field.h"

#include <algorithm>
#include <utility>

namespace quindle::ui {

namespace {

constexpr char kEntry = '#';

std::vector<int> entryCells(const std::string& picture) {
  std::vector<int> cells;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    if (picture[i] == kEntry) cells.push_back(static_cast<int>(i));
  }
  return cells;
}

}  // namespace

// The base is built first, so it counts the entries in the parameter before that is moved from.
// entries_ reads picture_ and so must stay declared after it.
PictureField::PictureField(int column, int row, std::string picture)
    : EditField(column, row, static_cast<int>(picture.size()), entryCells(picture).size()),
      picture_(std::move(picture)),
      entries_(entryCells(picture_)) {}

bool PictureField::accepts(std::uint8_t character, std::size_t /*position*/) const {
  return (character >= '0' && character <= '9') || character == '-' || character == '.';
}

int PictureField::cellOf(std::size_t index) const {
  if (entries_.empty()) return 0;
  return entries_[std::min(index, entries_.size() - 1)];
}

std::size_t PictureField::indexAt(int cell) const {
  // For "##-##" the entries are cells 0, 1, 3 and 4: cell 2 gives index 2, just after the dash,
  // and cell 9 gives the last index, 3.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i] >= cell) return i;
  }
  return entries_.empty() ? 0 : entries_.size() - 1;
}

void PictureField::drawValue(TextScreen& screen, std::uint8_t attribute) const {
  std::string shown = picture_;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    shown[static_cast<std::size_t>(entries_[i])] = i < text_.size() ? text_[i] : ' ';
  }
  screen.writeText(column_, row_, attribute, shown);
}

}  // namespace quindle::ui
