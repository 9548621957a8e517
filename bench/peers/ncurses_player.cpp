// The ncurses peer: plays recorded frames through ncurses (libncursesw) cell for cell, in the colours our renderer
// gives the same cells, so the bytes ncurses sends for them can be set beside ours.
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <map>
#include <utility>

#include "bench/peers/frame_player.h"
#include "platform/cp437.h"
#include "platform/terminal/colour_mode.h"

namespace {

using namespace quindle;
using platform::terminal::ColourMode;

ColourMode modeOf(std::string_view colours) {
  if (colours == "16") return ColourMode::ansi16;
  if (colours == "256") return ColourMode::palette256;
  return ColourMode::truecolor;
}

class NcursesScreen {
 public:
  explicit NcursesScreen(ColourMode mode) : mode_(mode) {
    initscr();
    raw();
    noecho();
    nonl();
    start_color();
    curs_set(0);
    refresh();
  }
  ~NcursesScreen() { endwin(); }
  NcursesScreen(const NcursesScreen&) = delete;
  NcursesScreen& operator=(const NcursesScreen&) = delete;

  void draw(const bench::RecordedFrame& f) {
    for (int row = 1; row <= platform::kScreenRows; ++row) {
      // A blank shows no foreground: it keeps the one before it on the row (at the start, the first one after
      // it), as a plain program's spaces keep the pen of the text around them, so no colour changes for it.
      int penForeground = -1;
      for (int column = 1; column <= platform::kScreenColumns && penForeground < 0; ++column) {
        const platform::Cell& cell = f.frame.at(column, row);
        if (!blank(cell)) penForeground = colourOf(f.dac, cell.attribute & 0x0F);
      }
      for (int column = 1; column <= platform::kScreenColumns; ++column) {
        const platform::Cell& cell = f.frame.at(column, row);
        if (!blank(cell) || penForeground < 0) penForeground = colourOf(f.dac, cell.attribute & 0x0F);
        const int foreground = penForeground;
        const int background = colourOf(f.dac, cell.attribute >> 4);
        int pair = pairFor(foreground, background);
        const wchar_t glyph[2] = {static_cast<wchar_t>(platform::cp437ToUnicode(cell.character)), 0};
        cchar_t c{};
        setcchar(&c, glyph, A_NORMAL, 0, &pair);
        // The bottom-right cell reports ERR (the cursor cannot move past it) but is drawn all the same.
        mvadd_wch(row - 1, column - 1, &c);
      }
    }
    const platform::Cursor& cursor = f.frame.cursor;
    curs_set(cursor.visible ? 1 : 0);
    if (cursor.visible) move(cursor.row - 1, cursor.column - 1);
    refresh();
  }

 private:
  static bool blank(const platform::Cell& cell) { return cell.character == 0x00 || cell.character == 0x20; }
  int colourOf(const platform::DacRegisters& dac, int textColour) const {
    return platform::terminal::terminalColour(mode_, platform::colourRgb(dac, textColour));
  }
  int pairFor(int foreground, int background) {
    const auto key = std::make_pair(foreground, background);
    if (const auto found = pairs_.find(key); found != pairs_.end()) return found->second;
    const int pair = static_cast<int>(pairs_.size()) + 1;
    init_extended_pair(pair, foreground, background);
    pairs_.emplace(key, pair);
    return pair;
  }

  ColourMode mode_;
  std::map<std::pair<int, int>, int> pairs_;
};

}  // namespace

int main(int argc, char** argv) {
  bench::PlayerArguments arguments;
  if (!bench::parsePlayerArguments(argc, argv, 1, arguments)) {
    std::fprintf(stderr, "usage: %s FRAMES 16|256|truecolor [CONTROL-FD ACK-FD]\n", argv[0]);
    return 2;
  }
  const std::vector<bench::RecordedFrame> frames = bench::readFrames(std::string(arguments.framesFile));
  std::setlocale(LC_ALL, "");
  NcursesScreen screen(modeOf(arguments.colours));
  return bench::serveFrames(frames, arguments, [&](const bench::RecordedFrame& f) { screen.draw(f); });
}
