/*
 * Checks the terminal renderer through the bytes it returns for a frame and a DAC. A renderer
 * remembers what it has sent, so the order of calls matters: its first render() paints the whole
 * screen and later ones give the difference. Some tests compare the bytes exactly; others split
 * them with parse(), take the palette sequences out with oscs(), or feed them to
 * LinuxConsoleModel, which plays them as a console would so that the resulting cells can be held
 * against the frame.
 */
#include "platform/terminal/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace quindle::platform::terminal {
namespace {

// Private mode 2026, synchronized output: a terminal that knows it holds its drawing back between
// the two, so that a long frame appears in one piece.
constexpr std::string_view kBegin = "\x1b[?2026h";
constexpr std::string_view kEnd = "\x1b[?2026l";

// The renderer's output split into control sequences (CSI ..., CR, LF) and the text between them.
struct Parsed {
  // In the order sent. CR and LF stand here as strings of one character.
  std::vector<std::string> controls;
  std::string text;
  bool stray = false;  // a control byte that is not part of a sequence
};

// Stops at the first stray byte and keeps what was found up to there. An OSC sequence counts as
// stray, so frames that program the palette go through oscs() first. UTF-8 bytes from 0x80 up are
// text.
Parsed parse(std::string_view out) {
  Parsed p;
  for (std::size_t i = 0; i < out.size();) {
    const auto byte = static_cast<unsigned char>(out[i]);
    if (byte == 0x1b && i + 1 < out.size() && out[i + 1] == '[') {
      // Parameter bytes run from '0' to '?', which takes in the digits, ';' and '?'. The space is
      // let through for the cursor shape, as in ESC [ 3 q with a space before the q.
      std::size_t j = i + 2;
      while (j < out.size() && ((out[j] >= '0' && out[j] <= '?') || out[j] == ' ')) ++j;
      // The output ended inside the sequence, or the byte after the parameters cannot end one: a
      // final byte lies between '@' and '~'.
      if (j == out.size() || out[j] < '@' || out[j] > '~') {
        p.stray = true;
        return p;
      }
      // The final byte belongs to the sequence. For ESC [ 4 4 m at i = 0, j stops at 4 and five
      // bytes are taken.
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
  // Four bytes are the longest UTF-8 form of one character; encodeUtf8 gives the length used. Byte
  // 0xB1 becomes U+2592, three bytes.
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
  // With the cursor hidden, a later frame ends with its cells, and the tests can compare bytes
  // without a cursor motion at the end.
  f.cursor.visible = false;
  return f;
}

// Something like the program's desktop: bars, a shaded field, a box of blocks and blanks.
Frame desktopLike() {
  // Attribute 0x72 is colour 2, green, on colour 7, light grey: the high four bits are the
  // background and the low four the foreground.
  Frame f = filled(0xB1, 0x72);
  for (int c = 1; c <= 80; ++c) f.at(c, 1) = f.at(c, 25) = {0x20, 0x70};
  // The whole && chain is the condition of the choice. Rows 6 to 10 get blocks except in columns
  // divisible by three, so column 3 is blank and 4 and 5 are blocks; rows 5 and 11 are blank
  // throughout.
  for (int r = 5; r <= 11; ++r)
    for (int c = 3; c <= 78; ++c)
      f.at(c, r) = {static_cast<std::uint8_t>(r > 5 && r < 11 && c % 3 ? 0xDB : 0x20), 0x2A};
  return f;
}

const DacRegisters kVga = vgaDefaultDac();

TEST(RendererTest, EveryByteShowsAsItsGlyphAndNeverAsAControlByte) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    // A new renderer for each byte, so that each pass paints all the cells and not a difference.
    Renderer renderer(ColourMode::ansi16);
    const Parsed p = parse(renderer.render(filled(byte, 0x07), kVga));
    ASSERT_FALSE(p.stray) << "byte " << b;
    // Blanks may be erased instead of written. The search for anything but a space gives npos for
    // an empty text as well, so both ways pass.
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
  // The expected glyphs are written out here, because the test above takes its own from the same
  // cp437ToUnicode() and could not notice a wrong table. Bytes such as 0x0A and 0x1B would be
  // control bytes if they were sent as they are.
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
  // Measured against a pen of 0x72: 0x7F changes the foreground alone, 0x12 the background alone
  // and 0x1F both. The blank's 0x40 differs in its foreground too, but no code for that is
  // expected, since a space shows no foreground.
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
    // Comparing the whole string also rules out a reset, a cursor sequence or any other cell. The
    // position is sent row first, so column 40 of row 14 is 14;40.
    EXPECT_EQ(renderer.render(f, kVga), "\x1b[14;40H" + c.colour + glyphText) << c.name;
  }
}

TEST(RendererTest, NothingChangedWritesNothing) {
  Renderer renderer(ColourMode::truecolor);
  const Frame f = desktopLike();
  // Makes sure that the first frame did write something; otherwise a renderer that never writes
  // would pass the next line.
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
  EXPECT_EQ(renderer.render(f, kVga), "\x1b[3;10Ha.b");
}

TEST(RendererTest, BlankRunsAreErased) {
  Renderer renderer(ColourMode::ansi16);
  Frame f = filled('.', 0x07);
  renderer.render(f, kVga);
  // Two runs of 30 blanks on blue, one inside row 5 and one that reaches the right edge of row 6;
  // the two call for different ways of erasing.
  for (int c = 11; c <= 40; ++c) f.at(c, 5) = {0x20, 0x17};
  for (int c = 51; c <= 80; ++c) f.at(c, 6) = {0x20, 0x17};
  const Parsed p = parse(renderer.render(f, kVga));
  EXPECT_EQ(p.text, "");
  // Erasing with X leaves the cursor at column 11. The line feed keeps that column on row 6, and
  // 40 steps right lead to 51, from where K clears to the edge. Blue is still set, so it is not
  // sent again.
  EXPECT_EQ(p.controls, (std::vector<std::string>{"\x1b[5;11H", "\x1b[44m", "\x1b[30X", "\n", "\x1b[40C", "\x1b[K"}));
}

TEST(RendererTest, WhereErasingLeavesTheDefaultColourBlanksAreWritten) {
  Renderer renderer(ColourMode::ansi16, {},
                    Renderer::Options{.abilities = {}, .brightSetsBold = false, .erases = false});
  Frame f = filled('.', 0x07);
  renderer.render(f, kVga);
  for (int c = 11; c <= 40; ++c) f.at(c, 5) = {0x20, 0x17};
  for (int c = 51; c <= 80; ++c) f.at(c, 6) = {0x20, 0x17};
  const Parsed p = parse(renderer.render(f, kVga));
  // Both runs of 30 are written out as spaces, which carry the blue background that erasing would
  // lose.
  EXPECT_EQ(p.text, std::string(60, ' '));
  // X, K and J are the final letters of the sequences that erase characters, a line and the
  // screen.
  for (const std::string& control : p.controls) {
    EXPECT_FALSE(control.ends_with("X") || control.ends_with("K") || control.ends_with("J")) << control;
  }
}

TEST(RendererTest, OnlyGnuScreenLeavesErasedCellsInTheDefaultColour) {
  struct Case {
    const char* term;
    const char* sty;
    const char* tmux;
    bool erases;
  };
  // A TERM that begins with screen counts as GNU screen while TMUX is empty, because tmux uses
  // such names too. A set STY decides for GNU screen whatever TERM says, and even when TMUX is set
  // as in the last case.
  for (const Case& c : {Case{"xterm-256color", "", "", true}, Case{"xterm-kitty", "", "", true},
                        Case{"tmux-256color", "", "/tmp/tmux-0/default,1,0", true},
                        Case{"screen-256color", "", "/tmp/tmux-0/default,1,0", true}, Case{"linux", "", "", true},
                        Case{"screen", "", "", false}, Case{"screen.xterm-256color", "", "", false},
                        Case{"xterm", "1234.pts-0.host", "", false},
                        Case{"tmux-256color", "1234.pts-0.host", "/tmp/tmux-0/default,1,0", false}}) {
    EXPECT_EQ(erasesFillBackground(c.term, c.sty, c.tmux), c.erases) << c.term << " STY=" << c.sty;
  }
}

TEST(RendererTest, ColourModeFollowsTheEnvironment) {
  struct Case {
    const char* colorterm;
    const char* term;
    ColourMode mode;
  };
  // COLORTERM is looked at first, but only a value such as truecolor or 24bit settles the mode:
  // "yes" leaves the choice to TERM. An empty environment ends at 16 colours, the least demanding
  // mode.
  for (const Case& c :
       {Case{"truecolor", "xterm-256color", ColourMode::truecolor}, Case{"24bit", "xterm", ColourMode::truecolor},
        Case{"", "xterm-direct", ColourMode::truecolor}, Case{"", "xterm-256color", ColourMode::palette256},
        Case{"yes", "screen-256color", ColourMode::palette256}, Case{"", "xterm-kitty", ColourMode::palette256},
        Case{"", "xterm", ColourMode::ansi16}, Case{"", "linux", ColourMode::ansi16},
        Case{"", "", ColourMode::ansi16}}) {
    EXPECT_EQ(chooseColourMode(c.colorterm, c.term), c.mode) << c.colorterm << " / " << c.term;
  }
}

TEST(RendererTest, OnlyTheLinuxConsoleTakesBrightColoursAsBold) {
  for (const char* term : {"linux", "linux-16color"}) EXPECT_TRUE(brightForegroundSetsBold(term)) << term;
  // The name has to begin with linux: screen.linux only contains it and is not the console itself.
  for (const char* term : {"xterm", "xterm-256color", "screen.linux", "vt100", ""})
    EXPECT_FALSE(brightForegroundSetsBold(term)) << term;
}

TEST(RendererTest, SixteenColoursTranslateCgaOrderToAnsiOrder) {
  // CGA order: black, blue, green, cyan, red, magenta, brown, light grey, then the bright ones.
  constexpr std::array<int, 16> kAnsiForeground{30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int colour = 0; colour < 16; ++colour) {
    Renderer renderer(ColourMode::ansi16);
    // Pairing colour with 15 - colour uses each of the 16 once as foreground and once as
    // background, and the two are never equal.
    const int background = 15 - colour;
    const auto attribute = static_cast<std::uint8_t>(background << 4 | colour);
    const Parsed p = parse(renderer.render(filled('A', attribute), kVga));
    // A background code is the foreground code plus 10. Colour 1 is blue, 34, and its partner 14
    // is yellow, 93 + 10, so the sequence expected is ESC [ 34;103 m.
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
    // In the cube an index is 16 + 36r + 6g + b, with steps at 0, 95, 135, 175, 215 and 255. Blue
    // 170 is nearest to 175, step 3, which gives 19. Light grey lies 5 away from the cube's 175
    // but only 2 from the ramp's 168, index 248.
    EXPECT_EQ(terminalColour(ColourMode::palette256, colourRgb(kVga, c.colour)), c.index) << "colour " << c.colour;
  }
}

TEST(RendererTest, ADacChangeRepaintsTheCellsItRecolours) {
  Renderer renderer(ColourMode::truecolor);
  const Frame f = filled(0xB1, 0x72);
  renderer.render(f, kVga);

  DacRegisters half = kVga;
  // Half of each register, so a colour part of 42 becomes 21.
  for (auto& v : half) v = static_cast<std::uint8_t>(v / 2);
  const Parsed faded = parse(renderer.render(f, half));
  // In truecolor the cells carry the RGB value itself, so a new DAC means writing all of them
  // again although no cell of the frame changed.
  EXPECT_EQ(faded.text, repeated(glyph(0xB1), kScreenCells));
  const Rgb grey = colourRgb(half, 7);
  const Rgb green = colourRgb(half, 2);
  // 38;2 introduces the foreground's red, green and blue, and 48;2 the background's; both go out
  // in one sequence.
  const std::string expected = "\x1b[38;2;" + std::to_string(green.red) + ';' + std::to_string(green.green) + ';' +
                               std::to_string(green.blue) + ";48;2;" + std::to_string(grey.red) + ';' +
                               std::to_string(grey.green) + ';' + std::to_string(grey.blue) + 'm';
  EXPECT_NE(std::find(faded.controls.begin(), faded.controls.end(), expected), faded.controls.end());

  // A register no cell is seen through changes nothing on the terminal.
  DacRegisters other = half;
  // Index 189 is the red part of DAC register 63. The frame uses only colours 2 and 7, which do
  // not look through that register.
  other[3 * 63] = 0;
  EXPECT_EQ(renderer.render(f, other), "");
}

TEST(RendererTest, TheScreenStandsCentredInALargerTerminal) {
  struct Case {
    TerminalSize size;
    int column;
    int row;
  };
  // The origin is half of the spare space, rounded down, plus 1. For 201 x 50 that is 121 / 2 + 1
  // = 61 and 25 / 2 + 1 = 13; a single spare column or row, as in 81 x 26, goes to the right or
  // the bottom.
  for (const Case& c : {Case{{80, 25}, 1, 1}, Case{{81, 26}, 1, 1}, Case{{100, 30}, 11, 3}, Case{{201, 50}, 61, 13}}) {
    Renderer renderer(ColourMode::ansi16, c.size);
    EXPECT_EQ(renderer.originColumn(), c.column);
    EXPECT_EQ(renderer.originRow(), c.row);
    const Parsed p = parse(renderer.render(filled('#', 0x07), kVga));
    // Outside the 80 x 25 cells something old may still stand, so a larger terminal is cleared
    // first. At the exact size the cells cover everything and no clearing is expected.
    const bool margins = c.size.columns > 80 || c.size.rows > 25;
    EXPECT_EQ(std::find(p.controls.begin(), p.controls.end(), "\x1b[2J") != p.controls.end(), margins);
    // The first cell goes to the screen's top-left corner, and the screen's 2000 cells are all written.
    const auto home =
        std::find_if(p.controls.begin(), p.controls.end(), [](const std::string& s) { return s.back() == 'H'; });
    // Fatal, because the iterator is dereferenced below.
    ASSERT_NE(home, p.controls.end());
    // A coordinate of 1 is the default of the sequence and is left out, so the corner at 1,1 needs
    // no parameters at all.
    const std::string expected = c.column == 1 && c.row == 1 ? "\x1b[H"
                                 : c.column == 1
                                     ? "\x1b[" + std::to_string(c.row) + "H"
                                     : "\x1b[" + std::to_string(c.row) + ';' + std::to_string(c.column) + 'H';
    EXPECT_EQ(*home, expected);
    EXPECT_EQ(p.text, std::string(kScreenCells, '#'));
  }
}

TEST(RendererTest, ASmallTerminalShowsANoticeUntilResized) {
  // One column too few, one row too few, and both far too small: either dimension alone is enough
  // for the notice.
  for (const TerminalSize size : {TerminalSize{79, 25}, TerminalSize{80, 24}, TerminalSize{20, 5}}) {
    Renderer renderer(ColourMode::ansi16, size);
    EXPECT_FALSE(renderer.fits());
    const Frame f = filled('#', 0x07);
    const Parsed p = parse(renderer.render(f, kVga));
    EXPECT_EQ(p.text.find('#'), std::string::npos);
    // The phrase is 30 characters long, so on the terminal of 20 columns only its beginning is
    // looked for.
    EXPECT_NE(p.text.find(size.columns >= 30 ? "at least 80 columns x 25 rows." : "at least"), std::string::npos);
    // And how to get there, where it fits.
    if (size.rows >= 6) {
      EXPECT_NE(p.text.find("xterm -geometry 80x25"), std::string::npos);
    }
    // The notice is remembered like a frame and is not sent a second time.
    EXPECT_EQ(renderer.render(f, kVga), "");
    // The resize must make the renderer forget the notice, so that the same unchanged frame is now
    // painted in full.
    renderer.resize({80, 25});
    EXPECT_EQ(parse(renderer.render(f, kVga)).text, std::string(kScreenCells, '#'));
  }
}

TEST(RendererTest, TheCursorEndsTheFrame) {
  Renderer renderer(ColourMode::ansi16);
  Frame f = filled('.', 0x07);
  f.cursor = {5, 3, true};
  std::string out = renderer.render(f, kVga);
  // The cursor is moved and given its shape before it is shown, so it does not flash at an old
  // place or in an old form. The end of synchronized output comes last.
  EXPECT_TRUE(out.ends_with("\x1b[3;5H\x1b[3 q\x1b[?25h" + std::string(kEnd)));
  f.cursor.column = 20;
  // From column 5 to 20 the move is relative, 15 to the right. One row down in the same column is
  // then a bare line feed, which does not go back to column 1.
  EXPECT_EQ(renderer.render(f, kVga), "\x1b[15C");
  f.cursor.row = 4;
  EXPECT_EQ(renderer.render(f, kVga), "\n");
  f.cursor.visible = false;
  EXPECT_EQ(renderer.render(f, kVga), "\x1b[?25l");
}

// A short frame, which one write hands on whole, goes out bare and leaves a shown cursor shown; a whole repaint
// and a long frame come in synchronized output, the cursor hidden over their changes and shown again after them.
TEST(RendererTest, OnlyAWholeRepaintOrALongFrameIsWrappedAndHidesTheCursor) {
  // The two cursor fields describe the second frame. The first frame is the same in all cases,
  // with the cursor shown at column 5 of row 3.
  struct Case {
    const char* what;
    int changedRows;  // rows rewritten in many colours: each some 400 bytes
    bool cursorMoves;
    bool cursorShownAfter;
    bool wrapped;
  };
  const std::vector<Case> cases{
      {"a cell, the cursor where it was", 0, false, true, false},
      {"a cell, the cursor moved but still shown", 0, true, true, false},
      {"a cell, the cursor hidden", 0, false, false, false},
      {"a long frame, the cursor moved", 6, true, true, true},
  };
  for (const Case& c : cases) {
    Renderer renderer(ColourMode::ansi16);
    Frame f = filled('.', 0x07);
    f.cursor = {5, 3, true};
    const std::string whole = renderer.render(f, kVga);
    EXPECT_TRUE(whole.starts_with(kBegin) && whole.ends_with(kEnd)) << c.what << ": a whole repaint is wrapped";
    f.at(40, 14) = {'X', 0x1F};
    // Fills rows 16 to 21. Neighbouring cells differ in letter and in foreground, so no run can be
    // shortened and the frame grows long.
    for (int row = 1; row <= c.changedRows; ++row)
      for (int column = 1; column <= kScreenColumns; ++column)
        f.at(column, row + 15) = {static_cast<std::uint8_t>('a' + column % 26),
                                  static_cast<std::uint8_t>(column % 7 + 1)};
    if (c.cursorMoves) f.cursor.column = 30;
    f.cursor.visible = c.cursorShownAfter;
    const std::string out = renderer.render(f, kVga);
    EXPECT_EQ(out.starts_with(kBegin) && out.ends_with(kEnd), c.wrapped) << c.what;
    // Looks at the whole output, since the check before it would not see a begin that stands in
    // the middle.
    EXPECT_EQ(out.find(kBegin) != std::string::npos, c.wrapped) << c.what;
    const bool hides = out.find("\x1b[?25l") != std::string::npos;
    const bool shows = out.find("\x1b[?25h") != std::string::npos;
    // Two reasons to hide: a wrapped frame covers its changes, or the frame itself asks for a
    // hidden cursor. An unwrapped frame with a shown cursor never hid it, and so need not show it
    // again either.
    EXPECT_EQ(hides, c.wrapped || !c.cursorShownAfter) << c.what;
    EXPECT_EQ(shows, c.wrapped && c.cursorShownAfter) << c.what;
    if (c.wrapped && c.cursorShownAfter) {
      EXPECT_LT(out.find("\x1b[?25l"), out.find("\x1b[?25h")) << c.what;
    }
    // And a frame that only moves the cursor after it: the motion alone.
    ++f.cursor.column;
    // A hidden cursor may move in the frame without a byte being sent; a shown one needs a single
    // step right.
    EXPECT_EQ(renderer.render(f, kVga), c.cursorShownAfter ? "\x1b[C" : "") << c.what;
  }
}

TEST(RendererTest, TheCursorShapeIsSentWhenAShownCursorChangesIt) {
  constexpr std::string_view kUnderline = "\x1b[3 q";
  constexpr std::string_view kBlock = "\x1b[1 q";
  struct Step {
    const char* what;
    bool visible;
    CursorShape shape;
    std::string_view expected;  // the DECSCUSR in the frame, or empty for none
  };
  // The steps run in order on one renderer, each from the state the last one left. The block goes
  // out once, when the field inserts; hidden and shown again as a block it is not repeated. The
  // underline asked for while hidden is held back until the cursor is shown.
  const Step steps[] = {
      {"hidden: the user's shape stays", false, CursorShape::block, ""},
      {"hidden, still", false, CursorShape::underline, ""},
      {"shown as an underline", true, CursorShape::underline, kUnderline},
      {"shown, moved", true, CursorShape::underline, ""},
      {"a field inserts", true, CursorShape::block, kBlock},
      {"hidden as a block", false, CursorShape::block, ""},
      {"shown again as a block", true, CursorShape::block, ""},
      {"hidden, asked for an underline", false, CursorShape::underline, ""},
      {"shown as an underline again", true, CursorShape::underline, kUnderline},
  };
  Renderer renderer(ColourMode::palette256);
  Frame f = filled('.', 0x07);
  int column = 1;
  for (const Step& step : steps) {
    // The column changes with each step, so that a move alone can be seen not to send the shape.
    f.cursor = {++column, 3, step.visible, step.shape};
    const std::string out = renderer.render(f, kVga);
    const Parsed p = parse(out);
    std::vector<std::string> shapes;
    for (const std::string& c : p.controls)
      if (c.ends_with(" q")) shapes.push_back(c);
    EXPECT_EQ(shapes,
              step.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::string(step.expected)})
        << step.what;
    if (!step.expected.empty()) {
      // The other way round, the cursor would appear for a moment in its old shape.
      EXPECT_LT(out.find(step.expected), out.find("\x1b[?25h")) << step.what << ": the shape before the cursor shows";
    }
  }
  // After a suspend or a resize the terminal may show the user's shape again.
  renderer.invalidate();
  // The last step left an underlined cursor shown, so nothing but invalidate() can cause the shape
  // to be sent here.
  EXPECT_NE(renderer.render(f, kVga).find(kUnderline), std::string::npos);
}

// What the Linux console shows for the bytes it is sent: its SGR rules (90-97 set bold as well as the colour,
// 30-37 leave bold as it is, 100-107 are the dark backgrounds 40-47), its palette (ESC ] P, ESC ] R), cursor
// motion (CUP, CUU/CUD/CUF/CUB, CHA, VPA, CR, LF, BS), erasing and UTF-8 text.
class LinuxConsoleModel {
 public:
  struct Shown {
    char32_t glyph = ' ';
    int foreground = 7;  // ANSI 0..15 as seen: bold makes 0..7 bright
    int background = 0;  // ANSI 0..7
  };

  LinuxConsoleModel() { palette_ = kDefaultPalette; }

  // Cells, colours, bold, palette and cursor stay from one call to the next, so successive frames
  // can be fed to one model. A call must not end inside a sequence. A failed ASSERT leaves this
  // call only; the test that called it goes on.
  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == ']') {
        // ESC ] P n rrggbb sets a colour, ESC ] R gives back the console's own; nothing else comes this way.
        ASSERT_LT(i + 2, bytes.size());
        if (bytes[i + 2] == 'R') {
          palette_ = kDefaultPalette;
          i += 3;
          continue;
        }
        ASSERT_EQ(bytes[i + 2], 'P') << "an OSC the console does not take";
        // Ten bytes in all: ESC ] P, one hex digit for the index and six for the colour.
        ASSERT_LE(i + 10, bytes.size());
        unsigned index = 0;
        unsigned red = 0;
        unsigned green = 0;
        unsigned blue = 0;
        // The field widths split the seven digits that have nothing between them: 40000aa reads as
        // index 4 with red 00, green 00 and blue aa.
        ASSERT_EQ(std::sscanf(std::string(bytes.substr(i + 3, 7)).c_str(), "%1x%2x%2x%2x", &index, &red, &green, &blue),
                  4);
        palette_[index] = {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                           static_cast<std::uint8_t>(blue)};
        i += 10;
      } else if (byte == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0x20 &&
               static_cast<unsigned char>(bytes[j]) <= 0x3F)
          ++j;
        ASSERT_LT(j, bytes.size());
        control(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j + 1;
      } else if (byte == '\r') {
        column_ = 1;
        ++i;
      } else if (byte == '\n') {
        // Keeps the column. On the last row the cursor stays where it is; scrolling is not
        // modelled.
        row_ = std::min(row_ + 1, kScreenRows);
        ++i;
      } else if (byte == '\b') {
        column_ = std::max(column_ - 1, 1);
        ++i;
      } else {
        ASSERT_GE(byte, 0x20) << "control byte " << int(byte);
        // The first byte tells the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
        // otherwise four.
        const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        // The shift leaves the value bits of the first byte, 0x0F for a length of three. E2 96 92
        // then gives 0x2, 0x16 and 0x12, six bits added each time, which makes U+2592.
        char32_t code = length == 1 ? byte : byte & (0x3F >> (length - 1));
        for (int k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        at(column_, row_) = {code, shownForeground(), background_};
        column_ = std::min(column_ + 1, kScreenColumns);  // autowrap is off
        i += static_cast<std::size_t>(length);
      }
    }
  }
  // Columns and rows count from 1, so column 80 of row 25 is index 24 * 80 + 79 = 1999, the last
  // cell.
  Shown& at(int column, int row) { return cells_[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)]; }
  Rgb colour(int ansi) const { return palette_[static_cast<std::size_t>(ansi)]; }
  // Tells whether the palette was given back; a console still showing programmed colours gives
  // false.
  bool ownPalette() const { return palette_ == kDefaultPalette; }

  // The console's own colours, in ANSI order.
  static constexpr std::array<Rgb, 16> kDefaultPalette{{{0x00, 0x00, 0x00},
                                                        {0xaa, 0x00, 0x00},
                                                        {0x00, 0xaa, 0x00},
                                                        {0xaa, 0x55, 0x00},
                                                        {0x00, 0x00, 0xaa},
                                                        {0xaa, 0x00, 0xaa},
                                                        {0x00, 0xaa, 0xaa},
                                                        {0xaa, 0xaa, 0xaa},
                                                        {0x55, 0x55, 0x55},
                                                        {0xff, 0x55, 0x55},
                                                        {0x55, 0xff, 0x55},
                                                        {0xff, 0xff, 0x55},
                                                        {0x55, 0x55, 0xff},
                                                        {0xff, 0x55, 0xff},
                                                        {0x55, 0xff, 0xff},
                                                        {0xff, 0xff, 0xff}}};

 private:
  // Worked out when a cell is written, so a later change of bold leaves the cells already on the
  // screen alone. Foreground 1 with bold gives 9.
  int shownForeground() const { return bold_ && foreground_ < 8 ? foreground_ + 8 : foreground_; }
  // An erased cell takes the background set at that moment, the behaviour that the renderer's
  // erasing of coloured blanks depends on.
  void erase(int column, int row) { at(column, row) = {' ', shownForeground(), background_}; }

  void control(std::string_view parameters, char final) {
    // Private modes such as 2026 and ?25, and the cursor shape with its space, change no cell and
    // are passed over.
    if (!parameters.empty() && (parameters[0] == '?' || parameters.back() == ' ')) return;  // modes, cursor shape
    // Starts with one 0, so that a missing parameter reads as 0: an empty list gives {0} and 97;44
    // gives {97, 44}.
    std::vector<int> p{0};
    for (char c : parameters) {
      if (c == ';') {
        p.push_back(0);
      } else {
        p.back() = p.back() * 10 + (c - '0');
      }
    }
    // A count of 0 or none means 1, as ESC [ C moves one column.
    const int n = std::max(1, p[0]);
    switch (final) {
      case 'H':
        row_ = std::max(1, p[0]);
        column_ = p.size() > 1 ? std::max(1, p[1]) : 1;
        break;
      case 'A': row_ = std::max(1, row_ - n); break;
      case 'B': row_ = std::min(kScreenRows, row_ + n); break;
      case 'C': column_ = std::min(kScreenColumns, column_ + n); break;
      case 'D': column_ = std::max(1, column_ - n); break;
      case 'G': column_ = std::min(kScreenColumns, n); break;
      case 'd': row_ = std::min(kScreenRows, n); break;
      // The three erasing sequences leave the cursor in place. X stops at the right edge and does
      // not run on into the next row.
      case 'X':
        for (int c = column_; c < column_ + n && c <= kScreenColumns; ++c) erase(c, row_);
        break;
      case 'K':
        for (int c = column_; c <= kScreenColumns; ++c) erase(c, row_);
        break;
      case 'J':
        for (int r = 1; r <= kScreenRows; ++r)
          for (int c = 1; c <= kScreenColumns; ++c) erase(c, r);
        break;
      case 'm':
        // Each number is applied on its own, from left to right. The longer forms that begin with
        // 38 or 48 are not understood, so the model suits frames in 16 colours.
        for (int v : p) sgr(v);
        break;
      default: break;  // scroll region; anything else the console ignores (REP among them)
    }
  }

  void sgr(int v) {
    if (v == 0) {
      foreground_ = 7;
      background_ = 0;
      bold_ = false;
    } else if (v == 1) {
      bold_ = true;
    } else if (v == 22) {
      bold_ = false;
    } else if (v >= 30 && v <= 37) {
      foreground_ = v - 30;
    } else if (v == 39) {
      foreground_ = 7;
    } else if (v >= 40 && v <= 47) {
      background_ = v - 40;
    } else if (v == 49) {
      background_ = 0;
    } else if (v >= 90 && v <= 97) {
      // Bold stays set after this, so a following 31 still shows as bright red until 22 or 0
      // clears it. The renderer has to allow for that on this console.
      bold_ = true;
      foreground_ = v - 90;
    } else if (v >= 100 && v <= 107) {
      background_ = v - 100;
    }
  }

  std::array<Shown, kScreenCells> cells_{};
  std::array<Rgb, 16> palette_{};
  int column_ = 1;
  int row_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  bool bold_ = false;
};

TEST(RendererTest, TheConsoleModelKeepsBoldAfterABrightColour) {
  LinuxConsoleModel console;
  // A turns bold on through 91. B's 31 leaves it on and shows 9 again, C clears it with 22 and
  // shows 1, and D's 101 gives the dark background 1.
  console.feed("\x1b[H\x1b[91mA\x1b[31mB\x1b[22;31mC\x1b[101mD");
  EXPECT_EQ(console.at(1, 1).foreground, 9);
  EXPECT_EQ(console.at(2, 1).foreground, 9);
  EXPECT_EQ(console.at(3, 1).foreground, 1);
  EXPECT_EQ(console.at(4, 1).background, 1);
}

TEST(RendererTest, OnTheLinuxConsoleADarkForegroundAfterABrightOneShowsDark) {
  // Frames with bright and dark foregrounds side by side, as the shade after the title's bright letters.
  std::mt19937 random(19890701);
  // The seed is fixed, so a failing step comes back under the same number. Another standard
  // library may draw other values, since the distribution's method is left to it.
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  Renderer renderer(ColourMode::ansi16, {}, Renderer::Options{.abilities = {}, .brightSetsBold = true});
  LinuxConsoleModel console;
  Frame f = filled(0xB1, 0x72);
  for (int step = 0; step < 200; ++step) {
    const int row = pick(1, 25);
    const int left = pick(1, 80);
    // The end is drawn again at each pass of the loop, so short runs are more frequent than long
    // ones. The min keeps the run inside the row.
    for (int c = left; c <= std::min(80, left + pick(0, 30)); ++c) {
      // Backgrounds stop at 7, as the console has no bright ones, while foregrounds use all 16.
      // About one cell in four is a blank.
      f.at(c, row) = {static_cast<std::uint8_t>(pick(0, 3) == 0 ? 0x20 : pick(0x21, 0xFE)),
                      static_cast<std::uint8_t>(pick(0, 7) << 4 | pick(0, 15))};
    }
    // The renderer and the console both carry on through all 200 steps, so if they ever disagree
    // about the pen or the cursor, a later cell shows it.
    console.feed(renderer.render(f, kVga));
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenColumns; ++c) {
        const Cell& cell = f.at(c, r);
        const LinuxConsoleModel::Shown& shown = console.at(c, r);
        ASSERT_EQ(shown.background, cgaToAnsi(cell.attribute >> 4)) << "step " << step << " at " << c << "," << r;
        // A blank shows no foreground, so the renderer may leave whichever one was set; only its
        // background has to match.
        if (cell.character == 0x20) continue;
        ASSERT_EQ(shown.glyph, cp437ToUnicode(cell.character)) << "step " << step << " at " << c << "," << r;
        ASSERT_EQ(shown.foreground, cgaToAnsi(cell.attribute & 0x0F)) << "step " << step << " at " << c << "," << r;
      }
    }
  }
}

// The DAC scaled towards black, as a fade step leaves it (step 0 is the full palette, 24 black).
DacRegisters fadeStep(int step) {
  DacRegisters dac = kVga;
  // Scaled from the full palette and not from the step before, so rounding does not add up: 42
  // becomes 21 at step 12 and 0 at step 24. The product is an int and cannot overflow the byte.
  for (auto& v : dac) v = static_cast<std::uint8_t>(v * (24 - step) / 24);
  return dac;
}

Renderer::Options withPalette() {
  Renderer::Options options;
  options.abilities.palette = true;
  return options;
}

// The one OSC 4 sequence that sets each ANSI index to the colour text colour c shows through the DAC.
std::string paletteSet(std::initializer_list<std::pair<int, int>> entries, const DacRegisters& dac) {
  // Each pair is an ANSI index and a text colour, as in {9, 12} for bright red, and must come in
  // the order the renderer sends them. With the full palette {2, 2} gives ESC ] 4;2;#00aa00 and
  // the closing ESC \.
  std::string out = "\x1b]4";
  for (const auto& [index, c] : entries) {
    const Rgb rgb = colourRgb(dac, c);
    char text[64];
    std::snprintf(text, sizeof text, ";%d;#%02x%02x%02x", index, rgb.red, rgb.green, rgb.blue);
    out += text;
  }
  return out + "\x1b\\";
}

// Cuts the OSC sequences out of a frame's bytes; the rest is left in rest.
std::vector<std::string> oscs(std::string_view out, std::string* rest = nullptr) {
  std::vector<std::string> found;
  std::string left;
  for (std::size_t i = 0; i < out.size();) {
    if (out.substr(i, 2) == "\x1b]") {
      // The sequences are expected to end with ESC \; the 2 added to end takes those two bytes
      // along.
      const std::size_t end = out.find("\x1b\\", i);
      found.emplace_back(out.substr(i, end + 2 - i));
      i = end + 2;
    } else {
      left += out[i++];
    }
  }
  if (rest) *rest = left;
  return found;
}

// What the terminal answered is what it shows until a colour is programmed: only the colours that differ go out,
// whether the answers came before the first frame or after it. Once one was programmed, a new full screen takes the
// palette as unknown again. The session hid the cursor entering the full screen: nobody hides it twice.
TEST(RendererTest, TheAnsweredPaletteIsProgrammedOnlyWhereItDiffers) {
  TerminalAbilities answered;
  answered.palette = true;
  // The answers are kept in ANSI order while colourRgb() counts in CGA order, hence the
  // translation of the index.
  for (int c = 0; c < 16; ++c) answered.userPalette[static_cast<std::size_t>(cgaToAnsi(c))] = colourRgb(kVga, c);
  answered.userPalette[7] = {1, 2, 3};  // light grey differs
  Frame f = filled(0xB1, 0x72);
  // These blanks bring black into use as a background. Their yellow foreground is not seen, so
  // index 11 must not appear in the sequences below.
  for (int c = 1; c <= 80; ++c) f.at(c, 25) = {0x20, 0x0E};
  for (const bool late : {false, true}) {
    Renderer renderer(ColourMode::palette256);
    if (late) {
      renderer.enteredFullScreen();
      // Without the palette ability the colours are named from the fixed cube, so no index is
      // programmed yet.
      EXPECT_TRUE(oscs(renderer.render(f, kVga)).empty());
      renderer.setAbilities(answered);
    } else {
      renderer.setAbilities(answered);
      renderer.enteredFullScreen();
    }
    const std::string out = renderer.render(f, kVga);
    // The frame uses indices 0, 2 and 7. The answers already agree for 0 and 2, which leaves light
    // grey alone to be sent.
    EXPECT_EQ(oscs(out), (std::vector<std::string>{paletteSet({{7, 7}}, kVga)})) << (late ? "late" : "at once");
    EXPECT_EQ(out.find("\x1b[?25l"), std::string::npos) << (late ? "late" : "at once");
    renderer.enteredFullScreen();
    // Black and green match the answers as before, but after a colour was programmed those answers
    // no longer count, and all three go out.
    EXPECT_EQ(oscs(renderer.render(f, kVga)), (std::vector<std::string>{paletteSet({{0, 0}, {2, 2}, {7, 7}}, kVga)}))
        << (late ? "late" : "at once") << ": programmed once, unknown after";
  }
}

TEST(RendererTest, WithTheTerminalsPaletteAFadeStepProgramsItsColours) {
  for (const ColourMode mode : {ColourMode::ansi16, ColourMode::palette256, ColourMode::truecolor}) {
    Renderer renderer(mode, {}, withPalette());
    ASSERT_TRUE(renderer.programsPalette());
    // Green on light grey and black blanks: three text colours, three indices.
    Frame f = filled(0xB1, 0x72);
    for (int c = 1; c <= 80; ++c) f.at(c, 25) = {0x20, 0x0E};
    std::string rest;
    const std::vector<std::string> first = oscs(renderer.render(f, kVga), &rest);
    EXPECT_EQ(first, (std::vector<std::string>{paletteSet({{0, 0}, {2, 2}, {7, 7}}, kVga)}));
    // The cells name the indices with the short codes (green is ANSI 2, light grey 7).
    EXPECT_NE(rest.find("\x1b[32;47m"), std::string::npos);

    for (int step = 1; step <= 24; ++step) {
      const DacRegisters dac = fadeStep(step);
      // The frame is the same at each step and only the DAC gets darker, so whatever is sent comes
      // from the fade.
      const std::string out = renderer.render(f, dac);
      // Black stays black: only the colours that change are programmed.
      EXPECT_EQ(oscs(out, &rest), (std::vector<std::string>{paletteSet({{2, 2}, {7, 7}}, dac)})) << "step " << step;
      EXPECT_EQ(rest, "") << "step " << step << ": no cell is repainted";
      EXPECT_LT(out.size(), 100u);
    }
    // A register no used colour goes through, and the same DAC again: nothing to send.
    DacRegisters other = fadeStep(24);
    other[3 * 63] = 63;
    EXPECT_EQ(renderer.render(f, other), "");
    // A colour the screen starts to use is programmed as it appears.
    f.at(5, 5) = {'x', 0x7C};
    // 0x7C is bright red on light grey. Light grey is already programmed, so only text colour 12
    // is new, at ANSI index 9.
    EXPECT_EQ(oscs(renderer.render(f, other)), (std::vector<std::string>{paletteSet({{9, 12}}, other)}));
    // After a suspend (the session gives the palette back) every colour in use is programmed again.
    renderer.invalidate();
    EXPECT_EQ(oscs(renderer.render(f, other)),
              (std::vector<std::string>{paletteSet({{0, 0}, {2, 2}, {7, 7}, {9, 12}}, other)}));
  }
}

TEST(RendererTest, WithoutThePaletteAFadeStepRepaints) {
  for (const ColourMode mode : {ColourMode::truecolor, ColourMode::palette256}) {
    Renderer renderer(mode, {});
    EXPECT_FALSE(renderer.programsPalette());
    // Nothing was programmed, so leaving must not touch the user's colours.
    EXPECT_EQ(renderer.paletteGiveBack(), "");
    const Frame f = filled(0xB1, 0x72);
    renderer.render(f, kVga);
    const std::string out = renderer.render(f, fadeStep(12));
    EXPECT_TRUE(oscs(out).empty());
    // The counterpart of the palette fade: the same kind of step costs a repaint of all the cells.
    EXPECT_EQ(parse(out).text, repeated(glyph(0xB1), kScreenCells));
  }
}

TEST(RendererTest, ThePaletteGiveBackResetsEveryIndexItMaySet) {
  // This renderer has painted nothing, yet all 16 indices are named: the list does not depend on
  // which colours were really set.
  EXPECT_EQ(Renderer(ColourMode::palette256, {}, withPalette()).paletteGiveBack(),
            "\x1b]104;0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15\x1b\\");
  EXPECT_EQ(Renderer(ColourMode::ansi16, {}, withPalette()).paletteGiveBack(),
            "\x1b]104;0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15\x1b\\");
}

TEST(RendererTest, WhereTheTerminalRepeatsARunOfOneGlyphIsSentWithRep) {
  struct Case {
    const char* what;
    std::uint8_t character;
    int count;
    bool repeat;
    std::string expected;  // the text and sequences that paint the run
  };
  const std::string shade = glyph(0xB1);
  // The sequence takes four bytes with a count of one digit. Six x cost 6 bytes against 1 + 4, so
  // it pays; five cost 5 either way and stay plain. The shade glyph is three bytes long, so three
  // of them cost 9 against 3 + 4. The count is that of the further copies, 79 for a row of 80.
  const std::vector<Case> cases{
      {"ASCII five times: as long", 'x', 5, true, "xxxxx"},
      {"ASCII six times", 'x', 6, true, "x\x1b[5b"},
      {"a box glyph twice: as long", 0xB1, 2, true, repeated(shade, 2)},
      {"a box glyph three times", 0xB1, 3, true, shade + "\x1b[2b"},
      {"a whole row", 0xB1, 80, true, shade + "\x1b[79b"},
      {"no REP where the terminal was not seen to do it", 0xB1, 80, false, repeated(shade, 80)},
  };
  for (const Case& c : cases) {
    Renderer::Options options;
    options.abilities.repeat = c.repeat;
    Renderer renderer(ColourMode::ansi16, {}, options);
    Frame f = filled('.', 0x07);
    renderer.render(f, kVga);
    for (int column = 1; column <= c.count; ++column) f.at(column, 10).character = c.character;
    // The cell after the run is written too, so the cursor must stand right after the repeated glyphs.
    if (c.count < 80) f.at(c.count + 1, 10).character = 'z';
    const std::string after = c.count < 80 ? "z" : "";
    // No motion may stand between the run and the z: the repeated glyphs must have moved the
    // cursor as written ones do. The run begins in column 1, so the position names only row 10.
    EXPECT_EQ(renderer.render(f, kVga), "\x1b[10H" + c.expected + after) << c.what;
  }
}

TEST(RendererTest, InvalidatePaintsEverythingAgain) {
  Renderer renderer(ColourMode::palette256);
  const Frame f = filled('#', 0x07);
  renderer.render(f, kVga);
  renderer.invalidate();
  const std::string out = renderer.render(f, kVga);
  // After invalidate() the pen is unknown, so the repaint begins with a reset before any colour is
  // relied on.
  EXPECT_TRUE(out.starts_with(std::string(kBegin) + "\x1b[0m"));
  EXPECT_EQ(parse(out).text, std::string(kScreenCells, '#'));
}

TEST(RendererTest, OnTheLinuxConsoleTheFadeGoesThroughItsPalette) {
  Renderer renderer(ColourMode::ansi16, {},
                    Renderer::Options{.abilities = {}, .brightSetsBold = true, .consolePalette = true});
  ASSERT_TRUE(renderer.programsPalette());
  LinuxConsoleModel console;
  // Every text colour on every background the console has.
  Frame f = filled(0xB1, 0x72);
  // Attributes 0 to 127 are 16 foregrounds on 8 backgrounds. They fill row 3 and the first 48
  // columns of row 4.
  for (int c = 0; c < 128; ++c)
    f.at(c % 80 + 1, c / 80 + 3) = {static_cast<std::uint8_t>('A' + c % 26), static_cast<std::uint8_t>(c)};
  for (int step = 0; step <= 24; ++step) {
    const DacRegisters dac = fadeStep(step);
    const std::string out = renderer.render(f, dac);
    console.feed(out);
    if (step > 0) {
      // Setting one colour takes ten bytes on this console, so even all 16 come to 160.
      EXPECT_LT(out.size(), 200u) << "step " << step << ": a fade step sets colours, it repaints no cell";
    }
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenColumns; ++c) {
        const Cell& cell = f.at(c, r);
        const LinuxConsoleModel::Shown& shown = console.at(c, r);
        // Compares the colours as seen through the console's palette and not the indices, since
        // the cells keep their indices while the palette darkens under them.
        ASSERT_EQ(console.colour(shown.background), colourRgb(dac, cell.attribute >> 4))
            << "step " << step << " at " << c << "," << r;
        ASSERT_EQ(console.colour(shown.foreground), colourRgb(dac, cell.attribute & 0x0F))
            << "step " << step << " at " << c << "," << r;
      }
    }
  }
  // At step 24 the programmed colours are black, so this shows that the give-back below really has
  // something to undo.
  EXPECT_FALSE(console.ownPalette());
  console.feed(renderer.paletteGiveBack());
  EXPECT_TRUE(console.ownPalette());
}

TEST(RendererTest, AnswersThatComeLateRepaintOnlyWhatTheyChange) {
  struct Case {
    const char* what;
    ColourMode mode;
    TerminalAbilities abilities;
    bool paletteSet;    // the palette is programmed
    bool cellsPainted;  // some cell is painted again
  };
  TerminalAbilities repeat;
  repeat.repeat = true;
  TerminalAbilities palette;
  palette.palette = true;
  const std::vector<Case> cases{
      {"nothing learnt", ColourMode::ansi16, {}, false, false},
      {"nothing learnt, 256 colours", ColourMode::palette256, {}, false, false},
      {"REP: the cells shown stay right", ColourMode::ansi16, repeat, false, false},
      // The 16 colours name the same indices, which now get the program's colours.
      {"the palette, 16 colours", ColourMode::ansi16, palette, true, false},
      // The cube colours give way to the 16 programmed indices.
      {"the palette, 256 colours", ColourMode::palette256, palette, true, true},
  };
  for (const Case& c : cases) {
    Renderer renderer(c.mode);
    const Frame f = desktopLike();
    renderer.render(f, kVga);
    // Comes between two renders of the same frame, so anything in the second output is due to the
    // abilities alone.
    renderer.setAbilities(c.abilities);
    std::string rest;
    const std::string out = renderer.render(f, kVga);
    const std::vector<std::string> set = oscs(out, &rest);
    // All the colours go out in one sequence, so the number found is 1 or 0.
    EXPECT_EQ(set.size(), c.paletteSet ? 1u : 0u) << c.what;
    const Parsed p = parse(rest);
    EXPECT_EQ(!p.text.empty(), c.cellsPainted) << c.what;
    // A whole repaint begins with this reset, so its absence shows that the renderer kept its
    // knowledge of the screen.
    EXPECT_EQ(rest.find("\x1b[0m"), std::string::npos) << c.what << ": not a whole repaint";
  }
}

}  // namespace
}  // namespace quindle::platform::terminal
