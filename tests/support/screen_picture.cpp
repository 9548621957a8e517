/*
 * Compares a rectangle of a screen with a picture drawn as strings, and on a mismatch builds a
 * message with both side by side. matchPicture does the work and knows the screen only through the
 * functions in a PictureScreen, so it does not depend on how cells are stored. showsPicture
 * supplies those functions for a Frame, once it has checked the picture's colour letters against
 * its key. The picture's own shape is checked before any cell is read, and the later indexing
 * relies on that.
 */
#include "support/screen_picture.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "platform/cp437.h"

namespace quindle::test_support {

namespace {

// The lead byte of a UTF-8 sequence gives its length: 0xE2, which starts the box-drawing
// characters, gives 3. A stray continuation byte counts as a glyph of its own.
std::size_t glyphLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

std::string hex(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// A row of the message: its number, a mark where it differs, the expected row, and what is there.
void writeRow(std::ostream& out, int row, bool differs, const std::string& expected, std::size_t expectedWidth,
              const std::string& actual) {
  char number[16];
  std::snprintf(number, sizeof number, "%c %3d  ", differs ? '*' : ' ', row);
  // Padding counts glyphs, not bytes: a row of two box-drawing characters is 6 bytes but 2 cells.
  // The row must not be wider than expectedWidth, or the unsigned subtraction wraps; matchPicture
  // has checked that by the time it calls.
  out << number << expected << std::string(expectedWidth - splitGlyphs(expected).size(), ' ') << "  |  " << actual
      << '\n';
}

}  // namespace

std::vector<std::string> splitGlyphs(const std::string& row) {
  std::vector<std::string> glyphs;
  for (std::size_t i = 0; i < row.size();) {
    // A sequence cut off at the end of the row is taken as far as it goes, so i never passes the
    // end.
    const std::size_t length = std::min(glyphLength(static_cast<unsigned char>(row[i])), row.size() - i);
    glyphs.push_back(row.substr(i, length));
    i += length;
  }
  return glyphs;
}

::testing::AssertionResult matchPicture(const PictureScreen& screen, int left, int top,
                                        const std::vector<std::string>& text, const std::vector<std::string>& colours) {
  std::vector<std::vector<std::string>> expected;
  for (const std::string& row : text) expected.push_back(splitGlyphs(row));
  const std::size_t width = expected.empty() ? 0 : expected.front().size();
  // A picture that cannot be what was meant fails on its own, before any screen is read.
  for (std::size_t r = 0; r < expected.size(); ++r) {
    if (expected[r].size() != width) {
      return ::testing::AssertionFailure()
             << "the picture's row " << r + 1 << " is " << expected[r].size() << " cells wide, its first " << width;
    }
  }
  if (!colours.empty() && colours.size() != text.size()) {
    return ::testing::AssertionFailure() << "the picture has " << text.size() << " rows of text and " << colours.size()
                                         << " of colours";
  }
  for (std::size_t r = 0; r < colours.size(); ++r) {
    // Colours are one plain letter a cell, so bytes are cells here, while the text rows had to be
    // split into glyphs first.
    if (colours[r].size() != width) {
      return ::testing::AssertionFailure() << "the picture's colour row " << r + 1 << " is " << colours[r].size()
                                           << " cells wide, its text " << width;
    }
  }
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(text.size());
  // Positions count from 1 and the last cell is included: a picture 64 wide at column 17 ends at
  // 17 + 64 - 1 = 80, which just fits 80 columns.
  if (left < 1 || top < 1 || left + w - 1 > screen.columns || top + h - 1 > screen.rows) {
    return ::testing::AssertionFailure() << "a picture " << w << " by " << h << " at column " << left << ", row " << top
                                         << " does not fit the " << screen.columns << " by " << screen.rows
                                         << " screen";
  }

  bool same = true;
  std::vector<std::string> actualText(text.size());
  std::vector<bool> textDiffers(text.size());
  std::vector<std::string> actualColours(colours.size());
  std::vector<bool> colourDiffers(colours.size());
  std::vector<std::string> wrongColours;
  for (int r = 0; r < h; ++r) {
    const auto ur = static_cast<std::size_t>(r);
    for (int c = 0; c < w; ++c) {
      const auto uc = static_cast<std::size_t>(c);
      const std::string glyph = screen.glyph(left + c, top + r);
      actualText[ur] += glyph;
      if (glyph != expected[ur][uc]) textDiffers[ur] = true;
      if (colours.empty()) continue;
      const char letter = colours[ur][uc];
      // A blank in the colours means the cell's colour is not checked; a blank in the text is
      // still compared as a glyph.
      if (letter == ' ') {
        actualColours[ur] += ' ';
      } else if (screen.hasColour(left + c, top + r, letter)) {
        // Shows the expected letter rather than asking letterOf, which could name another letter
        // that stands for the same colour.
        actualColours[ur] += letter;
      } else {
        colourDiffers[ur] = true;
        actualColours[ur] += screen.letterOf(left + c, top + r);
        wrongColours.push_back("column " + std::to_string(left + c) + ", row " + std::to_string(top + r) +
                               ": expected " + std::string(1, letter) + ", is " + screen.colourName(left + c, top + r));
      }
    }
    // Without colours colourDiffers has no elements, so the emptiness test must come before the
    // index.
    if (textDiffers[ur] || (!colours.empty() && colourDiffers[ur])) same = false;
  }
  if (same) return ::testing::AssertionSuccess();

  std::ostringstream out;
  out << "the screen at column " << left << ", row " << top << " is not the picture (rows that differ marked *)\n";
  // Lines up with writeRow, whose mark, number and spaces take 7 characters; the word "expected"
  // fills 8 of the width, so a picture 64 wide gets 56 blanks.
  out << "  row  " << std::string("expected") << std::string(width > 8 ? width - 8 : 0, ' ') << "  |  actual\n";
  for (int r = 0; r < h; ++r) {
    const auto ur = static_cast<std::size_t>(r);
    writeRow(out, top + r, textDiffers[ur], text[ur], width, actualText[ur]);
  }
  if (!colours.empty()) {
    out << "colours (" << screen.keyText << ", ? for none of them):\n";
    for (int r = 0; r < h; ++r) {
      const auto ur = static_cast<std::size_t>(r);
      writeRow(out, top + r, colourDiffers[ur], colours[ur], width, actualColours[ur]);
    }
    // Keeps a wholly wrong screen readable: of 80 wrong cells 12 are listed and the last line
    // counts the other 68.
    const std::size_t shown = std::min<std::size_t>(wrongColours.size(), 12);
    for (std::size_t i = 0; i < shown; ++i) out << wrongColours[i] << '\n';
    if (wrongColours.size() > shown) out << "and " << wrongColours.size() - shown << " more cells\n";
  }
  return ::testing::AssertionFailure() << out.str();
}

::testing::AssertionResult showsPicture(const platform::Frame& frame, int left, int top, const Picture& picture) {
  // Done before any comparison, so that the lookup in hasColour finds each letter it is given.
  for (const std::string& row : picture.colours) {
    for (char letter : row) {
      if (letter != ' ' && !picture.key.contains(letter)) {
        return ::testing::AssertionFailure() << "the picture's colour " << letter << " is not in its key";
      }
    }
  }
  PictureScreen screen;
  // These functions hold frame and picture by reference, so screen must not outlive this call.
  screen.glyph = [&](int column, int row) {
    char utf8[4];
    // The code page byte becomes UTF-8 because the picture's glyphs are UTF-8 too: byte 0xDA has
    // to equal "┌".
    return std::string(utf8, platform::encodeUtf8(platform::cp437ToUnicode(frame.at(column, row).character), utf8));
  };
  screen.hasColour = [&](int column, int row, char letter) {
    return frame.at(column, row).attribute == picture.key.at(letter);
  };
  screen.letterOf = [&](int column, int row) {
    // Where several letters share an attribute, the first in the key's order is given.
    for (const auto& [letter, attribute] : picture.key) {
      if (attribute == frame.at(column, row).attribute) return letter;
    }
    return '?';
  };
  screen.colourName = [&](int column, int row) { return hex(frame.at(column, row).attribute); };
  for (const auto& [letter, attribute] : picture.key) {
    if (!screen.keyText.empty()) screen.keyText += ' ';
    screen.keyText += std::string(1, letter) + '=' + hex(attribute);
  }
  return matchPicture(screen, left, top, picture.text, picture.colours);
}

}  // namespace quindle::test_support
