// Button labels of the kit's boxes: "~" marks the hot-key letters, which are drawn in the hot-key colour and
// take no column.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/text_screen.h"

namespace quindle::ui {

// Columns the label takes on screen: its characters without the "~" marks.
int labelWidth(std::string_view label);

// Writes the label at an area-relative position: the part between a pair of "~" in hot, the rest in text.
void drawLabel(TextScreen& screen, int column, int row, std::string_view label, std::uint8_t text, std::uint8_t hot);

}  // namespace quindle::ui
