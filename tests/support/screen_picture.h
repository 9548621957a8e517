// Expected screens written as small pictures: the rows of text a box shows and, where its colours matter, a row
// of letters under each naming every cell's colour in a key. A failed match prints both pictures, row for row.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/cell.h"

namespace quindle::test_support {

// A letter for each attribute a picture uses. In a colour row a blank leaves that cell's colour unchecked.
using ColourKey = std::map<char, std::uint8_t>;

struct Picture {
  std::vector<std::string> text;          // UTF-8, one glyph per cell, as the PC shows the cell's byte
  std::vector<std::string> colours = {};  // none (colours unchecked), or one row per text row, as long as it
  ColourKey key = {};
};

// Whether the frame shows the picture with its top left corner at (left, top), 1-based.
::testing::AssertionResult showsPicture(const platform::Frame& frame, int left, int top, const Picture& picture);

// Any screen a picture can be held against: a frame, or what a terminal emulator shows.
struct PictureScreen {
  int columns = platform::kScreenColumns;
  int rows = platform::kScreenRows;
  std::function<std::string(int column, int row)> glyph;  // UTF-8
  // Whether the cell has the colour the letter names.
  std::function<bool(int column, int row, char letter)> hasColour;
  // The letter naming the cell's colour, or '?' where the key has none; and the colour in words.
  std::function<char(int column, int row)> letterOf;
  std::function<std::string(int column, int row)> colourName;
  // The key written out, as "w=0x70 g=0x7A".
  std::string keyText;
};

::testing::AssertionResult matchPicture(const PictureScreen& screen, int left, int top,
                                        const std::vector<std::string>& text, const std::vector<std::string>& colours);

// The glyphs of a UTF-8 row, one string each.
std::vector<std::string> splitGlyphs(const std::string& row);

}  // namespace quindle::test_support
