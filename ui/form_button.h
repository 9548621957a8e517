// A form's button: a label (its "~" letter, if any, is a hot key) that ends or steers the form with its code.
#pragma once

#include <string>

#include "ui/form_item.h"

namespace quindle::ui {

class FormButton : public FormItem {
 public:
  FormButton(int column, int row, std::string label, std::uint8_t code);

  std::uint8_t code() const { return code_; }

  void draw(TextScreen& screen, const FormColours& colours, bool focused) const override;
  bool claims(KeyCode key) const override;
  std::uint8_t pressHotKey(KeyCode) override { return code_; }
  std::uint8_t handleKey(KeyCode key) override;
  bool covers(int column, int row) const override;
  std::uint8_t click(int, int) override { return code_; }
  bool cancels() const override { return code_ == form_action::kEscaped; }

 private:
  int column_;
  int row_;
  std::string label_;
  std::uint8_t code_;
  KeyCode hotKey_;
};
}  // namespace quindle::ui
