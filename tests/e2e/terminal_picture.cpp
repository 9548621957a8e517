/*
 * Compares an emulated terminal's screen with a picture of glyphs and colour letters. showsPicture
 * checks the picture's letters against its key, wraps the harness in a PictureScreen of callbacks
 * and leaves the comparison to matchPicture. matches decides whether one cell fits one entry of
 * the key.
 */
#include "tests/e2e/terminal_picture.h"

#include <sstream>

#include "support/screen_picture.h"

namespace quindle::e2e {

namespace {

bool matches(const ScreenCell& cell, const CellColours& colours, int tolerance) {
  const bool blank = cell.codePoint == U' ';
  if (colours.foreground && (!blank || colours.foregroundOfBlanks) &&
      !near(cell.foreground, *colours.foreground, tolerance)) {
    return false;
  }
  return !colours.background || near(cell.background, *colours.background, tolerance);
}

}  // namespace

::testing::AssertionResult showsPicture(const PtyHarness& h, int left, int top, const TerminalPicture& picture) {
  // Checked first because hasColour looks a letter up with at(), which throws on a missing one;
  // here the test fails with the letter named instead.
  for (const std::string& row : picture.colours) {
    for (char letter : row) {
      if (letter != ' ' && !picture.key.contains(letter)) {
        return ::testing::AssertionFailure() << "the picture's colour " << letter << " is not in its key";
      }
    }
  }
  test_support::PictureScreen screen;
  screen.columns = h.columns();
  screen.rows = h.rows();
  // The callbacks hold references to h and picture, so the screen must not outlive this call.
  screen.glyph = [&](int column, int row) { return h.cell(column, row).text; };
  screen.hasColour = [&](int column, int row, char letter) {
    return matches(h.cell(column, row), picture.key.at(letter), picture.tolerance);
  };
  screen.letterOf = [&](int column, int row) {
    // Where entries overlap within the tolerance, the lowest char that matches wins; '?' stands
    // for no match.
    for (const auto& [letter, colours] : picture.key) {
      if (matches(h.cell(column, row), colours, picture.tolerance)) return letter;
    }
    return '?';
  };
  screen.colourName = [&](int column, int row) {
    const ScreenCell cell = h.cell(column, row);
    std::ostringstream out;
    out << cell.foreground << " on " << cell.background;
    return out.str();
  };
  for (const auto& [letter, colours] : picture.key) {
    std::ostringstream out;
    out << (screen.keyText.empty() ? "" : ", ") << letter << '=';
    if (colours.foreground) out << *colours.foreground;
    out << " on ";
    if (colours.background) out << *colours.background;
    screen.keyText += out.str();
  }
  return test_support::matchPicture(screen, left, top, picture.text, picture.colours);
}

}  // namespace quindle::e2e
