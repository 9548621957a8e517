// MessageBox: a modal box of text lines with an OK button, centred on the screen. A box is a form of its lines
// and buttons, run by the form's loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/form.h"
#include "ui/hot_label.h"

namespace quindle::ui {

class MessageBox {
 public:
  explicit MessageBox(Kit& kit);
  MessageBox(const MessageBox&) = delete;
  MessageBox& operator=(const MessageBox&) = delete;

  void initMessageBox(int frameStyle, std::string title);
  void addLine(std::string text);  // an empty text gives a blank line
  Window& boxWindow() { return form_.formWindow(); }
  // Shows the box, waits until the user closes it, pauses 100 ms and removes it.
  void showMessage();
  void disposeBox();

  // The frame the box will take on screen, from its title and lines.
  Area boxArea() const;

 protected:
  // A button of a box: its label and where it starts, in interior columns.
  struct BoxButton {
    HotLabel label;
    int column;
  };
  // The keys a box takes besides Enter, Esc, a left click and its buttons' hot keys: a prompt's Tab and
  // Shift-Tab move between its buttons and F10 accepts it. Any other key does nothing.
  enum class Keys : std::uint8_t { message, prompt };

  // The frame for this title and these lines, the interior at least minimumWidth columns wide.
  Area areaFor(int minimumWidth) const;
  // Shows the box at that frame with its lines and, on the row below them, its buttons, the focus on the first;
  // runs it until it is escaped (4), accepted (3) or a button is chosen (9 for the first, 10 for the next ...).
  // The box stays 100 ms after the closing key, then goes and the screen beneath comes back; none when the close
  // icon has removed it at once.
  std::optional<std::uint8_t> runBox(const Area& frame, const std::vector<BoxButton>& buttons, Keys keys);

  Kit& kit_;
  Form form_;
  std::string title_;
  std::vector<std::string> lines_;
  int frameStyle_ = 1;
};

}  // namespace quindle::ui
