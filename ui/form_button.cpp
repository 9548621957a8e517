/*
 * Answers Enter, Space, a click or its hot key with one fixed code and leaves acting on it to the
 * form.
 */
#include "ui/form_button.h"

#include <utility>

namespace quindle::ui {

FormButton::FormButton(int column, int row, HotLabel label, std::uint8_t code)
    : column_(column), row_(row), label_(std::move(label)), code_(code) {}

void FormButton::draw(TextScreen& screen, const FormColours& colours, bool focused) const {
  const std::array<std::uint8_t, 4>& c = colours.group(2);
  // Entries 0 and 1 colour text and hot letter without the focus, 2 and 3 with it.
  label_.draw(screen, column_, row_, c[focused ? 2 : 0], c[focused ? 3 : 1]);
}

std::uint8_t FormButton::handleKey(KeyCode key) { return key == kEnter || key == kSpace ? code_ : form_action::kNone; }

bool FormButton::covers(int column, int row) const {
  return row == row_ && column >= column_ && column < column_ + label_.width();
}

}  // namespace quindle::ui
