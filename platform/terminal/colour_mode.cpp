#include "platform/terminal/colour_mode.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <limits>

namespace quindle::platform::terminal {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

int distance(Rgb a, Rgb b) {
  const int dr = a.red - b.red;
  const int dg = a.green - b.green;
  const int db = a.blue - b.blue;
  return dr * dr + dg * dg + db * db;
}

constexpr std::array<int, 6> kCubeLevels{0, 95, 135, 175, 215, 255};

int nearestCubeStep(int value) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCubeLevels[static_cast<std::size_t>(i)] - value) <
        std::abs(kCubeLevels[static_cast<std::size_t>(best)] - value))
      best = i;
  }
  return best;
}

void appendNumber(std::string& out, int n) {
  // Straight into the sequence: a pen change is a few short numbers, and a frame may try several.
  std::array<char, 12> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr;
  out.append(digits.data(), end);
}

}  // namespace

ColourMode chooseColourMode(std::string_view colorterm, std::string_view term) {
  if (colorterm == "truecolor" || colorterm == "24bit") return ColourMode::truecolor;
  if (contains(term, "-direct")) return ColourMode::truecolor;
  // Terminals known to have the 256-colour palette even where TERM does not say so.
  for (std::string_view name : {"256color", "kitty", "alacritty", "foot", "wezterm"}) {
    if (contains(term, name)) return ColourMode::palette256;
  }
  return ColourMode::ansi16;
}

bool linuxConsole(std::string_view term) { return term == "linux" || term.starts_with("linux-"); }

bool brightForegroundSetsBold(std::string_view term) { return linuxConsole(term); }

bool underGnuScreen(std::string_view term, std::string_view sty, std::string_view tmux) {
  // tmux may run with TERM=screen, and says so in TMUX; a screen started anywhere below us leaves STY behind.
  if (!sty.empty()) return true;
  return term.starts_with("screen") && tmux.empty();
}

bool erasesFillBackground(std::string_view term, std::string_view sty, std::string_view tmux) {
  return !underGnuScreen(term, sty, tmux);
}

int cgaToAnsi(int cgaColour) {
  // CGA has blue in bit 0 and red in bit 2; ANSI the other way round.
  const int c = cgaColour & 0x0F;
  return (c & 0x0A) | ((c & 1) << 2) | ((c >> 2) & 1);
}

int nearestPalette256(Rgb rgb) {
  const int r = nearestCubeStep(rgb.red);
  const int g = nearestCubeStep(rgb.green);
  const int b = nearestCubeStep(rgb.blue);
  const Rgb cube{static_cast<std::uint8_t>(kCubeLevels[static_cast<std::size_t>(r)]),
                 static_cast<std::uint8_t>(kCubeLevels[static_cast<std::size_t>(g)]),
                 static_cast<std::uint8_t>(kCubeLevels[static_cast<std::size_t>(b)])};
  int best = 16 + 36 * r + 6 * g + b;
  int bestDistance = distance(rgb, cube);
  // Grey ramp 232..255: 8, 18, ..., 238.
  for (int i = 0; i < 24; ++i) {
    const auto v = static_cast<std::uint8_t>(8 + 10 * i);
    const int d = distance(rgb, Rgb{v, v, v});
    if (d < bestDistance) {
      bestDistance = d;
      best = 232 + i;
    }
  }
  return best;
}

int nearestAnsi16(Rgb rgb) {
  static const DacRegisters vga = vgaDefaultDac();
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (int c = 0; c < 16; ++c) {
    const int d = distance(rgb, colourRgb(vga, c));
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  return cgaToAnsi(best);
}

int terminalColour(ColourMode mode, Rgb rgb) {
  switch (mode) {
    case ColourMode::truecolor: return (rgb.red << 16) | (rgb.green << 8) | rgb.blue;
    case ColourMode::palette256: return nearestPalette256(rgb);
    case ColourMode::ansi16: break;
  }
  return nearestAnsi16(rgb);
}

void appendSgrColour(std::string& out, ColourMode mode, int colour, bool background) {
  switch (mode) {
    case ColourMode::truecolor:
      out += background ? "48;2;" : "38;2;";
      appendNumber(out, (colour >> 16) & 0xFF);
      out += ';';
      appendNumber(out, (colour >> 8) & 0xFF);
      out += ';';
      appendNumber(out, colour & 0xFF);
      return;
    case ColourMode::palette256:
      out += background ? "48;5;" : "38;5;";
      appendNumber(out, colour);
      return;
    case ColourMode::ansi16:
      // Bright colours as 90-97 / 100-107 rather than bold, which some terminals show as a heavier font.
      appendNumber(out, (colour < 8 ? 30 : 82) + colour + (background ? 10 : 0));
      return;
  }
}

}  // namespace quindle::platform::terminal
