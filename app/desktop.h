// The desktop: the colour scheme every window, menu and form picks up, and the backdrop that stays under them.
#pragma once

#include <string>

#include "ui/kit.h"

namespace quindle::app {

inline constexpr int kStatusLineColumn = 70;
inline constexpr int kStatusLineRow = 25;

// Window, menu and form colours and the window shadow, set before anything is drawn.
void setColourScheme(ui::Kit& kit);
// The backdrop: menu bar row, shaded field with the logo box, bottom bar with name and version.
void drawDesktop(ui::Kit& kit);
// "ON " or "OFF".
std::string musicStateWord(bool musicOn);
// "Music: " and the state word at columns 70-79 of row 25, characters only (the bar keeps its colour).
void writeStatusLine(ui::Kit& kit, bool musicOn);

}  // namespace quindle::app
