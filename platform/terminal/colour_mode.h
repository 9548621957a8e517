// How colours reach the terminal: the colour mode it understands, and the SGR parameters naming a colour.
// Shared by the renderer and the plain console, so both speak the same colours.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/palette.h"

namespace quindle::platform::terminal {

enum class ColourMode : std::uint8_t { ansi16, palette256, truecolor };

// From the COLORTERM and TERM environment values (empty when unset).
ColourMode chooseColourMode(std::string_view colorterm, std::string_view term);

// The Linux console (TERM linux, linux-16color, ...): its 90-97 set bold as well as the colour, and 30-37 leave
// that bold on.
bool brightForegroundSetsBold(std::string_view term);
// The Linux console, which takes its 16 colours by ESC ] P and gives them back by ESC ] R.
bool linuxConsole(std::string_view term);

// Whether erasing (ECH, EL, ED) fills the cells with the current background, from TERM, STY (set inside GNU screen)
// and TMUX. Every terminal in common use does, whatever its terminfo entry says (Debian's tmux and kitty entries
// leave out bce), except GNU screen, which fills them with the default background.
bool erasesFillBackground(std::string_view term, std::string_view sty, std::string_view tmux);
// Whether the terminal is GNU screen's: it erases without the background colour, and while an application has
// the mouse on it holds a lone Esc back until the next key comes.
bool underGnuScreen(std::string_view term, std::string_view sty, std::string_view tmux);

// A colour as the terminal is told it: packed 0xRRGGBB in truecolor, a palette index (0..15 in ANSI order,
// 16..255) otherwise. Two colours that give the same value look the same on the terminal.
int terminalColour(ColourMode mode, Rgb rgb);

// The nearest entry of the fixed 6x6x6 cube and grey ramp (16..255); the themeable 0..15 are left out.
int nearestPalette256(Rgb rgb);
// The nearest of the 16 VGA text colours, as an ANSI index (ANSI 1 is red where CGA 1 is blue).
int nearestAnsi16(Rgb rgb);
// CGA/VGA text colour 0..15 to the ANSI colour index that shows it.
int cgaToAnsi(int cgaColour);

// Appends the SGR parameters (no CSI, no final 'm') that select a terminal colour as fore- or background.
void appendSgrColour(std::string& out, ColourMode mode, int colour, bool background);
// Their length, without writing them (inline: the painter weighs a pen change for every run it might paint next).
constexpr int sgrColourLength(ColourMode mode, int colour, bool background) {
  const auto digits = [](int n) { return n < 10 ? 1 : n < 100 ? 2 : 3; };
  switch (mode) {
    case ColourMode::truecolor:  // 38;2;r;g;b
      return 7 + digits((colour >> 16) & 0xFF) + digits((colour >> 8) & 0xFF) + digits(colour & 0xFF);
    case ColourMode::palette256: return 5 + digits(colour);  // 38;5;n
    case ColourMode::ansi16: break;
  }
  return background && colour >= 8 ? 3 : 2;  // 30-37, 90-97, 40-47, 100-107
}

}  // namespace quindle::platform::terminal
