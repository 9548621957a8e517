// PromptBox: a MessageBox with two or three buttons that returns the chosen button's code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/message_box.h"

namespace quindle::ui {

class PromptBox : private MessageBox {
 public:
  explicit PromptBox(Kit& kit);

  // Starts with "  ~O~K  " (code 3) and " ~C~ancel " (code 4).
  void initPromptBox(int frameStyle, std::string title);
  using MessageBox::addLine;
  // Redefines button 1, 2 or 3 (a third makes three buttons). hotKey 0: none.
  void setButton(int index, std::string label, KeyCode hotKey, std::uint8_t code);
  using MessageBox::boxWindow;
  // Tab/Shift-Tab move the focus, Enter or a click chooses, hot keys choose, Esc 4, F10 3, close icon 4.
  std::uint8_t showPrompt();
  using MessageBox::disposeBox;

  Area boxArea() const;
  // Where button i (0-based) starts, in interior columns, for a frame this wide.
  int buttonColumn(std::size_t index, int frameWidth) const;
  std::size_t buttons() const { return buttons_.size(); }

 private:
  struct Button {
    HotLabel label;
    std::uint8_t code;
  };

  // The interior must hold every label with one column around each.
  int minimumWidth() const;

  std::vector<Button> buttons_;
};

}  // namespace quindle::ui
