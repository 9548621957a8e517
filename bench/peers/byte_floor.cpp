#include "bench/peers/byte_floor.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "platform/cp437.h"

namespace quindle::bench {
namespace {

using platform::Cell;
using platform::Frame;
using platform::kScreenColumns;
using platform::kScreenRows;
using platform::terminal::ColourMode;

constexpr std::size_t kShowOrHideCursor = 6;       // CSI ? 25 h / l
constexpr std::size_t kCursorShape = 5;            // CSI n SP q
constexpr std::size_t kSgrFraming = 3;             // CSI ... m
constexpr std::size_t kOscFraming = 5;             // OSC 4 ... ST
constexpr std::size_t kPaletteEntry = 1 + 1 + 12;  // ;n;rgb:rr/gg/bb, plus the index's digits

bool isBlank(std::uint8_t character) { return character == 0x00 || character == 0x20; }

std::size_t digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4; }

// CSI n X, n left out where it is 1.
std::size_t csi(int n) { return n == 1 ? 3 : 3 + digits(n); }

std::size_t glyphLength(std::uint8_t character) {
  if (isBlank(character)) return 1;
  char buffer[4];
  return platform::encodeUtf8(platform::cp437ToUnicode(character), buffer);
}

// The shortest motion from a known position (row 0: unknown) without scrolling: CUP, or vertical (LF, CUD, CUU, VPA)
// then across (BS, CR, CR and CUF, CHA, CUF, CUB).
std::size_t motion(int fromRow, int fromColumn, int toRow, int toColumn) {
  const std::size_t absolute =
      toColumn == 1 ? (toRow == 1 ? 3 : 3 + digits(toRow)) : 4 + digits(toRow) + digits(toColumn);
  if (fromRow == 0) return absolute;
  const int down = toRow - fromRow;
  std::size_t vertical = down == 0 ? 0 : down > 0 ? std::min<std::size_t>(down, csi(down)) : csi(-down);
  if (down != 0) vertical = std::min(vertical, csi(toRow));
  std::size_t carriage = 1 + (toColumn > 1 ? csi(toColumn - 1) : 0);
  if (toColumn > 1) carriage = std::min(carriage, csi(toColumn));
  const int right = toColumn - fromColumn;
  const std::size_t relative = right == 0  ? 0
                               : right > 0 ? csi(right)
                                           : std::min<std::size_t>(static_cast<std::size_t>(-right), csi(-right));
  return std::min(absolute, vertical + std::min(carriage, relative));
}

// How each cell looks: its glyph and the colours the terminal is told.
struct Look {
  std::uint8_t character = 0;
  int foreground = 0;  // left out of the comparison for blanks
  int background = 0;
  bool operator==(const Look& o) const {
    return character == o.character && background == o.background && (isBlank(character) || foreground == o.foreground);
  }
};

class FloorCounter {
 public:
  explicit FloorCounter(const FloorTerminal& terminal)
      : terminal_(terminal), palette_(terminal.palette && terminal.mode != ColourMode::truecolor) {
    for (std::size_t i = 0; i < shown_.size(); ++i) shown_[i] = terminal.userPalette[i];
  }

  FloorParts frame(const RecordedFrame& f) {
    FloorParts parts;
    std::array<Look, platform::kScreenCells> looks{};
    for (std::size_t i = 0; i < looks.size(); ++i) {
      const Cell& cell = f.frame.cells[i];
      looks[i] = {cell.character, colour(f, cell.attribute & 0x0F), colour(f, cell.attribute >> 4)};
    }
    parts.palette = paletteBytes(f, looks);
    std::vector<bool> changed(looks.size(), true);
    if (known_)
      for (std::size_t i = 0; i < looks.size(); ++i) changed[i] = !(looks[i] == last_[i]);

    // Colours: each one the changed cells need, once, as few sequences as there are colours of the commoner kind.
    std::set<int> foregrounds;
    std::set<int> backgrounds;
    std::optional<int> lastForeground;
    std::optional<int> lastBackground;
    for (std::size_t i = 0; i < looks.size(); ++i) {
      if (!changed[i]) continue;
      if (looks[i].background != penBackground_) backgrounds.insert(looks[i].background);
      lastBackground = looks[i].background;
      if (isBlank(looks[i].character)) continue;
      if (looks[i].foreground != penForeground_) foregrounds.insert(looks[i].foreground);
      lastForeground = looks[i].foreground;
    }
    std::size_t parameters = 0;
    for (const int c : foregrounds) parameters += sgrLength(c, false);
    for (const int c : backgrounds) parameters += sgrLength(c, true);
    const std::size_t sequences = std::max(foregrounds.size(), backgrounds.size());
    parts.colours = parameters + kSgrFraming * sequences + (foregrounds.size() + backgrounds.size() - sequences);
    if (lastForeground) penForeground_ = *lastForeground;
    if (lastBackground) penBackground_ = *lastBackground;

    // Glyphs and motions, stretch by stretch in screen order.
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns;) {
        const std::size_t at = index(column, row);
        if (!changed[at]) {
          ++column;
          continue;
        }
        parts.motions += reach(looks, row, column);
        int end = column;
        while (end <= kScreenColumns && changed[index(end, row)]) ++end;
        parts.cells += stretch(looks, row, column, end);
        cursorRow_ = row;
        cursorColumn_ = std::min(end, kScreenColumns);
        column = end;
      }
    }

    const platform::Cursor& cursor = f.frame.cursor;
    if (!known_ || cursor.visible != lastCursor_.visible) parts.cursor += kShowOrHideCursor;
    if (cursor.visible) {
      parts.cursor += reach(looks, cursor.row, cursor.column);
      cursorRow_ = cursor.row;
      cursorColumn_ = cursor.column;
      if (!shapeKnown_ || cursor.shape != shape_) parts.cursor += kCursorShape;
      shape_ = cursor.shape;
      shapeKnown_ = true;
    }
    last_ = looks;
    lastCursor_ = cursor;
    known_ = true;
    return parts;
  }

 private:
  static std::size_t index(int column, int row) {
    return static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1));
  }

  int colour(const RecordedFrame& f, int textColour) const {
    if (palette_) return platform::terminal::cgaToAnsi(textColour);
    return platform::terminal::terminalColour(terminal_.mode, platform::colourRgb(f.dac, textColour));
  }

  std::size_t sgrLength(int colour, bool background) const {
    std::string parameters;
    platform::terminal::appendSgrColour(parameters, palette_ ? ColourMode::ansi16 : terminal_.mode, colour, background);
    return parameters.size();
  }

  // One OSC 4 for every programmed colour the frame shows that the terminal does not hold yet.
  std::size_t paletteBytes(const RecordedFrame& f, const std::array<Look, platform::kScreenCells>& looks) {
    if (!palette_) return 0;
    std::array<bool, 16> used{};
    for (const Look& look : looks) {
      used[static_cast<std::size_t>(look.background)] = true;
      if (!isBlank(look.character)) used[static_cast<std::size_t>(look.foreground)] = true;
    }
    std::size_t bytes = 0;
    for (int text = 0; text < 16; ++text) {
      const auto ansi = static_cast<std::size_t>(platform::terminal::cgaToAnsi(text));
      const platform::Rgb wanted = platform::colourRgb(f.dac, text);
      if (!used[ansi] || shown_[ansi] == wanted) continue;
      shown_[ansi] = wanted;
      bytes += kPaletteEntry + digits(static_cast<int>(ansi));
    }
    return bytes == 0 ? 0 : bytes + kOscFraming - 1;  // the first entry's ';' is part of the framing
  }

  // To the stretch's first cell: a motion, or the unchanged cells since the cursor rewritten where that is shorter.
  std::size_t reach(const std::array<Look, platform::kScreenCells>& looks, int row, int column) const {
    const std::size_t moving = motion(cursorRow_, cursorColumn_, row, column);
    if (cursorRow_ != row || cursorColumn_ > column) return moving;
    std::size_t rewriting = 0;
    for (int c = cursorColumn_; c < column; ++c) rewriting += glyphLength(looks[index(c, row)].character);
    return std::min(moving, rewriting);
  }

  // The cells [first, end) of a row: runs of one look as glyph and REP, blanks as ECH (and a move past them) or EL.
  std::size_t stretch(const std::array<Look, platform::kScreenCells>& looks, int row, int first, int end) const {
    std::size_t bytes = 0;
    for (int column = first; column < end;) {
      const Look& look = looks[index(column, row)];
      int next = column + 1;
      while (next < end && looks[index(next, row)] == look) ++next;
      const int count = next - column;
      const std::size_t glyph = glyphLength(look.character);
      std::size_t cost = glyph * static_cast<std::size_t>(count);
      if (terminal_.repeat && count > 1) cost = std::min(cost, glyph + csi(count - 1));
      if (isBlank(look.character)) {
        if (next > kScreenColumns) cost = std::min<std::size_t>(cost, 3);   // EL
        cost = std::min(cost, csi(count) + (next < end ? csi(count) : 0));  // ECH, CUF
      }
      bytes += cost;
      column = next;
    }
    return bytes;
  }

  const FloorTerminal& terminal_;
  bool palette_;
  std::array<platform::Rgb, 16> shown_{};
  std::array<Look, platform::kScreenCells> last_{};
  platform::Cursor lastCursor_{};
  bool known_ = false;
  int penForeground_ = -1;
  int penBackground_ = -1;
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  platform::CursorShape shape_ = platform::CursorShape::underline;
  bool shapeKnown_ = false;
};

}  // namespace

std::vector<FloorParts> floorParts(const std::vector<RecordedFrame>& frames, const FloorTerminal& terminal) {
  FloorCounter counter(terminal);
  std::vector<FloorParts> parts;
  parts.reserve(frames.size());
  for (const RecordedFrame& f : frames) parts.push_back(counter.frame(f));
  return parts;
}

std::vector<std::size_t> floorBytes(const std::vector<RecordedFrame>& frames, const FloorTerminal& terminal) {
  std::vector<std::size_t> bytes;
  for (const FloorParts& parts : floorParts(frames, terminal)) bytes.push_back(parts.total());
  return bytes;
}

}  // namespace quindle::bench
