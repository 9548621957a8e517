// Reading the text of a frame back: the code page 437 bytes of a stretch of a row, or the glyphs they show.
#pragma once

#include <string>

#include "platform/cell.h"

namespace quindle::test_support {

// The characters of row from column, length cells long (fewer where the row ends first), as the bytes they are.
std::string frameText(const platform::Frame& frame, int column, int row, int length);
// The whole row, as the bytes they are.
std::string frameRow(const platform::Frame& frame, int row);
// Whether any row holds the text (bytes, as frameText gives them).
bool frameShows(const platform::Frame& frame, const std::string& text);
// The same stretch as the glyphs a PC shows for those bytes, in UTF-8: "┌──┐" rather than "\xDA\xC4\xC4\xBF".
std::string frameGlyphs(const platform::Frame& frame, int column, int row, int length);

}  // namespace quindle::test_support
