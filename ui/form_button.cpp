#include "ui/form_button.h"

#include <utility>

#include "ui/button_label.h"
#include "ui/radio_group.h"

namespace quindle::ui {

FormButton::FormButton(int column, int row, std::string label, std::uint8_t code)
    : column_(column), row_(row), label_(std::move(label)), code_(code), hotKey_(hotKeyOf(label_)) {}

void FormButton::draw(TextScreen& screen, const FormColours& colours, bool focused) const {
  const std::array<std::uint8_t, 4>& c = colours.group(2);
  drawLabel(screen, column_, row_, label_, c[focused ? 2 : 0], c[focused ? 3 : 1]);
}

bool FormButton::claims(KeyCode key) const { return matchesHotKey(key, hotKey_); }

std::uint8_t FormButton::handleKey(KeyCode key) { return key == kEnter || key == kSpace ? code_ : form_action::kNone; }

bool FormButton::covers(int column, int row) const {
  return row == row_ && column >= column_ && column < column_ + labelWidth(label_);
}
}  // namespace quindle::ui
