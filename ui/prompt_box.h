// PromptBox: a MessageBox with two or three buttons that returns the chosen button's code.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/message_box.h"

namespace quindle::ui {

class PromptBox {
 public:
  explicit PromptBox(Kit& kit);

  // Starts with "  ~O~K  " (code 3) and " ~C~ancel " (code 4).
  void initPromptBox(int frameStyle, std::string title);
  void addLine(std::string text);
  // Redefines button 1, 2 or 3 (a third makes three buttons). hotKey 0: none.
  void setButton(int index, std::string label, KeyCode hotKey, std::uint8_t code);
  Window& boxWindow();
  // Tab/Shift-Tab move the focus, Enter or a click chooses, hot keys choose, Esc 4, F10 3, close icon 4.
  std::uint8_t showPrompt();
  void disposeBox();

  Area boxArea() const;
};

}  // namespace quindle::ui
