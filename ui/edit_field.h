// The editing all input fields share: overwrite mode (Ins switches to inserting), the cursor keys, Home, End,
// Del and Backspace, the cursor in the field, and the label drawn left of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/form_item.h"

namespace quindle::ui {

class EditField : public FormItem {
 public:
  // A field of `cells` columns from column, row holding at most maxLength characters.
  EditField(int column, int row, int cells, std::size_t maxLength);

  // The label ends one column left of the field.
  void setLabel(std::string label) { label_ = std::move(label); }
  // The first key after the focus arrives, when it types a character, replaces the old text instead of editing it.
  void setEraseOnFirstKey(bool on) { eraseOnFirstKey_ = on; }

  const std::string& text() const { return text_; }
  // Cut to maxLength characters; the cursor goes to the start.
  void setText(std::string text);
  bool inserting() const { return insert_; }
  std::size_t cursorIndex() const { return cursor_; }

  void draw(TextScreen& screen, const FormColours& colours, bool focused) const override;
  std::uint8_t handleKey(KeyCode key) override;
  bool covers(int column, int row) const override;
  std::uint8_t click(int column, int row) override;
  bool takesText() const override { return true; }
  void typeText(std::uint8_t character) override;
  void focusArrives() override;
  std::optional<CursorPlace> cursorPlace() const override;

 protected:
  // Whether the character may be typed at that position of the text.
  virtual bool accepts(std::uint8_t character, std::size_t position) const = 0;
  // The field cell (0 = its first column) that shows the character at index.
  virtual int cellOf(std::size_t index) const = 0;
  // The index a click on a field cell puts the cursor at.
  virtual std::size_t indexAt(int cell) const = 0;
  virtual void drawValue(TextScreen& screen, std::uint8_t attribute) const = 0;
  // After every move of the cursor (a long text scrolls).
  virtual void cursorMoved() {}

  // The cursor stands at most after the last character, and never past the last cell it may fill.
  std::size_t lastCursor() const;

  int column_;
  int row_;
  int cells_;
  std::size_t maxLength_;
  std::string text_;
  std::size_t cursor_ = 0;

 private:
  void moveCursor(std::size_t index);

  std::string label_;
  bool insert_ = false;
  bool eraseOnFirstKey_ = false;
  bool firstKeyPending_ = false;
};

// Printable code page 437: what a user may type into a text.
bool isTypeable(std::uint8_t character);

}  // namespace quindle::ui
