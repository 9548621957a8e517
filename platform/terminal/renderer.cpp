#include "platform/terminal/renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// Every byte's glyph in UTF-8, made once before the program starts (from constant tables): looked up for every cell
// painted, with no first-use check on the way.
const std::array<Glyph, 256> kGlyphs = [] {
  std::array<Glyph, 256> table{};
  for (int b = 0; b < 256; ++b) {
    Glyph& g = table[static_cast<std::size_t>(b)];
    g.length = encodeUtf8(cp437ToUnicode(static_cast<std::uint8_t>(b)), g.bytes.data());
  }
  return table;
}();

// The first column from this one on whose cell differs between the rows (one past the last where none does). The
// unchanged stretches of a changed row, most of it, go four cells at a time.
int firstChange(const Cell* now, const Cell* before, int column) {
  constexpr int kStep = 4;
  while (column + kStep - 1 <= kScreenColumns &&
         std::memcmp(now + column - 1, before + column - 1, kStep * sizeof(Cell)) == 0)
    column += kStep;
  while (column <= kScreenColumns && now[column - 1] == before[column - 1]) ++column;
  return column;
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

// Appending and counting go through the same steps, so a count is the length of the bytes painting would give.
class Renderer::Sink {
 public:
  // Counts only.
  Sink() = default;
  // Appends to text; size() is what it appended.
  explicit Sink(std::string& text) : text_(&text), start_(text.size()) {}

  std::string* text() const { return text_; }
  std::size_t size() const { return text_ != nullptr ? text_->size() - start_ : counted_; }

  void add(std::string_view bytes) {
    if (text_ != nullptr) {
      text_->append(bytes);
    } else {
      counted_ += bytes.size();
    }
  }
  void add(char byte) {
    if (text_ != nullptr) {
      text_->push_back(byte);
    } else {
      ++counted_;
    }
  }
  void addCsi(int n, char final) {
    if (text_ != nullptr) {
      appendCsi(*text_, n, final);
    } else {
      counted_ += static_cast<std::size_t>(csiLength(n));
    }
  }
  // A motion whose length the caller has had from motion() already.
  void addMotion(int fromRow, int fromColumn, int toRow, int toColumn, std::size_t length) {
    if (text_ != nullptr) {
      motion(fromRow, fromColumn, toRow, toColumn, text_);
    } else {
      counted_ += length;
    }
  }
  // Counting: bytes of this length, which for an appending sink the caller writes to text() itself.
  void addCounted(std::size_t length) { counted_ += length; }

 private:
  std::string* text_ = nullptr;
  std::size_t start_ = 0;
  std::size_t counted_ = 0;
};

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
  cells_.clear();
  if (cellsChanged) paintRuns(frame, cells_);
  cursorBytes_.clear();
  if (frame.cursor.visible) {
    const int column = std::clamp(frame.cursor.column, 1, kScreenColumns);
    const int row = std::clamp(frame.cursor.row, 1, kScreenRows);
    Sink cursor(cursorBytes_);
    moveTo(frame, column, row, cursor);
    const int shape = static_cast<int>(frame.cursor.shape);
    if (cursorShape_ != shape) {
      cursorBytes_ += frame.cursor.shape == CursorShape::block ? kBlinkingBlock : kBlinkingUnderline;
      cursorShape_ = shape;
    }
  }
  const bool wrapped = whole_ || out.size() + cells_.size() + cursorBytes_.size() > kUntornFrame;
  // Room for the rest at once: the cells, the cursor, the modes around them and the synchronized-output wrap.
  out.reserve(out.size() + cells_.size() + cursorBytes_.size() + 2 * kHideCursor.size() + kSyncBegin.size() +
              kSyncEnd.size());
  // Where the frame may be seen half drawn, so may the cursor hopping over its changes.
  if (wrapped && !cells_.empty() && cursorShown_ != 0) {
    out += kHideCursor;
    cursorShown_ = 0;
  }
  out += cells_;
  out += cursorBytes_;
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
  out.insert(0, kSyncBegin);
  out += kSyncEnd;
  return out;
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
void Renderer::collectRuns(const Frame& frame, std::vector<Run>& runs) const {
  runs.clear();
  // Where no colour moved, a row whose cells are as they were has nothing to paint: most frames change a row or two.
  const bool coloursMoved = whole_ || colours_ != lastColours_;
  for (int row = 1; row <= kScreenRows; ++row) {
    if (!coloursMoved && !rowChanged_[static_cast<std::size_t>(row - 1)]) continue;
    const Cell* now = &frame.at(1, row);
    const Cell* before = &last_.at(1, row);
    const auto dirtyCell = [&](int column) {
      return coloursMoved ? dirty(frame, column, row) : now[column - 1] != before[column - 1];
    };
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (!coloursMoved) column = firstChange(now, before, column);
      if (column > kScreenColumns || !dirtyCell(column)) continue;
      const Cell& first = now[column - 1];
      Run run{row, column, column, isBlank(first.character) ? kUnknown : foregroundOf(first), backgroundOf(first)};
      while (run.last < kScreenColumns && dirtyCell(run.last + 1)) {
        const Cell& next = now[run.last];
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
}

void Renderer::addColour(Sink& out, int colour, bool background) const {
  if (std::string* text = out.text()) {
    appendSgrColour(*text, sgrMode(), colour, background);
  } else {
    out.addCounted(static_cast<std::size_t>(sgrColourLength(sgrMode(), colour, background)));
  }
}

int Renderer::penLength(int foreground, int background) const {
  const bool setForeground = foreground != kUnknown && foreground != penForeground_;
  const bool setBackground = background != penBackground_;
  if (!setForeground && !setBackground) return 0;
  int length = 3;  // CSI ... m
  if (setForeground) {
    if (brightSetsBold_ && penBold_ && foreground < kFirstBrightAnsi)
      length += static_cast<int>(kNormalIntensity.size()) + 1;
    length += sgrColourLength(sgrMode(), foreground, false);
  }
  if (setForeground && setBackground) ++length;
  if (setBackground) length += sgrColourLength(sgrMode(), background, true);
  return length;
}

// The runs are painted in the order of whichever of three ways comes out shortest for this frame: screen order (a
// colour sequence at each edge between colours, few motions: best where colours are cheap to name), by colour (each
// run of the pen in screen order from the cursor, then the cheapest change of colour: one sequence for a colour all
// over the screen, a motion at every edge instead), and nearest first (the run that costs least to reach, motion
// and colour together); where the runs are many, the same again with short gaps between them painted over.
// The orders are weighed by counting their bytes; only the shortest is painted.
void Renderer::paintRuns(const Frame& frame, std::string& out) {
  collectRuns(frame, runs_.runs);
  if (runs_.runs.empty()) return;
  paintCellsOf(frame, runs_);
  const PaintedRuns* best = &runs_;
  Order bestOrder = Order::screen;
  std::size_t bestLength = weigh(frame, runs_, Order::screen, bestSequence_);
  const auto tryOrder = [&](const PaintedRuns& these, Order order) {
    const std::size_t length = weigh(frame, these, order, sequence_);
    if (length < bestLength) {
      bestLength = length;
      best = &these;
      bestOrder = order;
      std::swap(sequence_, bestSequence_);
    }
  };
  // One run (a letter typed, the cursor's cell) is painted alike in every order.
  if (runs_.runs.size() > 1) {
    for (const Order order : {Order::byColour, Order::nearest}) tryOrder(runs_, order);
  }
  // A frame of many runs (a window opening or closing) also tries them joined over short gaps; a few runs (a menu
  // move) keep their cost.
  if (runs_.runs.size() >= kBridgingRuns) {
    bridged(frame, runs_.runs, kBridgedGap, joined_.runs);
    if (joined_.runs.size() < runs_.runs.size()) {
      paintCellsOf(frame, joined_);
      tryOrder(joined_, bestOrder);
    }
  }
  Sink painting(out);
  paintSequence(frame, *best, bestSequence_, painting);
#ifndef NDEBUG
  // The order was chosen by its count: painting it must give as many bytes. Every test of the debug build (the
  // sanitizers' in CI, random frames in every setting among them) stops here where the two disagree.
  if (painting.size() != bestLength) std::abort();
#endif
}

// The runs with the unchanged cells of short gaps between two on a row painted again, each joined to its neighbours
// where their pens agree: fewer, longer runs, a motion saved at each gap where its cells cost less.
void Renderer::bridged(const Frame& frame, const std::vector<Run>& runs, int gap, std::vector<Run>& joined) const {
  joined.clear();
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
}

// Paints each run's cells as paintRun() finds the terminal once it has reached the run and set its pen: the cursor
// on its first cell, the run's colours in the pen. Nothing else that painting them reads (the foreground where the
// run is all blanks, the cells still pending elsewhere) changes what they come out as, nor do they change the pen.
void Renderer::paintCellsOf(const Frame& frame, PaintedRuns& painted) {
  const PaintState start = paintState();
  painted.cells.clear();
  painted.cellsEnd.clear();
  painted.cursorAfter.clear();
  Sink out(painted.cells);
  for (const Run& run : painted.runs) {
    cursorRow_ = terminalRow(run.row);
    cursorColumn_ = terminalColumn(run.first);
    if (run.foreground != kUnknown) penForeground_ = run.foreground;
    penBackground_ = run.background;
    paintCells(frame, run, out);
    painted.cellsEnd.push_back(painted.cells.size());
    painted.cursorAfter.push_back(cursorColumn_);
  }
  restore(start);
}

// The bytes of painting the runs in this order from the terminal's present state, which it leaves as it was; the
// runs' order goes to sequence, for paintSequence().
std::size_t Renderer::weigh(const Frame& frame, const PaintedRuns& painted, Order order,
                            std::vector<std::size_t>& sequence) {
  const PaintState start = paintState();
  const std::vector<Run>& runs = painted.runs;
  sequence.clear();
  done_.assign(runs.size(), 0);
  markPending(runs);
  Sink count;
  for (std::size_t step = 0; step < runs.size(); ++step) {
    const std::size_t next = order == Order::screen ? step : nextInOrder(runs, order);
    done_[next] = 1;
    sequence.push_back(next);
    paintRun(frame, painted, next, count);
  }
  restore(start);
  return count.size();
}

// The run the order paints next, of those not done yet.
std::size_t Renderer::nextInOrder(const std::vector<Run>& runs, Order order) const {
  std::optional<std::size_t> wrapped;
  std::size_t cheapest = 0;
  int cheapestCost = std::numeric_limits<int>::max();
  const int cursorRow = cursorRow_ - originRow_ + 1;
  const int cursorColumn = cursorColumn_ == kUnknown ? kScreenColumns + 1 : cursorColumn_ - originColumn_ + 1;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (done_[i] != 0) continue;
    const Run& run = runs[i];
    const int pen = penLength(run.foreground, run.background);
    if (order == Order::byColour && pen == 0) {
      const bool ahead =
          cursorRow_ == kUnknown || run.row > cursorRow || (run.row == cursorRow && run.first >= cursorColumn);
      if (ahead) return i;
      if (!wrapped) wrapped = i;
      continue;
    }
    // By colour, a run of the pen behind the cursor comes before any change of pen.
    if (wrapped) continue;
    // A run whose pen with the least motion to it (a byte for a row or a column to change) is already no cheaper
    // than the cheapest so far needs no motion weighed.
    const int toRow = terminalRow(run.row);
    const int toColumn = terminalColumn(run.first);
    if (pen + (toRow != cursorRow_) + (toColumn != cursorColumn_) >= cheapestCost) continue;
    const int cost = pen + motionLength(cursorRow_, cursorColumn_, toRow, toColumn);
    if (cost < cheapestCost) {
      cheapestCost = cost;
      cheapest = i;
    }
  }
  return wrapped ? *wrapped : cheapest;
}

void Renderer::paintSequence(const Frame& frame, const PaintedRuns& painted, const std::vector<std::size_t>& sequence,
                             Sink& out) {
  markPending(painted.runs);
  for (const std::size_t i : sequence) paintRun(frame, painted, i, out);
}

// Every cell of the runs is pending until its run is painted: motions may write over it. Each run clears its own, so
// once all are painted none is left pending.
void Renderer::markPending(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    std::fill_n(pending_.begin() + static_cast<std::ptrdiff_t>(cellIndex(run.first, run.row)), run.last - run.first + 1,
                true);
  }
}

// Reaches run i, sets its pen and adds its cells as paintCellsOf() painted them, leaving the cursor after them.
void Renderer::paintRun(const Frame& frame, const PaintedRuns& painted, std::size_t i, Sink& out) {
  const Run& run = painted.runs[i];
  std::fill_n(pending_.begin() + static_cast<std::ptrdiff_t>(cellIndex(run.first, run.row)), run.last - run.first + 1,
              false);
  moveTo(frame, run.first, run.row, out);
  setPen(run.foreground, run.background, out);
  const std::size_t begin = i == 0 ? 0 : painted.cellsEnd[i - 1];
  out.add(std::string_view(painted.cells).substr(begin, painted.cellsEnd[i] - begin));
  cursorRow_ = terminalRow(run.row);
  cursorColumn_ = painted.cursorAfter[i];
}

// A run's cells, the cursor on its first and its pen set.
void Renderer::paintCells(const Frame& frame, const Run& run, Sink& out) {
  for (int column = run.first; column <= run.last; ++column) {
    const Cell& cell = frame.at(column, run.row);
    if (!isBlank(cell.character)) {
      putGlyph(cell, out);
      if (!useRepeat_) continue;
      // The same glyph again in the same run has the same colours: REP repeats it.
      int end = column;
      while (end < run.last && frame.at(end + 1, run.row).character == cell.character) ++end;
      const int repeats = end - column;
      if (repeats > 0 && csiLength(repeats) < repeats * static_cast<int>(kGlyphs[cell.character].length)) {
        out.addCsi(repeats, 'b');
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
      out.add(kEraseToEndOfLine);
      return;
    }
    // Erasing leaves the cursor where it was: the rest of the run pays to move over the blanks. A blank and REP
    // moves it on, as written blanks do.
    const int erasing = erases_ ? csiLength(count) * (end < run.last ? 2 : 1) : std::numeric_limits<int>::max();
    const int repeating = useRepeat_ && count > 1 ? 1 + csiLength(count - 1) : std::numeric_limits<int>::max();
    if (repeating < std::min(erasing, count)) {
      putGlyph(frame.at(column, run.row), out);
      out.addCsi(count - 1, 'b');
      advanceCursor(count - 1);
    } else if (erasing < count) {
      out.addCsi(count, 'X');
      if (end < run.last) moveTo(frame, end + 1, run.row, out);
    } else {
      for (int c = column; c <= end; ++c) putGlyph(frame.at(c, run.row), out);
    }
    column = end;
  }
}

// Moves the cursor to a screen cell, writing the cells on the way instead where that is shorter: those already
// right in the current pen as they are, those still to be painted in this frame as blanks (painted over later).
void Renderer::moveTo(const Frame& frame, int column, int row, Sink& out) {
  const int toRow = terminalRow(row);
  const int toColumn = terminalColumn(column);
  if (cursorRow_ == toRow && cursorColumn_ == toColumn) return;
  const auto move = static_cast<std::size_t>(motionLength(cursorRow_, cursorColumn_, toRow, toColumn));
  if (cursorRow_ == toRow && cursorColumn_ != kUnknown && cursorColumn_ < toColumn && cursorColumn_ >= originColumn_) {
    std::size_t bytes = 0;
    bool writable = true;
    const int from = cursorColumn_ - originColumn_ + 1;
    for (int c = from; c < column && writable && bytes <= move; ++c) {
      const Cell& cell = frame.at(c, row);
      if (backgroundOf(cell) == penBackground_ && (isBlank(cell.character) || foregroundOf(cell) == penForeground_)) {
        bytes += kGlyphs[cell.character].length;
      } else {
        writable = pending_[cellIndex(c, row)];
        ++bytes;
      }
    }
    if (writable && bytes <= move) {
      for (int c = from; c < column; ++c) {
        const Cell& cell = frame.at(c, row);
        if (backgroundOf(cell) == penBackground_ && (isBlank(cell.character) || foregroundOf(cell) == penForeground_)) {
          putGlyph(cell, out);
        } else {
          out.add(' ');
          advanceCursor(1);
        }
      }
      return;
    }
  }
  out.addMotion(cursorRow_, cursorColumn_, toRow, toColumn, move);
  cursorRow_ = toRow;
  cursorColumn_ = toColumn;
}

// foreground kUnknown: any foreground will do (a blank shows only its background).
void Renderer::setPen(int foreground, int background, Sink& out) {
  const bool setForeground = foreground != kUnknown && foreground != penForeground_;
  const bool setBackground = background != penBackground_;
  if (!setForeground && !setBackground) return;
  out.add("\x1b[");
  if (setForeground) {
    if (brightSetsBold_ && penBold_ && foreground < kFirstBrightAnsi) {
      out.add(kNormalIntensity);
      out.add(';');
    }
    addColour(out, foreground, false);
  }
  if (setForeground && setBackground) out.add(';');
  if (setBackground) addColour(out, background, true);
  out.add('m');
  if (setForeground) {
    penForeground_ = foreground;
    if (brightSetsBold_) penBold_ = foreground >= kFirstBrightAnsi;
  }
  penBackground_ = background;
}

void Renderer::putGlyph(const Cell& cell, Sink& out) {
  const int foreground = isBlank(cell.character) ? kUnknown : foregroundOf(cell);
  if (penChanges(foreground, backgroundOf(cell))) setPen(foreground, backgroundOf(cell), out);
  out.add(kGlyphs[cell.character].view());
  advanceCursor(1);
}

}  // namespace quindle::platform::terminal
