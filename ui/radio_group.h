// A radio group: a title, a box (a double line while the group has the focus) and one choice per row, each
// with an optional hot key ("~M~athematical") that selects it from anywhere in the form.
#pragma once

#include <string>
#include <vector>

#include "ui/form_item.h"
#include "ui/hot_label.h"

namespace quindle::ui {

class RadioGroup : public FormItem {
 public:
  // The title on the top row, left..right; the box from the row below it to bottom; choices inside the box.
  RadioGroup(int left, int top, int right, int bottom, std::string title);

  void addChoice(std::string_view label);
  // Choices count from 1; any other number is ignored.
  void select(int choice);
  // 0 while none is selected.
  int selected() const { return selected_; }
  int highlighted() const { return highlight_ + 1; }

  void draw(TextScreen& screen, const FormColours& colours, bool focused) const override;
  bool claims(KeyCode key) const override;
  std::uint8_t pressHotKey(KeyCode key) override;
  std::uint8_t handleKey(KeyCode key) override;
  bool covers(int column, int row) const override;
  std::uint8_t click(int column, int row) override;
  void focusArrives() override;

 private:
  int choiceRow(std::size_t index) const { return top_ + 2 + static_cast<int>(index); }

  int left_;
  int top_;
  int right_;
  int bottom_;
  std::string title_;
  std::vector<HotLabel> choices_;
  int selected_ = 0;
  int highlight_ = 0;  // 0-based, shown while the group has the focus
};

}  // namespace quindle::ui
