/*
 * Sets the colours that the kit hands to windows, menus and forms, and paints the backdrop.
 * drawDesktop works from back to front: the shaded field covers the whole screen, then the bars
 * and the logo box go over it, then the text. The music word on the bottom bar is written
 * separately by writeStatusLine, so it can change without a redraw and must be written again after
 * one.
 */
#include "app/desktop.h"

#include <array>
#include <string_view>

#include "app/version.h"

namespace quindle::app {

namespace {

// The logo, drawn with '#' full block, '[' left half block, ']' right half block, '^' upper half block.
// Trailing blanks are part of the rows: they keep the box's colour and give every row its length.
constexpr std::array<std::string_view, 5> kLogoPicture{
    "]######[   ##    ##  ######  ##[    ##  #######[  ##        #########  ",
    "##    ##   ##    ##    ##    ###[   ##  ##    ##  ##        ##       ",
    "##    ##   ##    ##    ##    ##]#[  ##  ##    ##  ##        #######  ",
    "##  ][##   ##    ##    ##    ##  ]#[##  ##    ##  ##        ##       ",
    "]#####^#[  ^######^  ######  ##    ]##  #######^  ########  #########",
};

// One byte comes out for each character read, so the columns of the picture stay aligned. Anything
// but the four marks becomes a blank.
std::string logoRow(std::string_view picture) {
  std::string row;
  row.reserve(picture.size());
  for (char c : picture) {
    switch (c) {
      case '#': row.push_back('\xDB'); break;
      case '[': row.push_back('\xDD'); break;
      case ']': row.push_back('\xDE'); break;
      case '^': row.push_back('\xDF'); break;
      default: row.push_back(' '); break;
    }
  }
  return row;
}

// In these attribute bytes the high digit is the background and the low digit the foreground: 0x74
// is red on light grey.
constexpr std::uint8_t kBarColour = 0x70;
constexpr std::uint8_t kFieldColour = 0x72;
constexpr std::uint8_t kMediumShade = 0xB1;
constexpr std::uint8_t kLogoColour = 0x2A;
constexpr std::uint8_t kNameColour = 0x74;

}  // namespace

void setColourScheme(ui::Kit& kit) {
  kit.setWindowLook(0x19, 0x1F, 0x1A, 0x1A);
  kit.setMenuLook({0x70, 0x70, 0x70, 0x24, 0x20, 0x74, 0x70, 0x78});
  kit.setFormColours(1, 0x1F, 0x1F, 0x1F, 0x1F);
  kit.setFormColours(5, 0x70, 0x70, 0x70, 0x70);
  kit.setFormColours(3, 0x1F, 0x1E, 0x1A, 0x15);
  kit.setShadowStyle(ui::ShadowStyle::rightBelow, 0x08, 0x20);
}

void drawDesktop(ui::Kit& kit) {
  ui::TextScreen& screen = kit.screen();
  screen.hideCursor();
  screen.fillScreen(kFieldColour, kMediumShade);
  screen.drawPanel(1, 1, 80, 1, kBarColour, ui::kFrameBlank);
  screen.drawPanel(1, 25, 80, 25, kBarColour, ui::kFrameBlank);
  screen.drawPanel(3, 5, 78, 11, kLogoColour, ui::kFrameBlank);
  for (std::size_t i = 0; i < kLogoPicture.size(); ++i) {
    // The five rows land on screen rows 6 to 10, which leaves one empty row of the box (rows 5 to
    // 11) above and below. Only characters are written, so the box's colour stays.
    screen.writeChars(5, 6 + static_cast<int>(i), logoRow(kLogoPicture[i]));
  }
  screen.writeText(2, 25, kNameColour, std::string("Quindle ") + kVersion);
  screen.writeText(16, 25, kBarColour, "\xB3");
}

// Both words are three characters long, so "ON " wipes out the last F of "OFF" when written over
// it.
std::string musicStateWord(bool musicOn) { return musicOn ? "ON " : "OFF"; }

void writeStatusLine(ui::Kit& kit, bool musicOn) {
  kit.screen().writeChars(kStatusLineColumn, kStatusLineRow, "Music: " + musicStateWord(musicOn));
}

}  // namespace quindle::app
