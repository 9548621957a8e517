#include "platform/terminal/renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"

namespace quindle::platform::terminal {
namespace {

constexpr std::string_view kBegin = "\x1b[?2026h";
constexpr std::string_view kEnd = "\x1b[?2026l";

// The renderer's output split into control sequences (CSI ..., CR, LF) and the text between them.
struct Parsed {
  std::vector<std::string> controls;
  std::string text;
  bool stray = false;  // a control byte that is not part of a sequence
};

Parsed parse(std::string_view out) {
  Parsed p;
  for (std::size_t i = 0; i < out.size();) {
    const auto byte = static_cast<unsigned char>(out[i]);
    if (byte == 0x1b && i + 1 < out.size() && out[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < out.size() && ((out[j] >= '0' && out[j] <= '?') || out[j] == ' ')) ++j;
      if (j == out.size() || out[j] < '@' || out[j] > '~') {
        p.stray = true;
        return p;
      }
      p.controls.emplace_back(out.substr(i, j + 1 - i));
      i = j + 1;
    } else if (byte == '\r' || byte == '\n') {
      p.controls.emplace_back(1, out[i]);
      ++i;
    } else if (byte < 0x20 || byte == 0x7F) {
      p.stray = true;
      return p;
    } else {
      p.text.push_back(out[i]);
      ++i;
    }
  }
  return p;
}

std::string glyph(std::uint8_t byte) {
  char buffer[4];
  return {buffer, encodeUtf8(cp437ToUnicode(byte), buffer)};
}

std::string repeated(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

Frame filled(std::uint8_t character, std::uint8_t attribute) {
  Frame f;
  f.cells.fill(Cell{character, attribute});
  f.cursor.visible = false;
  return f;
}

// Something like the program's desktop: bars, a shaded field, a box of blocks and blanks.
Frame desktopLike() {
  Frame f = filled(0xB1, 0x72);
  for (int c = 1; c <= 80; ++c) f.at(c, 1) = f.at(c, 25) = {0x20, 0x70};
  for (int r = 5; r <= 11; ++r)
    for (int c = 3; c <= 78; ++c)
      f.at(c, r) = {static_cast<std::uint8_t>(r > 5 && r < 11 && c % 3 ? 0xDB : 0x20), 0x2A};
  return f;
}

const DacRegisters kVga = vgaDefaultDac();

TEST(RendererTest, EveryByteShowsAsItsGlyphAndNeverAsAControlByte) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    Renderer renderer(ColourMode::ansi16);
    const Parsed p = parse(renderer.render(filled(byte, 0x07), kVga));
    ASSERT_FALSE(p.stray) << "byte " << b;
    if (byte == 0x00 || byte == 0x20) {
      EXPECT_EQ(p.text.find_first_not_of(' '), std::string::npos) << "byte " << b;
    } else {
      EXPECT_EQ(p.text, repeated(glyph(byte), kScreenCells)) << "byte " << b;
    }
  }
}

TEST(RendererTest, GlyphsArePictures) {
  struct Case {
    std::uint8_t byte;
    const char* utf8;
  };
  for (const Case& c : {Case{0x01, "\u263A"}, Case{0x0A, "\u25D9"}, Case{0x1B, "\u2190"}, Case{0x7F, "\u2302"},
                        Case{0xB1, "\u2592"}, Case{0xB3, "\u2502"}, Case{0xDB, "\u2588"}, Case{0xFE, "\u25A0"}}) {
    Renderer renderer(ColourMode::ansi16);
    EXPECT_NE(parse(renderer.render(filled(c.byte, 0x07), kVga)).text.find(c.utf8), std::string::npos);
  }
}

TEST(RendererTest, OneChangedCellWritesOnlyThatCell) {
  struct Case {
    const char* name;
    Cell cell;
    std::string colour;  // the colour sequence expected before the glyph
  };
  const std::vector<Case> cases{
      {"same colour", {'X', 0x72}, ""},
      {"foreground", {'X', 0x7F}, "\x1b[97m"},
      {"background", {'X', 0x12}, "\x1b[44m"},
      {"both", {'X', 0x1F}, "\x1b[97;44m"},
      {"blank in another background", {0x20, 0x40}, "\x1b[41m"},
  };
  for (const Case& c : cases) {
    Renderer renderer(ColourMode::ansi16);
    Frame f = desktopLike();
    renderer.render(f, kVga);
    // Leave the pen in green on light grey, the shaded field's colour.
    f.at(1, 24).character = 'x';
    renderer.render(f, kVga);
    f.at(40, 14) = c.cell;
    const std::string glyphText = c.cell.character == 0x20 ? " " : "X";
    EXPECT_EQ(renderer.render(f, kVga), std::string(kBegin) + "\x1b[14;40H" + c.colour + glyphText + std::string(kEnd))
        << c.name;
  }
}

TEST(RendererTest, NothingChangedWritesNothing) {
  Renderer renderer(ColourMode::truecolor);
  const Frame f = desktopLike();
  EXPECT_FALSE(renderer.render(f, kVga).empty());
  EXPECT_EQ(renderer.render(f, kVga), "");
}

TEST(RendererTest, NearbyChangesOnARowAreJoinedByTheirCells) {
  Renderer renderer(ColourMode::ansi16);
  Frame f = filled('.', 0x07);
  renderer.render(f, kVga);
  f.at(10, 3).character = 'a';
  f.at(12, 3).character = 'b';
  // Writing the one cell between is shorter than moving over it.
  EXPECT_EQ(renderer.render(f, kVga), std::string(kBegin) + "\x1b[3;10Ha.b" + std::string(kEnd));
}

TEST(RendererTest, BlankRunsAreErased) {
  Renderer renderer(ColourMode::ansi16);
  Frame f = filled('.', 0x07);
  renderer.render(f, kVga);
  for (int c = 11; c <= 40; ++c) f.at(c, 5) = {0x20, 0x17};
  for (int c = 51; c <= 80; ++c) f.at(c, 6) = {0x20, 0x17};
  const Parsed p = parse(renderer.render(f, kVga));
  EXPECT_EQ(p.text, "");
  EXPECT_EQ(p.controls, (std::vector<std::string>{std::string(kBegin), "\x1b[5;11H", "\x1b[44m", "\x1b[30X", "\n",
                                                  "\x1b[40C", "\x1b[K", std::string(kEnd)}));
}

TEST(RendererTest, ColourModeFollowsTheEnvironment) {
  struct Case {
    const char* colorterm;
    const char* term;
    ColourMode mode;
  };
  for (const Case& c :
       {Case{"truecolor", "xterm-256color", ColourMode::truecolor}, Case{"24bit", "xterm", ColourMode::truecolor},
        Case{"", "xterm-direct", ColourMode::truecolor}, Case{"", "xterm-256color", ColourMode::palette256},
        Case{"yes", "screen-256color", ColourMode::palette256}, Case{"", "xterm-kitty", ColourMode::palette256},
        Case{"", "xterm", ColourMode::ansi16}, Case{"", "linux", ColourMode::ansi16},
        Case{"", "", ColourMode::ansi16}}) {
    EXPECT_EQ(chooseColourMode(c.colorterm, c.term), c.mode) << c.colorterm << " / " << c.term;
  }
}

TEST(RendererTest, SixteenColoursTranslateCgaOrderToAnsiOrder) {
  // CGA order: black, blue, green, cyan, red, magenta, brown, light grey, then the bright ones.
  constexpr std::array<int, 16> kAnsiForeground{30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int colour = 0; colour < 16; ++colour) {
    Renderer renderer(ColourMode::ansi16);
    const int background = 15 - colour;
    const auto attribute = static_cast<std::uint8_t>(background << 4 | colour);
    const Parsed p = parse(renderer.render(filled('A', attribute), kVga));
    const std::string expected = "\x1b[" + std::to_string(kAnsiForeground[static_cast<std::size_t>(colour)]) + ';' +
                                 std::to_string(kAnsiForeground[static_cast<std::size_t>(background)] + 10) + 'm';
    EXPECT_NE(std::find(p.controls.begin(), p.controls.end(), expected), p.controls.end()) << "colour " << colour;
  }
}

TEST(RendererTest, PaletteColoursComeFromTheFixedCubeAndGreys) {
  struct Case {
    int colour;
    int index;
  };
  // Black, blue (0,0,170), green, light grey (170,170,170) on the grey ramp, dark grey, white.
  for (const Case& c : {Case{0, 16}, Case{1, 19}, Case{2, 34}, Case{7, 248}, Case{8, 240}, Case{15, 231}}) {
    EXPECT_EQ(terminalColour(ColourMode::palette256, colourRgb(kVga, c.colour)), c.index) << "colour " << c.colour;
  }
}

TEST(RendererTest, ADacChangeRepaintsTheCellsItRecolours) {
  Renderer renderer(ColourMode::truecolor);
  const Frame f = filled(0xB1, 0x72);
  renderer.render(f, kVga);

  DacRegisters half = kVga;
  for (auto& v : half) v = static_cast<std::uint8_t>(v / 2);
  const Parsed faded = parse(renderer.render(f, half));
  EXPECT_EQ(faded.text, repeated(glyph(0xB1), kScreenCells));
  const Rgb grey = colourRgb(half, 7);
  const Rgb green = colourRgb(half, 2);
  const std::string expected = "\x1b[38;2;" + std::to_string(green.red) + ';' + std::to_string(green.green) + ';' +
                               std::to_string(green.blue) + ";48;2;" + std::to_string(grey.red) + ';' +
                               std::to_string(grey.green) + ';' + std::to_string(grey.blue) + 'm';
  EXPECT_NE(std::find(faded.controls.begin(), faded.controls.end(), expected), faded.controls.end());

  // A register no cell is seen through changes nothing on the terminal.
  DacRegisters other = half;
  other[3 * 63] = 0;
  EXPECT_EQ(renderer.render(f, other), "");
}

TEST(RendererTest, TheScreenStandsCentredInALargerTerminal) {
  struct Case {
    TerminalSize size;
    int column;
    int row;
  };
  for (const Case& c : {Case{{80, 25}, 1, 1}, Case{{81, 26}, 1, 1}, Case{{100, 30}, 11, 3}, Case{{201, 50}, 61, 13}}) {
    Renderer renderer(ColourMode::ansi16, c.size);
    EXPECT_EQ(renderer.originColumn(), c.column);
    EXPECT_EQ(renderer.originRow(), c.row);
    const Parsed p = parse(renderer.render(filled('#', 0x07), kVga));
    const bool margins = c.size.columns > 80 || c.size.rows > 25;
    EXPECT_EQ(std::find(p.controls.begin(), p.controls.end(), "\x1b[2J") != p.controls.end(), margins);
    // The first cell goes to the screen's top-left corner, and the screen's 2000 cells are all written.
    const auto home =
        std::find_if(p.controls.begin(), p.controls.end(), [](const std::string& s) { return s.back() == 'H'; });
    ASSERT_NE(home, p.controls.end());
    const std::string expected = c.column == 1 && c.row == 1 ? "\x1b[H"
                                 : c.column == 1
                                     ? "\x1b[" + std::to_string(c.row) + "H"
                                     : "\x1b[" + std::to_string(c.row) + ';' + std::to_string(c.column) + 'H';
    EXPECT_EQ(*home, expected);
    EXPECT_EQ(p.text, std::string(kScreenCells, '#'));
  }
}

TEST(RendererTest, ASmallTerminalShowsANoticeUntilResized) {
  for (const TerminalSize size : {TerminalSize{79, 25}, TerminalSize{80, 24}, TerminalSize{20, 5}}) {
    Renderer renderer(ColourMode::ansi16, size);
    EXPECT_FALSE(renderer.fits());
    const Frame f = filled('#', 0x07);
    const Parsed p = parse(renderer.render(f, kVga));
    EXPECT_EQ(p.text.find('#'), std::string::npos);
    EXPECT_NE(p.text.find(size.columns >= 30 ? "at least 80 columns x 25 rows." : "at least"), std::string::npos);
    EXPECT_EQ(renderer.render(f, kVga), "");
    renderer.resize({80, 25});
    EXPECT_EQ(parse(renderer.render(f, kVga)).text, std::string(kScreenCells, '#'));
  }
}

TEST(RendererTest, TheCursorEndsTheFrame) {
  Renderer renderer(ColourMode::ansi16);
  Frame f = filled('.', 0x07);
  f.cursor = {5, 3, true};
  std::string out = renderer.render(f, kVga);
  EXPECT_TRUE(out.ends_with("\x1b[3;5H\x1b[?25h" + std::string(kEnd)));
  f.cursor.column = 20;
  EXPECT_EQ(renderer.render(f, kVga), std::string(kBegin) + "\x1b[15C" + std::string(kEnd));
  f.cursor.row = 4;
  EXPECT_EQ(renderer.render(f, kVga), std::string(kBegin) + "\n" + std::string(kEnd));
  f.cursor.visible = false;
  EXPECT_EQ(renderer.render(f, kVga), std::string(kBegin) + "\x1b[?25l" + std::string(kEnd));
}

TEST(RendererTest, InvalidatePaintsEverythingAgain) {
  Renderer renderer(ColourMode::palette256);
  const Frame f = filled('#', 0x07);
  renderer.render(f, kVga);
  renderer.invalidate();
  const std::string out = renderer.render(f, kVga);
  EXPECT_TRUE(out.starts_with(std::string(kBegin) + "\x1b[0m"));
  EXPECT_EQ(parse(out).text, std::string(kScreenCells, '#'));
}

}  // namespace
}  // namespace quindle::platform::terminal
