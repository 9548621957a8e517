#include "tools/frame_svg.h"

#include <gtest/gtest.h>

#include <regex>

namespace quindle::tools {
namespace {

using platform::Frame;
using platform::vgaDefaultDac;

const std::string kFont = "font-family=\"DejaVu Sans Mono, Liberation Mono, monospace\" font-size=\"14px\"";

Frame blankFrame(std::uint8_t attribute) {
  Frame frame;
  for (platform::Cell& c : frame.cells) c = {0x20, attribute};
  frame.cursor.visible = false;
  return frame;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(FrameSvgTest, BackgroundRunsAndGlyphsSitOnTheirCells) {
  Frame frame = blankFrame(0x1F);
  frame.at(3, 2) = {'H', 0x1F};
  frame.at(4, 2) = {'i', 0x1F};
  frame.at(5, 2) = {0xB1, 0x72};  // medium shade, green on light grey
  frame.at(7, 2) = {0xDF, 0x1E};  // upper half block, yellow
  const std::string svg = frameToSvg(frame, vgaDefaultDac());

  // Row 2 is blue, then light grey for one cell, then blue again: three rectangles; every other row one.
  EXPECT_EQ(count(svg.substr(0, svg.find("</g>")), "<rect"), 24 + 3);
  EXPECT_NE(svg.find("<rect x=\"36\" y=\"16\" width=\"9\" height=\"16\" fill=\"#aaaaaa\"/>"), std::string::npos);
  EXPECT_NE(svg.find("<text x=\"18\" y=\"28\" textLength=\"18\" lengthAdjust=\"spacingAndGlyphs\" " + kFont +
                     " fill=\"#ffffff\">Hi</text>"),
            std::string::npos);
  EXPECT_NE(svg.find("<rect x=\"54\" y=\"16\" width=\"9\" height=\"8\" fill=\"#ffff55\"/>"), std::string::npos);
  // The shade is a dot pattern in green over its cell, not a glyph of whatever size the font has.
  EXPECT_NE(svg.find("<pattern id=\"s17700aa00\""), std::string::npos);
  EXPECT_NE(svg.find("<rect x=\"36\" y=\"16\" width=\"9\" height=\"16\" fill=\"url(#s17700aa00)\"/>"),
            std::string::npos);
}

TEST(FrameSvgTest, TextCannotBreakTheDocument) {
  Frame frame = blankFrame(0x07);
  const std::string hostile = "<script>&amp;\"";
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    frame.at(static_cast<int>(i) + 1, 1) = {static_cast<std::uint8_t>(hostile[i]), 0x07};
  }
  frame.at(20, 1) = {0x1B, 0x07};  // ESC shows as its glyph, an arrow
  const std::string svg = frameToSvg(frame, vgaDefaultDac());
  EXPECT_EQ(svg.find("<script"), std::string::npos);
  EXPECT_NE(svg.find("&lt;script&gt;&amp;amp;\""), std::string::npos);
  EXPECT_EQ(svg.find('\x1b'), std::string::npos);
  EXPECT_NE(svg.find("\u2190"), std::string::npos);
}

TEST(FrameSvgTest, ColoursComeThroughTheDac) {
  Frame frame = blankFrame(0x07);
  platform::DacRegisters dac = vgaDefaultDac();
  dac[0] = 63;  // register 0 (black) made bright red
  const std::string svg = frameToSvg(frame, dac);
  EXPECT_NE(svg.find("fill=\"#ff0000\""), std::string::npos);
  EXPECT_EQ(svg.find("fill=\"#000000\""), std::string::npos);
}

TEST(FrameSvgTest, CursorShowsInItsShape) {
  Frame frame = blankFrame(0x70);
  frame.cursor = {10, 5, true, platform::CursorShape::underline};
  const std::string underline = frameToSvg(frame, vgaDefaultDac());
  EXPECT_NE(underline.find("<rect x=\"81\" y=\"77\" width=\"9\" height=\"2\""), std::string::npos);
  frame.cursor.shape = platform::CursorShape::block;
  const std::string block = frameToSvg(frame, vgaDefaultDac());
  EXPECT_NE(block.find("<rect x=\"81\" y=\"64\" width=\"9\" height=\"16\""), std::string::npos);
  frame.cursor.visible = false;
  EXPECT_EQ(count(frameToSvg(frame, vgaDefaultDac()), "<rect"), 25);
}

}  // namespace
}  // namespace quindle::tools
