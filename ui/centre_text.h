// Centring a text in a field of fixed width, as every box line is made.
#pragma once

#include <string>
#include <string_view>

namespace quindle::ui {

// (width - length) div 2 fill characters, the text, then fill characters up to width; a longer text comes back
// unchanged.
std::string centreText(std::string_view text, int width, char fill = ' ');

}  // namespace quindle::ui
