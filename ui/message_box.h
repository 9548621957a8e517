// MessageBox: a modal box of text lines with an OK button, centred on the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/window.h"

namespace quindle::ui {

class MessageBox {
 public:
  explicit MessageBox(Kit& kit);
  MessageBox(const MessageBox&) = delete;
  MessageBox& operator=(const MessageBox&) = delete;

  void initMessageBox(int frameStyle, std::string title);
  void addLine(std::string text);  // an empty text gives a blank line
  Window& boxWindow() { return window_; }
  // Shows the box, waits until the user closes it, pauses 100 ms and removes it.
  void showMessage();
  void disposeBox();

  // The frame the box will take on screen, from its title and lines.
  Area boxArea() const;

 protected:
  // The frame for this title and these lines, the interior at least minimumWidth columns wide.
  Area areaFor(int minimumWidth) const;
  // Draws the box's window at that frame with its title and lines.
  void drawBox(int minimumWidth);
  // After the closing key the box stays 100 ms, then goes and the screen beneath comes back.
  void removeAfterPause();

  Kit& kit_;
  Window window_;
  std::string title_;
  std::vector<std::string> lines_;
  int frameStyle_ = 1;
};

}  // namespace quindle::ui
