/*
 * Edits one line of text inside a form. Typed keys and pasted characters both go through typeText
 * and so obey the same checks. Cursor changes go through moveCursor, which clamps the index and
 * then notifies the derived class. That class decides which characters fit and how text positions
 * map to cells.
 */
#include "ui/edit_field.h"

#include <algorithm>
#include <utility>

namespace quindle::ui {

namespace {

constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kDelete = 0x7F;  // a control character in typed text, never a glyph

}  // namespace

bool isTypeable(std::uint8_t character) { return character >= kFirstPrintable && character != kDelete; }

EditField::EditField(int column, int row, int cells, std::size_t maxLength)
    : column_(column), row_(row), cells_(std::max(1, cells)), maxLength_(maxLength) {}

void EditField::setText(std::string text) {
  if (text.size() > maxLength_) text.resize(maxLength_);
  text_ = std::move(text);
  moveCursor(0);
}

// With maxLength_ 3, "ab" allows index 2, just after the text, and "abc" also ends at 2, on its
// last character. The zero check keeps maxLength_ - 1 from wrapping round.
std::size_t EditField::lastCursor() const {
  if (maxLength_ == 0) return 0;
  return std::min(text_.size(), maxLength_ - 1);
}

void EditField::moveCursor(std::size_t index) {
  cursor_ = std::min(index, lastCursor());
  cursorMoved();
}

void EditField::draw(TextScreen& screen, const FormColours& colours, bool focused) const {
  const std::size_t textColour = focused ? 2 : 0;
  if (!label_.empty()) {
    // A label of 4 characters for a field at column 10 starts at 5 and ends at 8, leaving column 9
    // free.
    screen.writeText(column_ - 1 - static_cast<int>(label_.size()), row_, colours.group(1)[textColour], label_);
  }
  drawValue(screen, colours.group(5)[textColour]);
}

void EditField::focusArrives() {
  firstKeyPending_ = eraseOnFirstKey_;
  moveCursor(0);
}

void EditField::typeText(std::uint8_t character) {
  if (!isTypeable(character)) return;
  // The exchange clears the flag even when the character is refused, so a refused first key keeps
  // the old text for good. Position 0 is tested because the text would start afresh there.
  if (std::exchange(firstKeyPending_, false) && accepts(character, 0)) {
    text_.clear();
    moveCursor(0);
  }
  if (!accepts(character, cursor_)) return;
  // At the end of the text overwriting becomes appending, and only growth is checked against the
  // limit. With "abc" and maxLength_ 3, X at index 2 gives "abX" when overwriting and is dropped
  // when inserting.
  if (insert_ || cursor_ >= text_.size()) {
    if (text_.size() >= maxLength_) return;
    text_.insert(cursor_, 1, static_cast<char>(character));
  } else {
    text_[cursor_] = static_cast<char>(character);
  }
  moveCursor(cursor_ + 1);
}

std::uint8_t EditField::handleKey(KeyCode key) {
  // Codes above 255 must fail the range test first, since the cast would cut them down to an
  // unrelated character.
  if (key < 256 && isTypeable(static_cast<std::uint8_t>(key))) {
    typeText(static_cast<std::uint8_t>(key));
    return form_action::kNone;
  }
  firstKeyPending_ = false;
  switch (key) {
    case kLeft:
      if (cursor_ > 0) moveCursor(cursor_ - 1);
      break;
    case kRight: moveCursor(cursor_ + 1); break;
    case kHome: moveCursor(0); break;
    case kEnd: moveCursor(lastCursor()); break;
    case kDel:
      if (cursor_ < text_.size()) text_.erase(cursor_, 1);
      // The index stays the same, but the derived class must still hear that the text behind it
      // has changed.
      moveCursor(cursor_);
      break;
    case kBackspace:
      if (cursor_ > 0) {
        text_.erase(cursor_ - 1, 1);
        moveCursor(cursor_ - 1);
      }
      break;
    case kIns: insert_ = !insert_; break;
    case kEnter:
    case kDown: return form_action::kNextItem;
    case kUp: return form_action::kPreviousItem;
    default: break;
  }
  return form_action::kNone;
}

bool EditField::covers(int column, int row) const {
  return row == row_ && column >= column_ && column < column_ + cells_;
}

std::uint8_t EditField::click(int column, int /*row*/) {
  // Placing the cursor is editing: the old text stays.
  firstKeyPending_ = false;
  moveCursor(indexAt(column - column_));
  return form_action::kNone;
}

std::optional<CursorPlace> EditField::cursorPlace() const {
  return CursorPlace{column_ + cellOf(cursor_), row_,
                     insert_ ? platform::CursorShape::block : platform::CursorShape::underline};
}

}  // namespace quindle::ui
