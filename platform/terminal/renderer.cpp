#include "platform/terminal/renderer.h"

#include <algorithm>
#include <string_view>

#include "platform/cp437.h"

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

int digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4; }

// CSI n X, with n left out when it is 1 (the default of every sequence used here).
std::string csi(int n, char final) {
  std::string s = "\x1b[";
  if (n != 1) s += std::to_string(n);
  s += final;
  return s;
}

std::string cursorPosition(int row, int column) {
  std::string s = "\x1b[";
  if (row != 1 || column != 1) s += std::to_string(row);
  if (column != 1) s += ';' + std::to_string(column);
  return s + 'H';
}

// The shortest bytes moving the cursor; a negative position is unknown. Never moves below the target row,
// so LF cannot scroll.
std::string motion(int fromRow, int fromColumn, int toRow, int toColumn) {
  std::string best = cursorPosition(toRow, toColumn);
  if (fromRow < 0) return best;
  std::string vertical;
  const int down = toRow - fromRow;
  if (down > 0) {
    vertical = down <= 3 ? std::string(static_cast<std::size_t>(down), '\n') : csi(down, 'B');
  } else if (down < 0) {
    vertical = csi(-down, 'A');
  }
  std::string horizontal = "\r";
  if (toColumn > 1) horizontal += csi(toColumn - 1, 'C');
  if (fromColumn >= 0) {
    const int right = toColumn - fromColumn;
    std::string relative = right > 0 ? csi(right, 'C') : right < 0 ? csi(-right, 'D') : std::string();
    if (relative.size() < horizontal.size()) horizontal = relative;
  }
  if (vertical.size() + horizontal.size() < best.size()) best = vertical + horizontal;
  return best;
}

}  // namespace

Renderer::Renderer(ColourMode mode, TerminalSize size) : mode_(mode) { resize(size); }

void Renderer::resize(TerminalSize size) {
  size_ = size;
  originColumn_ = fits() ? (size.columns - kScreenColumns) / 2 + 1 : 1;
  originRow_ = fits() ? (size.rows - kScreenRows) / 2 + 1 : 1;
  invalidate();
}

void Renderer::invalidate() {
  whole_ = true;
  noticeShown_ = false;
  cursorRow_ = cursorColumn_ = cursorShown_ = kUnknown;
  penForeground_ = penBackground_ = kUnknown;
}

std::string Renderer::render(const Frame& frame, const DacRegisters& dac) {
  if (!fits()) return noticeShown_ ? std::string() : notice();
  for (int c = 0; c < 16; ++c) colours_[static_cast<std::size_t>(c)] = terminalColour(mode_, colourRgb(dac, c));
  const bool cellsChanged = whole_ || colours_ != lastColours_ || frame.cells != last_.cells;
  const bool cursorChanged = whole_ || frame.cursor != last_.cursor;
  if (!cellsChanged && !cursorChanged) return {};

  std::string out(kSyncBegin);
  if (whole_) {
    out += kResetState;
    // Only the margins need clearing; the screen's own cells are all painted below.
    if (size_.columns > kScreenColumns || size_.rows > kScreenRows) out += kClearScreen;
    cursorRow_ = cursorColumn_ = kUnknown;
  }
  if (cellsChanged) {
    std::string cells;
    for (int row = 1; row <= kScreenRows; ++row) paintRow(frame, row, cells);
    // The cursor would be seen hopping over the changes where synchronized output is not understood.
    if (!cells.empty() && cursorShown_ != 0) {
      out += kHideCursor;
      cursorShown_ = 0;
    }
    out += cells;
  }
  if (frame.cursor.visible) {
    const int column = std::clamp(frame.cursor.column, 1, kScreenColumns);
    const int row = std::clamp(frame.cursor.row, 1, kScreenRows);
    moveTo(frame, column, row, out);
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
  if (out.size() == kSyncBegin.size()) return {};
  out += kSyncEnd;
  return out;
}

std::string Renderer::notice() {
  static constexpr std::array<std::string_view, 2> kLines{"Please enlarge the terminal to",
                                                          "at least 80 columns x 25 rows."};
  std::string out(kSyncBegin);
  out += kResetState;
  out += kClearScreen;
  const int top = std::max(1, (size_.rows - static_cast<int>(kLines.size())) / 2 + 1);
  for (std::size_t i = 0; i < kLines.size(); ++i) {
    const int row = top + static_cast<int>(i);
    if (row > size_.rows) break;
    const std::string_view text = kLines[i].substr(0, static_cast<std::size_t>(std::max(0, size_.columns)));
    out += cursorPosition(row, (size_.columns - static_cast<int>(text.size())) / 2 + 1);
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

void Renderer::paintRow(const Frame& frame, int row, std::string& out) {
  for (int column = 1; column <= kScreenColumns;) {
    if (!dirty(frame, column, row)) {
      ++column;
    } else if (isBlank(frame.at(column, row).character)) {
      column = paintBlanks(frame, column, row, out);
    } else {
      moveTo(frame, column, row, out);
      putGlyph(frame.at(column, row), out);
      ++column;
    }
  }
}

// A run of blanks of one background: erased in one sequence when that is shorter than writing blanks.
// Returns the column after the run.
int Renderer::paintBlanks(const Frame& frame, int column, int row, std::string& out) {
  const int background = backgroundOf(frame.at(column, row));
  auto sameBlank = [&](int c) {
    const Cell& cell = frame.at(c, row);
    return isBlank(cell.character) && backgroundOf(cell) == background;
  };
  int end = column;
  int lastDirty = column;
  while (end < kScreenColumns && sameBlank(end + 1)) {
    ++end;
    if (dirty(frame, end, row)) lastDirty = end;
  }
  bool dirtyLater = false;
  for (int c = lastDirty + 1; c <= kScreenColumns && !dirtyLater; ++c) dirtyLater = dirty(frame, c, row);
  const int count = lastDirty - column + 1;
  const bool reachesEdge = end == kScreenColumns && terminalColumn(kScreenColumns) == size_.columns;

  moveTo(frame, column, row, out);
  if (reachesEdge && count > static_cast<int>(kEraseToEndOfLine.size())) {
    setPen(kUnknown, background, out);
    out += kEraseToEndOfLine;
    return kScreenColumns + 1;
  }
  // Erasing leaves the cursor where it was: a later change on the row pays to move over the run.
  const int erase = 3 + (count == 1 ? 0 : digits(count));
  if (erase * (dirtyLater ? 2 : 1) < count) {
    setPen(kUnknown, background, out);
    out += csi(count, 'X');
    return lastDirty + 1;
  }
  for (int c = column; c <= lastDirty; ++c) putGlyph(frame.at(c, row), out);
  return lastDirty + 1;
}

// Moves the cursor to a screen cell, writing the cells on the way instead when they are already right in
// the current pen and that is shorter.
void Renderer::moveTo(const Frame& frame, int column, int row, std::string& out) {
  const int toRow = terminalRow(row);
  const int toColumn = terminalColumn(column);
  if (cursorRow_ == toRow && cursorColumn_ == toColumn) return;
  std::string move = motion(cursorRow_, cursorColumn_, toRow, toColumn);
  if (cursorRow_ == toRow && cursorColumn_ != kUnknown && cursorColumn_ < toColumn && cursorColumn_ >= originColumn_) {
    std::size_t bytes = 0;
    bool samePen = true;
    const int from = cursorColumn_ - originColumn_ + 1;
    for (int c = from; c < column && samePen && bytes <= move.size(); ++c) {
      const Cell& cell = frame.at(c, row);
      samePen =
          backgroundOf(cell) == penBackground_ && (isBlank(cell.character) || foregroundOf(cell) == penForeground_);
      bytes += glyphs()[cell.character].length;
    }
    if (samePen && bytes <= move.size()) {
      for (int c = from; c < column; ++c) putGlyph(frame.at(c, row), out);
      return;
    }
  }
  out += move;
  cursorRow_ = toRow;
  cursorColumn_ = toColumn;
}

// foreground kUnknown: any foreground will do (a blank shows only its background).
void Renderer::setPen(int foreground, int background, std::string& out) {
  const bool setForeground = foreground != kUnknown && foreground != penForeground_;
  const bool setBackground = background != penBackground_;
  if (!setForeground && !setBackground) return;
  out += "\x1b[";
  if (setForeground) appendSgrColour(out, mode_, foreground, false);
  if (setForeground && setBackground) out += ';';
  if (setBackground) appendSgrColour(out, mode_, background, true);
  out += 'm';
  if (setForeground) penForeground_ = foreground;
  penBackground_ = background;
}

void Renderer::putGlyph(const Cell& cell, std::string& out) {
  setPen(isBlank(cell.character) ? kUnknown : foregroundOf(cell), backgroundOf(cell), out);
  out += glyphs()[cell.character].view();
  // With autowrap off the cursor stays on the last column; terminals disagree on the details, so forget it.
  cursorColumn_ = cursorColumn_ == size_.columns || cursorColumn_ == kUnknown ? kUnknown : cursorColumn_ + 1;
}

}  // namespace quindle::platform::terminal
