// The renderer: turns the 80x25 frame and the DAC registers into the bytes that bring the terminal from
// what it showed last to the new frame. Pure: it writes nothing itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/cell.h"
#include "platform/palette.h"
#include "platform/terminal/colour_mode.h"
#include "platform/terminal/terminal_probe.h"

namespace quindle::platform::terminal {

struct TerminalSize {
  int columns = kScreenColumns;
  int rows = kScreenRows;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

class Renderer {
 public:
  struct Options {
    // What the start-up probe found. With the palette (in every colour mode: the programmed colours are as exact as
    // truecolor's), cells are drawn in the 16 indexed colours and those are programmed from the DAC (OSC 4), so a
    // DAC write, a step of the fade, costs a few bytes, not a repaint.
    // With repeat, a run of one glyph is sent as the glyph and REP where that is shorter.
    TerminalAbilities abilities;
    // The Linux console (TERM=linux): 90-97 also set bold and 30-37 leave it set, so a dark foreground after a
    // bright one clears it.
    bool brightSetsBold = false;
    // Whether erasing (ECH, EL) fills the cells with the current background. Where it does not (GNU screen), a
    // blank run is written as blanks.
    bool erases = true;
    // The Linux console's palette: set by ESC ] P n rrggbb and given back by ESC ] R. It answers no palette query,
    // so it is programmed whatever the probe found.
    bool consolePalette = false;
  };

  explicit Renderer(ColourMode mode, TerminalSize size = {});
  Renderer(ColourMode mode, TerminalSize size, Options options);

  // What the probe found, once its answers have come. Only what they change is painted again: nothing where they
  // tell nothing new, the cells whose colours move where the palette is taken up.
  void setAbilities(const TerminalAbilities& abilities);

  // The terminal has a new size: the next frame is painted whole (or the notice shown).
  void resize(TerminalSize size);
  // The session has just entered the full screen (and hidden the cursor there): paint the next frame whole.
  void enteredFullScreen();
  // The terminal's content is unknown (resumed, re-entered the alternate screen): paint the next frame whole.
  // Its palette and cursor shape are taken as unknown too, and programmed again as the frame needs them.
  void invalidate();

  // The bytes for this frame, to go out in one write; empty when the terminal already shows it. A whole repaint or a
  // long frame comes wrapped in synchronized output, a short one, which cannot tear, bare.
  std::string render(const Frame& frame, const DacRegisters& dac);

  // Whether the 80x25 screen fits; when it does not, render() shows a notice asking for a larger terminal.
  bool fits() const { return size_.columns >= kScreenColumns && size_.rows >= kScreenRows; }
  // The terminal cell (1-based) where screen cell 1,1 stands.
  int originColumn() const { return originColumn_; }
  int originRow() const { return originRow_; }
  ColourMode mode() const { return mode_; }
  TerminalSize size() const { return size_; }
  // Whether frames program the terminal's 16 palette colours.
  bool programsPalette() const { return usePalette_; }
  // What gives the terminal its own palette back (OSC 104 for the 16 colours this renderer may program, ESC ] R on
  // the Linux console); empty when it programs none. For the terminal session to write on every way out.
  std::string paletteGiveBack() const;

 private:
  static constexpr int kUnknown = -1;
  using ColourTable = std::array<int, 16>;

  std::string notice();
  // Changed cells next to each other on a row, one background and (blanks aside) one foreground.
  struct Run {
    int row;
    int first;
    int last;
    int foreground;  // kUnknown: only blanks
    int background;
  };
  // A frame's runs, each with its cells painted from its first cell on in its own pen: bytes that come out the same
  // whatever order the runs are painted in, so they are painted once, and each order weighed only reaches and
  // colours each run anew.
  struct PaintedRuns {
    std::vector<Run> runs;
    std::string cells;                  // every run's cells, one run after another
    std::vector<std::size_t> cellsEnd;  // where each run's cells end in cells
    std::vector<int> cursorAfter;       // the cursor's terminal column after them (kUnknown: off the last column)
  };
  // Where the painter's bytes go: appended to a text, or only counted, to weigh an order without building it.
  class Sink;

  void chooseColours(const DacRegisters& dac);
  void countUses(const Frame& frame);
  void addUse(const Cell& cell, int sign);
  void programPalette(std::string& out);
  bool dirty(const Frame& frame, int column, int row) const;
  void collectRuns(const Frame& frame, std::vector<Run>& runs) const;
  // Whether the pen must change for these colours (foreground kUnknown: any will do).
  bool penChanges(int foreground, int background) const {
    return (foreground != kUnknown && foreground != penForeground_) || background != penBackground_;
  }
  // The length of the SGR sequence that setPen() would write, without writing it: the painting orders ask it for
  // every run they weigh.
  int penLength(int foreground, int background) const;
  // How colours are named in SGR: the programmed indices 0-15 have the short 16-colour codes in 256 colours too.
  ColourMode sgrMode() const { return usePalette_ ? ColourMode::ansi16 : mode_; }
  void addColour(Sink& out, int colour, bool background) const;
  void advanceCursor(int cells) {
    if (cursorColumn_ == kUnknown) return;
    const int lastWritten = cursorColumn_ + cells - 1;
    // With autowrap off the cursor stays on the last column; terminals disagree on the details, so forget it.
    cursorColumn_ = lastWritten >= size_.columns ? kUnknown : lastWritten + 1;
  }
  // The terminal's cursor and pen, as painting moves them: saved to try another order of painting.
  struct PaintState {
    int cursorRow;
    int cursorColumn;
    int penForeground;
    int penBackground;
    bool penBold;
  };
  enum class Order { screen, byColour, nearest };
  PaintState paintState() const { return {cursorRow_, cursorColumn_, penForeground_, penBackground_, penBold_}; }
  void restore(const PaintState& state) {
    cursorRow_ = state.cursorRow;
    cursorColumn_ = state.cursorColumn;
    penForeground_ = state.penForeground;
    penBackground_ = state.penBackground;
    penBold_ = state.penBold;
  }
  void paintRuns(const Frame& frame, std::string& out);
  void bridged(const Frame& frame, const std::vector<Run>& runs, int gap, std::vector<Run>& joined) const;
  void paintCellsOf(const Frame& frame, PaintedRuns& painted);
  std::size_t weigh(const Frame& frame, const PaintedRuns& painted, Order order, std::vector<std::size_t>& sequence);
  std::size_t nextInOrder(const std::vector<Run>& runs, Order order) const;
  void paintSequence(const Frame& frame, const PaintedRuns& painted, const std::vector<std::size_t>& sequence,
                     Sink& out);
  void markPending(const std::vector<Run>& runs);
  void paintRun(const Frame& frame, const PaintedRuns& painted, std::size_t i, Sink& out);
  static std::size_t cellIndex(int column, int row) {
    return static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1);
  }
  void paintCells(const Frame& frame, const Run& run, Sink& out);
  void moveTo(const Frame& frame, int column, int row, Sink& out);
  void setPen(int foreground, int background, Sink& out);
  void putGlyph(const Cell& cell, Sink& out);
  int foregroundOf(const Cell& cell) const { return colours_[cell.attribute & 0x0F]; }
  int backgroundOf(const Cell& cell) const { return colours_[cell.attribute >> 4]; }
  int terminalColumn(int column) const { return originColumn_ + column - 1; }
  int terminalRow(int row) const { return originRow_ + row - 1; }

  ColourMode mode_;
  TerminalSize size_;
  bool usePalette_ = false;
  bool useRepeat_ = false;
  bool brightSetsBold_ = false;
  bool brightSetsBoldWanted_ = false;  // the terminal's rule, whatever the abilities make of it
  bool erases_ = true;
  bool consolePalette_ = false;
  bool abilitiesSet_ = false;
  TerminalAbilities abilities_;
  int originColumn_ = 1;
  int originRow_ = 1;

  // What the terminal shows.
  bool whole_ = true;  // nothing known: the next frame is painted whole
  bool noticeShown_ = false;
  Frame last_;
  ColourTable lastColours_{};
  // The terminal colour of each of the 16 text colours in this frame (fore- and background alike).
  ColourTable colours_{};
  // What colours_ was chosen for: the DAC, and whether the colours are palette indices.
  struct ChosenFor {
    DacRegisters dac;
    bool palette;
  };
  std::optional<ChosenFor> chosenFor_;
  // Which rows of this frame differ from the last one's.
  std::array<bool, kScreenRows> rowChanged_{};
  // How many cells of the frame show each of the 16 text colours (as background, or as a glyph's foreground): what
  // the palette must hold. Counted over the last frame where known, and kept up to date row by row.
  std::array<int, 16> uses_{};
  bool usesKnown_ = false;
  // With the palette: the colour each ANSI index should show for this frame, and what it shows (unknown until set).
  std::array<Rgb, 16> paletteWanted_{};
  std::array<std::optional<Rgb>, 16> paletteShown_{};
  // While a frame is painted: the changed cells not painted yet, which a motion may write over.
  std::array<bool, kScreenCells> pending_{};
  bool paletteProgrammed_ = false;  // whether any colour was ever programmed (else the terminal shows its own)
  // Kept from frame to frame so that painting one allocates nothing once they have grown: the runs, the same
  // joined over short gaps, the order being weighed and the shortest so far, the cells and the cursor's bytes.
  PaintedRuns runs_;
  PaintedRuns joined_;
  std::vector<std::size_t> sequence_;
  std::vector<std::size_t> bestSequence_;
  std::vector<std::uint8_t> done_;  // which runs the order being weighed has painted
  std::string cells_;
  std::string cursorBytes_;

  // The terminal's cursor and pen (terminal positions, 1-based).
  int cursorRow_ = kUnknown;
  int cursorColumn_ = kUnknown;
  int cursorShown_ = kUnknown;  // 0 hidden, 1 shown
  int penForeground_ = kUnknown;
  int penBackground_ = kUnknown;
  bool penBold_ = false;        // the Linux console's bold, which its 90-97 set
  int cursorShape_ = kUnknown;  // the CursorShape last sent (DECSCUSR); unknown: the user's own
};

}  // namespace quindle::platform::terminal
