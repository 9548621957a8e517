#include "platform/terminal/renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

#include "platform/cp437.h"
#include "platform/terminal/cursor_motion.h"

namespace quindle::platform::terminal {

namespace {

constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";
// SGR reset and scroll region reset: whatever ran before us may have left either behind.
constexpr std::string_view kResetState = "\x1b[0m\x1b[r";
constexpr std::string_view kClearScreen = "\x1b[2J";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kEraseToEndOfLine = "\x1b[K";
// DECSCUSR, blinking: the PC's hardware text cursor always blinks, an underline or, while a field inserts, a block.
constexpr std::string_view kBlinkingUnderline = "\x1b[3 q";
constexpr std::string_view kBlinkingBlock = "\x1b[1 q";
// SGR 22: normal intensity, for the Linux console's bold that its bright colours switch on.
constexpr std::string_view kNormalIntensity = "22";
// A frame this short goes out in one write, which a pseudo-terminal hands on in one piece (Linux passes a write on
// in pieces of 2048 bytes, and an ssh link in packets larger still): the terminal parses it all before it shows
// anything, so it cannot be seen half drawn, and it needs neither the synchronized-output wrap nor the cursor
// hidden over its changes. Longer frames and every whole repaint keep both.
constexpr std::size_t kUntornFrame = 2048;
// Unchanged cells between two runs on a row, this many at most, may be painted again to join the runs (a border's
// REP across them, one motion fewer), in frames of at least so many runs.
constexpr int kBridgedGap = 6;
constexpr std::size_t kBridgingRuns = 16;
constexpr int kPaletteColours = 16;
constexpr int kFirstBrightAnsi = 8;

struct Glyph {
  std::array<char, 4> bytes{};
  std::size_t length = 0;
  std::string_view view() const { return {bytes.data(), length}; }
};

const std::array<Glyph, 256>& glyphs() {
  static const std::array<Glyph, 256> table = [] {
    std::array<Glyph, 256> t{};
    for (int b = 0; b < 256; ++b) {
      Glyph& g = t[static_cast<std::size_t>(b)];
      g.length = encodeUtf8(cp437ToUnicode(static_cast<std::uint8_t>(b)), g.bytes.data());
    }
    return t;
  }();
  return table;
}

bool isBlank(std::uint8_t character) { return character == 0x00 || character == 0x20; }

// Whether rows first..last hold the same cells in both frames. A cell is its two bytes, so the rows compare whole.
bool sameCells(const Frame& a, const Frame& b, int first, int last) {
  static_assert(std::has_unique_object_representations_v<Cell>);
  const std::size_t offset = static_cast<std::size_t>((first - 1) * kScreenColumns);
  const std::size_t cells = static_cast<std::size_t>((last - first + 1) * kScreenColumns);
  return std::memcmp(a.cells.data() + offset, b.cells.data() + offset, cells * sizeof(Cell)) == 0;
}

}  // namespace

Renderer::Renderer(ColourMode mode, TerminalSize size) : Renderer(mode, size, Options{}) {}

Renderer::Renderer(ColourMode mode, TerminalSize size, Options options)
    : mode_(mode),
      brightSetsBoldWanted_(options.brightSetsBold),
      erases_(options.erases),
      consolePalette_(options.consolePalette) {
  setAbilities(options.abilities);
  resize(size);
}

void Renderer::setAbilities(const TerminalAbilities& abilities) {
  const bool usePalette = abilities.palette || consolePalette_;
  // Only the 16-colour codes 90-97 carry the console's bold.
  const bool brightSetsBold = brightSetsBoldWanted_ && (mode_ == ColourMode::ansi16 || usePalette);
  if (abilitiesSet_ && usePalette == usePalette_ && abilities.repeat == useRepeat_ && brightSetsBold == brightSetsBold_)
    return;
  abilitiesSet_ = true;
  // Until a colour is programmed, the terminal's palette is what it answered.
  if (usePalette && !usePalette_ && abilities.palette && !paletteProgrammed_) {
    for (std::size_t i = 0; i < paletteShown_.size(); ++i) paletteShown_[i] = abilities.userPalette[i];
  }
  abilities_ = abilities;
  usePalette_ = usePalette;
  useRepeat_ = abilities.repeat;
  // The colours each cell is drawn in may move (the next frame repaints the cells whose colour does), and with
  // them the way the pen is named: the pen is taken as unknown, the cells shown as they are.
  if (brightSetsBold != brightSetsBold_) penBold_ = false;
  brightSetsBold_ = brightSetsBold;
  penForeground_ = penBackground_ = kUnknown;
}

std::string Renderer::paletteGiveBack() const {
  if (!usePalette_) return {};
  if (consolePalette_) return "\x1b]R";
  // OSC 104 gives each index the terminal's own colour back, and leaves it following the terminal's theme.
  std::string out = "\x1b]104";
  for (int i = 0; i < kPaletteColours; ++i) out += ';' + std::to_string(i);
  return out + "\x1b\\";
}

void Renderer::resize(TerminalSize size) {
  size_ = size;
  originColumn_ = fits() ? (size.columns - kScreenColumns) / 2 + 1 : 1;
  originRow_ = fits() ? (size.rows - kScreenRows) / 2 + 1 : 1;
  invalidate();
}

void Renderer::enteredFullScreen() {
  invalidate();
  // The session hides the cursor on the way in; a palette nothing has programmed yet is still the one answered.
  cursorShown_ = 0;
  if (usePalette_ && abilities_.palette && !paletteProgrammed_) {
    for (std::size_t i = 0; i < paletteShown_.size(); ++i) paletteShown_[i] = abilities_.userPalette[i];
  }
}

void Renderer::invalidate() {
  whole_ = true;
  noticeShown_ = false;
  cursorRow_ = cursorColumn_ = cursorShown_ = kUnknown;
  penForeground_ = penBackground_ = kUnknown;
  cursorShape_ = kUnknown;
  paletteShown_.fill(std::nullopt);
}

void Renderer::chooseColours(const DacRegisters& dac) {
  // The choice (a nearest-colour search in 256 colours) depends on the DAC and the way colours are named alone, and
  // the DAC changes only in a fade or a palette command: most frames take the last choice as it stands.
  if (chosenFor_ && chosenFor_->dac == dac && chosenFor_->palette == usePalette_) return;
  chosenFor_ = ChosenFor{dac, usePalette_};
  for (int c = 0; c < kPaletteColours; ++c) {
    const auto i = static_cast<std::size_t>(c);
    if (usePalette_) {
      // Each text colour keeps its own index, whatever the DAC makes of it: a DAC write recolours the index.
      colours_[i] = cgaToAnsi(c);
      paletteWanted_[static_cast<std::size_t>(colours_[i])] = colourRgb(dac, c);
    } else {
      colours_[i] = terminalColour(mode_, colourRgb(dac, c));
    }
  }
}

// Each index the frame shows whose colour differs from what the terminal holds for it: in one OSC 4, or on the Linux
// console one ESC ] P each (it takes no more than one colour at a time).
void Renderer::programPalette(std::string& out) {
  std::array<bool, kPaletteColours> used{};
  for (std::size_t c = 0; c < uses_.size(); ++c) {
    if (uses_[c] > 0) used[static_cast<std::size_t>(colours_[c])] = true;
  }
  const std::size_t start = out.size();
  for (std::size_t index = 0; index < used.size(); ++index) {
    const Rgb wanted = paletteWanted_[index];
    if (!used[index] || paletteShown_[index] == wanted) continue;
    paletteShown_[index] = wanted;
    paletteProgrammed_ = true;
    const unsigned ansi = static_cast<unsigned>(index) & 0x0F;
    char colour[48];
    if (consolePalette_) {
      std::snprintf(colour, sizeof colour, "\x1b]P%x%02x%02x%02x", ansi, wanted.red, wanted.green, wanted.blue);
    } else {
      // #rrggbb, the form every terminal that answers for its palette takes besides rgb:rr/gg/bb, five bytes shorter:
      // a step of the fade sends one of these for each colour on the screen.
      std::snprintf(colour, sizeof colour, "%s%u;#%02x%02x%02x", out.size() == start ? "\x1b]4;" : ";", ansi,
                    wanted.red, wanted.green, wanted.blue);
    }
    out += colour;
  }
  if (!consolePalette_ && out.size() > start) out += "\x1b\\";
}

void Renderer::addUse(const Cell& cell, int sign) {
  uses_[cell.attribute >> 4] += sign;
  if (!isBlank(cell.character)) uses_[cell.attribute & 0x0F] += sign;
}

// From the last frame's count, only the rows that changed are counted again.
void Renderer::countUses(const Frame& frame) {
  if (!usesKnown_) {
    uses_.fill(0);
    for (const Cell& cell : frame.cells) addUse(cell, 1);
    usesKnown_ = true;
    return;
  }
  for (int row = 1; row <= kScreenRows; ++row) {
    if (!rowChanged_[static_cast<std::size_t>(row - 1)]) continue;
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& now = frame.at(column, row);
      const Cell& before = last_.at(column, row);
      if (now == before) continue;
      addUse(before, -1);
      addUse(now, 1);
    }
  }
}

std::string Renderer::render(const Frame& frame, const DacRegisters& dac) {
  if (!fits()) return noticeShown_ ? std::string() : notice();
  chooseColours(dac);
  bool anyRowChanged = false;
  for (int row = 1; row <= kScreenRows; ++row) {
    const bool changed = !sameCells(frame, last_, row, row);
    rowChanged_[static_cast<std::size_t>(row - 1)] = changed;
    anyRowChanged = anyRowChanged || changed;
  }
  const bool cellsChanged = whole_ || colours_ != lastColours_ || anyRowChanged;
  const bool cursorChanged = whole_ || frame.cursor != last_.cursor;
  std::string palette;
  if (usePalette_) {
    countUses(frame);
    programPalette(palette);
  } else {
    usesKnown_ = false;
  }
  if (!cellsChanged && !cursorChanged && palette.empty()) return {};

  std::string out;
  if (whole_) {
    out += kResetState;
    penBold_ = false;
    // Only the margins need clearing; the screen's own cells are all painted below.
    if (size_.columns > kScreenColumns || size_.rows > kScreenRows) out += kClearScreen;
    cursorRow_ = cursorColumn_ = kUnknown;
  }
  out += palette;
  std::string cells;
  if (cellsChanged) paintRuns(frame, cells);
  std::string cursor;
  if (frame.cursor.visible) {
    const int column = std::clamp(frame.cursor.column, 1, kScreenColumns);
    const int row = std::clamp(frame.cursor.row, 1, kScreenRows);
    moveTo(frame, column, row, cursor);
    const int shape = static_cast<int>(frame.cursor.shape);
    if (cursorShape_ != shape) {
      cursor += frame.cursor.shape == CursorShape::block ? kBlinkingBlock : kBlinkingUnderline;
      cursorShape_ = shape;
    }
  }
  const bool wrapped = whole_ || out.size() + cells.size() + cursor.size() > kUntornFrame;
  // Where the frame may be seen half drawn, so may the cursor hopping over its changes.
  if (wrapped && !cells.empty() && cursorShown_ != 0) {
    out += kHideCursor;
    cursorShown_ = 0;
  }
  out += cells;
  out += cursor;
  if (frame.cursor.visible) {
    if (cursorShown_ != 1) out += kShowCursor;
    cursorShown_ = 1;
  } else if (cursorShown_ != 0) {
    out += kHideCursor;
    cursorShown_ = 0;
  }
  last_ = frame;
  lastColours_ = colours_;
  whole_ = false;
  // A DAC change that recolours no cell on the screen.
  if (out.empty()) return {};
  if (!wrapped) return out;
  return std::string(kSyncBegin) + out + std::string(kSyncEnd);
}

std::string Renderer::notice() {
  // The ways to 25 rows in the terminals that ignore the request for them (xterm by default, st, the VTE ones).
  static constexpr std::array<std::string_view, 6> kLines{"Please enlarge the terminal to",
                                                          "at least 80 columns x 25 rows.",
                                                          "",
                                                          "xterm:          xterm -geometry 80x25",
                                                          "GNOME Terminal: the profile's size",
                                                          "tmux:           set -g status off"};
  std::size_t widest = 0;
  for (const std::string_view line : kLines) widest = std::max(widest, line.size());
  // One block, left-aligned, standing centred.
  const int left = std::max(1, (size_.columns - static_cast<int>(widest)) / 2 + 1);
  std::string out(kSyncBegin);
  out += kResetState;
  out += kClearScreen;
  const int top = std::max(1, (size_.rows - static_cast<int>(kLines.size())) / 2 + 1);
  for (std::size_t i = 0; i < kLines.size(); ++i) {
    const int row = top + static_cast<int>(i);
    if (row > size_.rows) break;
    const std::string_view text = kLines[i].substr(0, static_cast<std::size_t>(std::max(0, size_.columns - left + 1)));
    if (text.empty()) continue;
    appendCursorPosition(out, row, left);
    out += text;
  }
  out += kHideCursor;
  out += kSyncEnd;
  invalidate();
  noticeShown_ = true;
  cursorShown_ = 0;
  return out;
}

bool Renderer::dirty(const Frame& frame, int column, int row) const {
  if (whole_) return true;
  const Cell& now = frame.at(column, row);
  const Cell& before = last_.at(column, row);
  if (now != before) return true;
  // The same cell whose colour the DAC has changed.
  if (colours_[now.attribute >> 4] != lastColours_[now.attribute >> 4]) return true;
  return !isBlank(now.character) && colours_[now.attribute & 0x0F] != lastColours_[now.attribute & 0x0F];
}

// Runs of changed cells on one row that share a pen, in screen order.
std::vector<Renderer::Run> Renderer::collectRuns(const Frame& frame) const {
  std::vector<Run> runs;
  // Where no colour moved, a row whose cells are as they were has nothing to paint: most frames change a row or two.
  const bool coloursMoved = whole_ || colours_ != lastColours_;
  for (int row = 1; row <= kScreenRows; ++row) {
    if (!coloursMoved && !rowChanged_[static_cast<std::size_t>(row - 1)]) continue;
    const auto dirtyCell = [&](int column) {
      return coloursMoved ? dirty(frame, column, row) : frame.at(column, row) != last_.at(column, row);
    };
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (!dirtyCell(column)) continue;
      const Cell& first = frame.at(column, row);
      Run run{row, column, column, isBlank(first.character) ? kUnknown : foregroundOf(first), backgroundOf(first)};
      while (run.last < kScreenColumns && dirtyCell(run.last + 1)) {
        const Cell& next = frame.at(run.last + 1, row);
        if (backgroundOf(next) != run.background) break;
        if (!isBlank(next.character)) {
          if (run.foreground == kUnknown) {
            run.foreground = foregroundOf(next);
          } else if (foregroundOf(next) != run.foreground) {
            break;
          }
        }
        ++run.last;
      }
      runs.push_back(run);
      column = run.last;
    }
  }
  return runs;
}

void Renderer::appendColour(std::string& out, int colour, bool background) const {
  // The programmed indices 0-15 have the short 16-colour codes in 256 colours too.
  appendSgrColour(out, usePalette_ ? ColourMode::ansi16 : mode_, colour, background);
}

// The SGR sequence that brings the pen to these colours (foreground kUnknown: any will do); empty when it is there.
std::string Renderer::penSequence(int foreground, int background) const {
  const bool setForeground = foreground != kUnknown && foreground != penForeground_;
  const bool setBackground = background != penBackground_;
  if (!setForeground && !setBackground) return {};
  std::string out = "\x1b[";
  if (setForeground) {
    if (brightSetsBold_ && penBold_ && foreground < kFirstBrightAnsi) {
      out += kNormalIntensity;
      out += ';';
    }
    appendColour(out, foreground, false);
  }
  if (setForeground && setBackground) out += ';';
  if (setBackground) appendColour(out, background, true);
  out += 'm';
  return out;
}

int Renderer::colourLength(int colour, bool background) const {
  std::array<int, 16>& lengths = background ? backgroundLengths_ : foregroundLengths_;
  for (std::size_t i = 0; i < colours_.size(); ++i) {
    if (colours_[i] != colour) continue;
    if (lengths[i] == 0) {
      std::string parameters;
      appendColour(parameters, colour, background);
      lengths[i] = static_cast<int>(parameters.size());
    }
    return lengths[i];
  }
  std::string parameters;
  appendColour(parameters, colour, background);
  return static_cast<int>(parameters.size());
}

int Renderer::penLength(int foreground, int background) const {
  const bool setForeground = foreground != kUnknown && foreground != penForeground_;
  const bool setBackground = background != penBackground_;
  if (!setForeground && !setBackground) return 0;
  int length = 3;  // CSI ... m
  if (setForeground) {
    if (brightSetsBold_ && penBold_ && foreground < kFirstBrightAnsi)
      length += static_cast<int>(kNormalIntensity.size()) + 1;
    length += colourLength(foreground, false);
  }
  if (setForeground && setBackground) ++length;
  if (setBackground) length += colourLength(background, true);
  return length;
}

// The runs are painted in the order of whichever of three ways comes out shortest for this frame: screen order (a
// colour sequence at each edge between colours, few motions: best where colours are cheap to name), by colour (each
// run of the pen in screen order from the cursor, then the cheapest change of colour: one sequence for a colour all
// over the screen, a motion at every edge instead), and nearest first (the run that costs least to reach, motion
// and colour together); where the runs are many, the same again with short gaps between them painted over.
void Renderer::paintRuns(const Frame& frame, std::string& out) {
  const std::vector<Run> runs = collectRuns(frame);
  if (runs.empty()) return;
  foregroundLengths_.fill(0);
  backgroundLengths_.fill(0);
  const PaintState start = paintState();
  std::string best;
  PaintState bestState = start;
  Order bestOrder = Order::screen;
  const auto tryOrder = [&](const std::vector<Run>& these, Order order) {
    restore(start);
    std::string painted;
    paintInOrder(frame, these, order, painted);
    if (best.empty() || painted.size() < best.size()) {
      best = std::move(painted);
      bestState = paintState();
      bestOrder = order;
    }
  };
  tryOrder(runs, Order::screen);
  // One run (a letter typed, the cursor's cell) is painted alike in every order.
  if (runs.size() > 1) {
    for (const Order order : {Order::byColour, Order::nearest}) tryOrder(runs, order);
  }
  // A frame of many runs (a window opening or closing) also tries them joined over short gaps; a few runs (a menu
  // move) keep their cost.
  if (runs.size() >= kBridgingRuns) {
    const std::vector<Run> joined = bridged(frame, runs, kBridgedGap);
    if (joined.size() < runs.size()) tryOrder(joined, bestOrder);
  }
  restore(bestState);
  out += best;
}

// The runs with the unchanged cells of short gaps between two on a row painted again, each joined to its neighbours
// where their pens agree: fewer, longer runs, a motion saved at each gap where its cells cost less.
std::vector<Renderer::Run> Renderer::bridged(const Frame& frame, const std::vector<Run>& runs, int gap) const {
  std::vector<Run> joined;
  joined.reserve(runs.size());
  const auto append = [&joined](const Run& run) {
    if (!joined.empty()) {
      Run& previous = joined.back();
      if (previous.row == run.row && previous.last + 1 == run.first && previous.background == run.background &&
          (previous.foreground == kUnknown || run.foreground == kUnknown || previous.foreground == run.foreground)) {
        previous.last = run.last;
        if (previous.foreground == kUnknown) previous.foreground = run.foreground;
        return;
      }
    }
    joined.push_back(run);
  };
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i > 0 && runs[i - 1].row == runs[i].row && runs[i].first - runs[i - 1].last - 1 <= gap) {
      for (int column = runs[i - 1].last + 1; column < runs[i].first; ++column) {
        const Cell& cell = frame.at(column, runs[i].row);
        append(
            {runs[i].row, column, column, isBlank(cell.character) ? kUnknown : foregroundOf(cell), backgroundOf(cell)});
      }
    }
    append(runs[i]);
  }
  return joined;
}

void Renderer::paintInOrder(const Frame& frame, const std::vector<Run>& runs, Order order, std::string& out) {
  for (const Run& run : runs)
    for (int column = run.first; column <= run.last; ++column) pending_[cellIndex(column, run.row)] = true;
  paintInOrderOf(frame, runs, order, out);
  pending_.fill(false);
}

void Renderer::paintInOrderOf(const Frame& frame, const std::vector<Run>& runs, Order order, std::string& out) {
  if (order == Order::screen) {
    for (const Run& run : runs) paintRun(frame, run, out);
    return;
  }
  std::vector<bool> painted(runs.size(), false);
  for (std::size_t done = 0; done < runs.size(); ++done) {
    std::optional<std::size_t> next;
    std::optional<std::size_t> wrapped;
    std::size_t cheapest = 0;
    int cheapestCost = std::numeric_limits<int>::max();
    const int cursorRow = cursorRow_ - originRow_ + 1;
    const int cursorColumn = cursorColumn_ == kUnknown ? kScreenColumns + 1 : cursorColumn_ - originColumn_ + 1;
    for (std::size_t i = 0; i < runs.size() && !next; ++i) {
      if (painted[i]) continue;
      const Run& run = runs[i];
      const int pen = penLength(run.foreground, run.background);
      const int reach = motion(cursorRow_, cursorColumn_, terminalRow(run.row), terminalColumn(run.first));
      if (order == Order::byColour && pen == 0) {
        const bool ahead =
            cursorRow_ == kUnknown || run.row > cursorRow || (run.row == cursorRow && run.first >= cursorColumn);
        if (ahead) {
          next = i;
        } else if (!wrapped) {
          wrapped = i;
        }
        continue;
      }
      const int cost = pen + reach;
      if (cost < cheapestCost) {
        cheapestCost = cost;
        cheapest = i;
      }
    }
    const std::size_t chosen = next ? *next : wrapped ? *wrapped : cheapest;
    painted[chosen] = true;
    paintRun(frame, runs[chosen], out);
  }
}

void Renderer::paintRun(const Frame& frame, const Run& run, std::string& out) {
  for (int column = run.first; column <= run.last; ++column) pending_[cellIndex(column, run.row)] = false;
  moveTo(frame, run.first, run.row, out);
  setPen(run.foreground, run.background, out);
  for (int column = run.first; column <= run.last; ++column) {
    const Cell& cell = frame.at(column, run.row);
    if (!isBlank(cell.character)) {
      putGlyph(cell, out);
      if (!useRepeat_) continue;
      // The same glyph again in the same run has the same colours: REP repeats it.
      int end = column;
      while (end < run.last && frame.at(end + 1, run.row).character == cell.character) ++end;
      const int repeats = end - column;
      if (repeats > 0 && csiLength(repeats) < repeats * static_cast<int>(glyphs()[cell.character].length)) {
        appendCsi(out, repeats, 'b');
        advanceCursor(repeats);
        column = end;
      }
      continue;
    }
    int end = column;
    while (end < run.last && isBlank(frame.at(end + 1, run.row).character)) ++end;
    const int count = end - column + 1;
    if (erases_ && end == kScreenColumns && terminalColumn(kScreenColumns) == size_.columns &&
        count > static_cast<int>(kEraseToEndOfLine.size())) {
      out += kEraseToEndOfLine;
      return;
    }
    // Erasing leaves the cursor where it was: the rest of the run pays to move over the blanks. A blank and REP
    // moves it on, as written blanks do.
    const int erasing = erases_ ? csiLength(count) * (end < run.last ? 2 : 1) : std::numeric_limits<int>::max();
    const int repeating = useRepeat_ && count > 1 ? 1 + csiLength(count - 1) : std::numeric_limits<int>::max();
    if (repeating < std::min(erasing, count)) {
      putGlyph(frame.at(column, run.row), out);
      appendCsi(out, count - 1, 'b');
      advanceCursor(count - 1);
    } else if (erasing < count) {
      appendCsi(out, count, 'X');
      if (end < run.last) moveTo(frame, end + 1, run.row, out);
    } else {
      for (int c = column; c <= end; ++c) putGlyph(frame.at(c, run.row), out);
    }
    column = end;
  }
}

// Moves the cursor to a screen cell, writing the cells on the way instead where that is shorter: those already
// right in the current pen as they are, those still to be painted in this frame as blanks (painted over later).
void Renderer::moveTo(const Frame& frame, int column, int row, std::string& out) {
  const int toRow = terminalRow(row);
  const int toColumn = terminalColumn(column);
  if (cursorRow_ == toRow && cursorColumn_ == toColumn) return;
  std::string move;
  motion(cursorRow_, cursorColumn_, toRow, toColumn, &move);
  if (cursorRow_ == toRow && cursorColumn_ != kUnknown && cursorColumn_ < toColumn && cursorColumn_ >= originColumn_) {
    std::size_t bytes = 0;
    bool writable = true;
    const int from = cursorColumn_ - originColumn_ + 1;
    for (int c = from; c < column && writable && bytes <= move.size(); ++c) {
      const Cell& cell = frame.at(c, row);
      if (backgroundOf(cell) == penBackground_ && (isBlank(cell.character) || foregroundOf(cell) == penForeground_)) {
        bytes += glyphs()[cell.character].length;
      } else {
        writable = pending_[cellIndex(c, row)];
        ++bytes;
      }
    }
    if (writable && bytes <= move.size()) {
      for (int c = from; c < column; ++c) {
        const Cell& cell = frame.at(c, row);
        if (backgroundOf(cell) == penBackground_ && (isBlank(cell.character) || foregroundOf(cell) == penForeground_)) {
          putGlyph(cell, out);
        } else {
          out += ' ';
          advanceCursor(1);
        }
      }
      return;
    }
  }
  out += move;
  cursorRow_ = toRow;
  cursorColumn_ = toColumn;
}

// foreground kUnknown: any foreground will do (a blank shows only its background).
void Renderer::setPen(int foreground, int background, std::string& out) {
  const std::string sequence = penSequence(foreground, background);
  if (sequence.empty()) return;
  out += sequence;
  if (foreground != kUnknown && foreground != penForeground_) {
    penForeground_ = foreground;
    if (brightSetsBold_) penBold_ = foreground >= kFirstBrightAnsi;
  }
  penBackground_ = background;
}

void Renderer::putGlyph(const Cell& cell, std::string& out) {
  const int foreground = isBlank(cell.character) ? kUnknown : foregroundOf(cell);
  if (penChanges(foreground, backgroundOf(cell))) setPen(foreground, backgroundOf(cell), out);
  out += glyphs()[cell.character].view();
  advanceCursor(1);
}

void Renderer::advanceCursor(int cells) {
  if (cursorColumn_ == kUnknown) return;
  const int lastWritten = cursorColumn_ + cells - 1;
  // With autowrap off the cursor stays on the last column; terminals disagree on the details, so forget it.
  cursorColumn_ = lastWritten >= size_.columns ? kUnknown : lastWritten + 1;
}

}  // namespace quindle::platform::terminal
