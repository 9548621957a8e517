/*
 * Measures and draws labels in which "~" switches the hot colour on and off; both functions skip
 * the marks, so "~O~K" measures and fills 2 columns.
 */
#include "ui/button_label.h"

namespace quindle::ui {

int labelWidth(std::string_view label) {
  int width = 0;
  for (char c : label) width += c == '~' ? 0 : 1;
  return width;
}

void drawLabel(TextScreen& screen, int column, int row, std::string_view label, std::uint8_t text, std::uint8_t hot) {
  bool inHot = false;
  for (char c : label) {
    if (c == '~') {
      inHot = !inHot;
      continue;
    }
    screen.writeText(column++, row, inHot ? hot : text, std::string_view(&c, 1));
  }
}

}  // namespace quindle::ui
