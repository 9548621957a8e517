// The invisible control-keys item of a form: Tab next item, Shift-Tab previous item, F10 finished, Esc escaped.
#pragma once

#include "ui/form_item.h"

namespace quindle::ui {

class ControlKeys : public FormItem {
 public:
  bool focusable() const override { return false; }
  void draw(TextScreen&, const FormColours&, bool) const override {}
  bool claims(KeyCode key) const override;
  std::uint8_t pressHotKey(KeyCode key) override;
};

}  // namespace quindle::ui
