/*
 * Writes through a TextScreen and compares the resulting cells, characters and attributes both,
 * with expected values. Coordinates start at 1 and count from the current area, so several tests
 * first fill the screen with a known character and then look for it just outside what was written.
 * The later tests go through a separate buffer or a saved rectangle and check what reaches the
 * visible frame.
 */
#include "ui/text_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace quindle::ui {
namespace {

// Both end columns are included, and attributes are dropped, so colours need their own checks.
std::string rowText(const TextScreen& s, int row, int from, int to) {
  std::string out;
  for (int c = from; c <= to; ++c) out.push_back(static_cast<char>(s.cell(c, row).character));
  return out;
}

class TextScreenTest : public ::testing::Test {
 protected:
  // Must stay declared before screen, which is constructed from it; members initialise in
  // declaration order.
  platform::Frame frame;
  TextScreen screen{frame};
};

TEST_F(TextScreenTest, WriteTextWithAttributeZeroKeepsTheColoursOnScreen) {
  screen.fillScreen(0x72, 0xB1);
  screen.writeText(3, 2, 0x1F, "ab");
  // Overlaps the first write by one column: X lands on b's cell and keeps 0x1F, while Y lands on
  // the fill and keeps 0x72.
  screen.writeText(4, 2, 0, "XY");
  screen.writeChars(10, 2, "z");
  EXPECT_EQ(screen.cell(3, 2), (Cell{'a', 0x1F}));
  EXPECT_EQ(screen.cell(4, 2), (Cell{'X', 0x1F}));
  EXPECT_EQ(screen.cell(5, 2), (Cell{'Y', 0x72}));
  EXPECT_EQ(screen.cell(10, 2), (Cell{'z', 0x72}));
  EXPECT_EQ(screen.cell(6, 2), (Cell{0xB1, 0x72}));
}

TEST_F(TextScreenTest, WritingIsRelativeToTheAreaAndCutAtItsEdges) {
  screen.fillScreen(0x07, '.');
  screen.setArea({21, 5, 30, 7});  // ten columns, three rows
  // Area column 8 is screen column 28, which leaves three columns up to 30, so only "abc" appears.
  screen.writeText(8, 1, 0x1F, "abcdef");
  screen.writeText(1, 4, 0x1F, "below");
  // The letters fall on area columns -1, 0 and 1. The first two are cut, and z lands on screen
  // column 21.
  screen.writeText(-1, 2, 0x1F, "xyz");
  // Starts on the area's second row, so d and o fit and the rest is cut. The dashes written next
  // cover the o.
  screen.writeDown(2, 2, 0x1F, "down");
  // Covers area columns -2 to 2, of which 1 and 2 are visible. The count includes the columns that
  // are cut.
  screen.writeRepeated(-2, 3, 0x1F, '-', 5);
  screen.writeRepeated(9, 3, 0x1F, '+', 5);
  screen.writeRepeated(1, 4, 0x1F, '!', 3);
  EXPECT_EQ(rowText(screen, 5, 20, 31), "........abc.");
  EXPECT_EQ(rowText(screen, 6, 20, 23), ".zd.");
  EXPECT_EQ(rowText(screen, 7, 20, 31), ".--......++.");
  EXPECT_EQ(screen.cell(22, 8).character, '.');
  EXPECT_EQ(screen.cell(21, 8).character, '.');
  // Filling also respects the area: its corner cells change and the neighbours just outside keep
  // their dots.
  screen.fillScreen(0x1E, ' ');
  EXPECT_EQ(screen.cell(20, 5).character, '.');
  EXPECT_EQ(screen.cell(21, 5), (Cell{' ', 0x1E}));
  EXPECT_EQ(screen.cell(30, 7), (Cell{' ', 0x1E}));
  EXPECT_EQ(screen.cell(31, 7).character, '.');
}

TEST_F(TextScreenTest, WriteCentredStartsAtHalfTheSpareColumns) {
  struct Case {
    int left, right;
    const char* text;
    // The left column plus half the spare columns, rounded down. "Quindle" leaves 33 of 40
    // columns, so it starts at 1 + 16 = 17.
    int expectedStart;
  } cases[] = {
      {1, 40, "Quindle", 17},     {1, 40, "Greyhollow's Lottery Number Generator", 2},
      {1, 40, "Version 1.2", 15}, {1, 50, "1 2 3 4 5 6 ", 20},
      {5, 8, "toolong", 5},  // wider than the span: from the left column
      {5, 8, "four", 5},
  };
  for (const Case& c : cases) {
    platform::Frame f;
    TextScreen s{f};
    s.fillScreen(0x07, '.');
    s.writeCentred(c.left, c.right, 3, 0x0E, c.text);
    EXPECT_EQ(s.cell(c.expectedStart, 3).character, static_cast<std::uint8_t>(c.text[0])) << c.text;
    EXPECT_EQ(s.cell(c.expectedStart - 1, 3).character, '.') << c.text;
    EXPECT_EQ(s.cell(c.expectedStart, 3).attribute, 0x0E);
  }
}

TEST_F(TextScreenTest, FramesInEachStyle) {
  struct Case {
    int style;
    std::string top, middle, bottom;
  } cases[] = {
      {kFrameBlank, "    ", " .. ", "    "},
      {kFrameSingle, "\xDA\xC4\xC4\xBF", "\xB3..\xB3", "\xC0\xC4\xC4\xD9"},
      {kFrameDouble, "\xC9\xCD\xCD\xBB", "\xBA..\xBA", "\xC8\xCD\xCD\xBC"},
  };
  for (const Case& c : cases) {
    platform::Frame f;
    TextScreen s{f};
    s.fillScreen(0x07, '.');
    // Four columns by three rows, the middle row showing both sides and two interior cells.
    s.drawFrame(2, 2, 5, 4, 0x1E, c.style);
    EXPECT_EQ(rowText(s, 2, 2, 5), c.top) << c.style;
    EXPECT_EQ(rowText(s, 3, 2, 5), c.middle) << c.style;
    EXPECT_EQ(rowText(s, 4, 2, 5), c.bottom) << c.style;
    EXPECT_EQ(s.cell(3, 3).attribute, 0x07) << "drawFrame leaves the interior alone";
    s.drawPanel(2, 2, 5, 4, 0x2A, c.style);
    EXPECT_EQ(s.cell(3, 3), (Cell{' ', 0x2A})) << "drawPanel blanks it";
  }
}

TEST_F(TextScreenTest, SingleRowPanelBlanksTheWholeRow) {
  screen.fillScreen(0x72, 0xB1);
  screen.drawPanel(1, 25, 80, 25, 0x70, kFrameBlank);
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(screen.cell(c, 25), (Cell{' ', 0x70})) << c;
  EXPECT_EQ(screen.cell(1, 24), (Cell{0xB1, 0x72}));
}

TEST_F(TextScreenTest, OffscreenBufferReplacesTheVisibleScreenWithItsCursor) {
  screen.fillScreen(0x70, 'x');
  screen.hideCursor();
  screen.moveCursor(40, 12);
  TextScreen off(80, 25, 0x02);
  // Twenty-five characters fill column 2 down to the last row, so the copy is checked at the
  // bottom edge as well.
  off.writeDown(2, 1, 0x02, std::string(25, '\xB1'));
  off.copyToDisplay(screen);
  EXPECT_EQ(screen.cell(1, 1), (Cell{' ', 0x02}));
  EXPECT_EQ(screen.cell(2, 25), (Cell{0xB1, 0x02}));
  EXPECT_EQ(screen.cell(3, 25), (Cell{' ', 0x02}));
  // The buffer's own cursor, visible at the top left, replaces the hidden one at column 40, row
  // 12.
  EXPECT_EQ(frame.cursor, (platform::Cursor{1, 1, true}));
  off.disposeScreen();
  EXPECT_EQ(off.width(), 0);
}

TEST_F(TextScreenTest, SaveAndRestoreGiveBackTheRectangle) {
  // The attribute holds the row and the character the column plus the row, so no two cells match
  // and a shifted restore would be noticed.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) screen.cell(c, r) = {static_cast<std::uint8_t>(c + r), static_cast<std::uint8_t>(r)};
  const platform::Frame before = frame;
  const Area rect{70, 20, 82, 26};  // runs past the screen's edges
  auto saved = screen.save(rect);
  screen.fillScreen(0x00, 0x00);
  screen.restore(rect, saved);
  for (int r = 20; r <= 25; ++r)
    for (int c = 70; c <= 80; ++c) EXPECT_EQ(screen.cell(c, r), before.at(c, r));
  // Outside the rectangle the cleared screen must remain.
  EXPECT_EQ(screen.cell(1, 1), (Cell{0, 0}));
}

}  // namespace
}  // namespace quindle::ui
