// A form's button: a label (its "~" letter, if any, is a hot key) that ends or steers the form with its code.
#pragma once

#include <string_view>

#include "ui/form_item.h"
#include "ui/hot_label.h"

namespace quindle::ui {

class FormButton : public FormItem {
 public:
  FormButton(int column, int row, HotLabel label, std::uint8_t code);
  FormButton(int column, int row, std::string_view label, std::uint8_t code)
      : FormButton(column, row, HotLabel(label), code) {}

  std::uint8_t code() const { return code_; }

  void draw(TextScreen& screen, const FormColours& colours, bool focused) const override;
  bool claims(KeyCode key) const override { return label_.matches(key); }
  std::uint8_t pressHotKey(KeyCode) override { return code_; }
  std::uint8_t handleKey(KeyCode key) override;
  bool covers(int column, int row) const override;
  std::uint8_t click(int, int) override { return code_; }
  bool cancels() const override { return code_ == form_action::kEscaped; }

 private:
  int column_;
  int row_;
  HotLabel label_;
  std::uint8_t code_;
};
}  // namespace quindle::ui
