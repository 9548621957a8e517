// Expected screens as pictures, held against what a terminal emulator shows: the glyphs, and colours as the
// terminal draws them (each component within a tolerance, since terminals round a palette differently).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.h"

namespace quindle::e2e {

// What a cell must have to match a letter of the key: the foreground where given (never looked at on a blank,
// where nothing of it shows and a renderer may leave it), the background where given.
struct CellColours {
  std::optional<Rgb> foreground;
  std::optional<Rgb> background;
  bool foregroundOfBlanks = false;  // the foreground looked at on blanks too
};

struct TerminalPicture {
  std::vector<std::string> text;     // UTF-8, one glyph per cell
  std::vector<std::string> colours;  // none, or a row of letters per text row; a blank leaves the cell unchecked
  std::map<char, CellColours> key;
  int tolerance = 0;
};

// Whether the terminal shows the picture with its top left corner at (left, top), 1-based.
::testing::AssertionResult showsPicture(const PtyHarness& h, int left, int top, const TerminalPicture& picture);

}  // namespace quindle::e2e
