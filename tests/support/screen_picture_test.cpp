/*
 * Draws a small box into a frame by hand and holds it against pictures that must match and
 * pictures that must not, looking in each refusal for the words that tell what was wrong. The box
 * covers columns 3 to 10 of rows 2 to 4, and kBox is its picture, so the positions expected in the
 * messages count from there. The same frame serves the checks of the frame readers, and the last
 * test locks a temporary folder to see it removed all the same.
 */
#include "support/screen_picture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/frame_text.h"
#include "support/temp_folder.h"

namespace quindle::test_support {
namespace {

using platform::Frame;

// A small box drawn by hand: a single frame in 0x1F with a title in 0x1E.
Frame boxFrame() {
  Frame f;
  // These are code page 437 bytes, eight to a row, while kBox spells the same box in UTF-8, so a
  // match also proves the step from byte to glyph.
  const char* rows[] = {"\xDA\xC4 Hi \xC4\xBF", "\xB3      \xB3", "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xD9"};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 8; ++c) f.at(3 + c, 2 + r) = {static_cast<std::uint8_t>(rows[r][c]), 0x1F};
  }
  // Columns 5 to 8 are the four cells of " Hi ", the four t's of kBox's first colour row.
  for (int c = 5; c <= 8; ++c) f.at(c, 2).attribute = 0x1E;
  return f;
}

const Picture kBox{.text =
                       {
                           "┌─ Hi ─┐",  //
                           "│      │",  //
                           "└──────┘",
                       },
                   .colours =
                       {
                           "wwttttww",  //
                           "wwwwwwww",  //
                           "wwwwwwww",
                       },
                   .key = {{'w', 0x1F}, {'t', 0x1E}}};

TEST(ScreenPicture, MatchesTheBoxItShowsAndNothingElse) {
  const Frame f = boxFrame();
  EXPECT_TRUE(showsPicture(f, 3, 2, kBox));
  EXPECT_TRUE(showsPicture(f, 3, 2, {.text = kBox.text}));  // no colour rows: colours unchecked

  struct Case {
    const char* what;
    int left, top;
    Picture picture;
    const char* said;  // a part of the failure message
  } cases[] = {
      {"one place to the right", 4, 2, kBox, "*   2"},
      {"a glyph changed",
       3,
       2,
       {.text =
            {
                "┌─ Ho ─┐",
                "│      │",
                "└──────┘",
            }},
       "*   2  ┌─ Ho ─┐  |  ┌─ Hi ─┐"},
      {"a colour changed",
       3,
       2,
       {kBox.text, {"wwttttww", "wwwwwwww", "wwwwwwwt"}, kBox.key},
       "column 10, row 4: expected t, is 0x1F"},
      {"a colour none of the key's",
       3,
       2,
       {kBox.text, kBox.colours, {{'w', 0x1F}, {'t', 0x4E}}},
       "*   2  wwttttww  |  ww????ww"},
      {"rows of two widths",
       3,
       2,
       {.text =
            {
                "┌─┐",
                "│ │ ",
                "└─┘",
            }},
       "row 2 is 4 cells wide"},
      {"a letter not in the key",
       3,
       2,
       {kBox.text, {"wwttttww", "wwwwwwww", "wwwwwwwx"}, kBox.key},
       "colour x is not in its key"},
      {"colour rows too few", 3, 2, {kBox.text, {"wwttttww"}, kBox.key}, "3 rows of text and 1 of colours"},
      {"past the screen's edge", 75, 2, kBox, "does not fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ::testing::AssertionResult result = showsPicture(f, c.left, c.top, c.picture);
    EXPECT_FALSE(result);
    // A refusal for some other reason fails here too. In the changed colour case the odd letter is
    // the eighth of the third row, so the message must name column 3 + 7 = 10 and row 2 + 2 = 4.
    EXPECT_NE(std::string(result.message()).find(c.said), std::string::npos) << result.message();
  }
}

TEST(ScreenPicture, ABlankInTheColoursLeavesThatCellUnchecked) {
  Frame f = boxFrame();
  // This is the fourth cell of the box's second row, where the blank stands in "www wwww"; kBox's
  // key has no letter for 0x47.
  f.at(6, 3).attribute = 0x47;
  EXPECT_FALSE(showsPicture(f, 3, 2, kBox));
  EXPECT_TRUE(showsPicture(f, 3, 2, {kBox.text, {"wwttttww", "www wwww", "wwwwwwww"}, kBox.key}));
}

TEST(FrameText, ReadsBytesAndGlyphsAndStopsAtTheRowsEnd) {
  const Frame f = boxFrame();
  EXPECT_EQ(frameText(f, 5, 2, 4), " Hi ");
  EXPECT_EQ(frameGlyphs(f, 3, 4, 3), "└──");
  // Only columns 78 to 80 are left in the row, so ten cells asked for give three.
  EXPECT_EQ(frameText(f, 78, 1, 10), "   ");
  EXPECT_EQ(frameRow(f, 3).size(), 80u);
  EXPECT_EQ(frameRow(f, 3).substr(2, 8), "\xB3      \xB3");
}

TEST(TempFolder, GoesWithEverythingInItWhateverItsPermissions) {
  // Declared outside the block, so the path can still be looked up once the folder's destructor
  // has run.
  std::filesystem::path kept;
  {
    TempFolder folder("quindle-support");
    kept = folder.path();
    ASSERT_TRUE(std::filesystem::is_directory(kept));
    writeFileBytes(folder / "b", {1, 2, 3});
    std::filesystem::create_directory(folder / "a");
    writeFileBytes(folder / "a" / "inner", {4});
    EXPECT_EQ(fileBytes(folder / "b"), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a", "b"}));
    ::chmod((folder / "a").c_str(), 0500);
    ::chmod(folder.path().c_str(), 0500);
    // Asked for under the same name while the first folder still stands, so the two can differ
    // only in their suffix.
    TempFolder other("quindle-support");
    EXPECT_NE(other.path(), folder.path());
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

}  // namespace
}  // namespace quindle::test_support
