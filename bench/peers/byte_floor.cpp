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

constexpr std::size_t kShowOrHideCursor = 6;      // CSI ? 25 h / l
constexpr std::size_t kCursorShape = 5;           // CSI n SP q
constexpr std::size_t kSgrFraming = 3;            // CSI ... m
constexpr std::size_t kOscFraming = 5;            // OSC 4 ... ST
constexpr std::size_t kPaletteEntry = 1 + 1 + 7;  // ;n;#rrggbb, plus the index's digits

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
  explicit FloorCounter(const FloorTerminal& terminal) : terminal_(terminal), palette_(terminal.palette) {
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

    // Colours: each one the changed cells need, once, as few sequences as there are colours of the commoner kind;
    // but for the pen the frame starts with, which is whichever colours the painting before ended with: any of those
    // its changed cells had (painted in any order), the dearest to name of those needed again taken as already set.
    std::set<int> foregrounds;
    std::set<int> backgrounds;
    for (std::size_t i = 0; i < looks.size(); ++i) {
      if (!changed[i]) continue;
      backgrounds.insert(looks[i].background);
      if (!isBlank(looks[i].character)) foregrounds.insert(looks[i].foreground);
    }
    const std::set<int> needed[2] = {foregrounds, backgrounds};
    for (const bool background : {false, true}) {
      std::set<int>& colours = background ? backgrounds : foregrounds;
      const std::set<int>& penMayHold = background ? penBackgrounds_ : penForegrounds_;
      std::optional<int> held;
      for (const int c : colours)
        if (penMayHold.contains(c) && (!held || sgrLength(c, background) > sgrLength(*held, background))) held = c;
      if (held) colours.erase(*held);
    }
    if (!needed[0].empty()) penForegrounds_ = needed[0];
    if (!needed[1].empty()) penBackgrounds_ = needed[1];
    std::size_t parameters = 0;
    for (const int c : foregrounds) parameters += sgrLength(c, false);
    for (const int c : backgrounds) parameters += sgrLength(c, true);
    const std::size_t sequences = std::max(foregrounds.size(), backgrounds.size());
    parts.colours = parameters + kSgrFraming * sequences + (foregrounds.size() + backgrounds.size() - sequences);

    // Each stretch is reached once, and so is the cursor's place: from where the cursor stood before the frame, or
    // from after a changed cell, where a stretch painted whole or in part (in any order) left it. No two are reached
    // from after the same cell, as each stretch's painting leaves the cursor in one place.
    std::vector<Place> targets;
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns;) {
        if (!changed[index(column, row)]) {
          ++column;
          continue;
        }
        targets.push_back({row, column});
        int end = column;
        while (end <= kScreenColumns && changed[index(end, row)]) ++end;
        parts.cells += stretch(looks, row, column, end);
        column = end;
      }
    }
    const std::size_t stretches = targets.size();
    const platform::Cursor& cursor = f.frame.cursor;
    if (cursor.visible) targets.push_back({cursor.row, cursor.column});
    std::vector<Place> standings;
    if (!startPlaces_.empty()) standings.push_back({startPlaces_[0].row, startPlaces_[0].column, kStart});
    for (int row = 1; row <= kScreenRows; ++row) {
      // Whether the rest of the stretch from a column on is blanks, which ECH or EL clear without moving the cursor.
      bool blanksToEnd = true;
      std::array<bool, kScreenColumns + 2> restBlank{};
      for (int column = kScreenColumns; column >= 1; --column) {
        const std::size_t i = index(column, row);
        blanksToEnd = !changed[i] || (blanksToEnd && isBlank(looks[i].character));
        restBlank[static_cast<std::size_t>(column)] = changed[i] && blanksToEnd;
      }
      for (int column = 1; column <= kScreenColumns; ++column) {
        if (!changed[index(column, row)]) continue;
        // Leaving from inside a stretch, before cells of it that are still to be written, means coming back to
        // them later: one more motion, a byte at least.
        const bool inside = column < kScreenColumns && changed[index(column + 1, row)] &&
                            !restBlank[static_cast<std::size_t>(column + 1)];
        standings.push_back({row, std::min(column + 1, kScreenColumns), column, inside});
      }
    }
    const std::size_t reaching = leastReaching(looks, changed, targets, stretches, standings, startPlaces_);
    parts.motions += reaching;

    if (!known_ || cursor.visible != lastCursor_.visible) parts.cursor += kShowOrHideCursor;
    if (cursor.visible) {
      startPlaces_ = {{cursor.row, cursor.column}};
      if (!shapeKnown_ || cursor.shape != shape_) parts.cursor += kCursorShape;
      shape_ = cursor.shape;
      shapeKnown_ = true;
    } else if (stretches > 0) {
      // A painting may leave the cursor after any changed cell, as it painted them in any order.
      startPlaces_.clear();
      for (const Place& place : standings)
        if (place.after > 0) startPlaces_.push_back(place);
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

  struct Place {
    int row;
    int column;
    int after = 0;  // for a standing: the changed cell's column it follows (kStart: where the cursor stood before)
    bool inside = false;  // a standing before cells of its stretch still to be written: leaving costs a return
  };
  static constexpr int kStart = -1;

  // From a standing to a place: a motion, or a motion to a cell further left on the place's row (CR to its first
  // column, LF from the row above) and the cells from there written again. A changed cell written on the way costs a
  // byte at least (a blank, painted over later); an unchanged one its glyph.
  static std::size_t reach(const std::array<Look, platform::kScreenCells>& looks, const std::vector<bool>& changed,
                           const Place& from, const Place& to) {
    std::size_t best = motion(from.row, from.column, to.row, to.column);
    std::size_t rewriting = 0;
    for (int c = to.column - 1; c >= 1; --c) {
      const std::size_t i = index(c, to.row);
      rewriting += changed[i] ? 1 : glyphLength(looks[i].character);
      if (rewriting >= best) break;
      const std::size_t moving = from.row == to.row && from.column == c ? 0 : motion(from.row, from.column, to.row, c);
      best = std::min(best, moving + rewriting);
    }
    return best;
  }

  // The least bytes that reach every target, each from its own standing: an assignment, solved exactly over each
  // target's few nearest standings, the rest stood in for by their least cost (never more than theirs, so this stays
  // a lower bound). The first `stretches` targets are stretches, which are never reached from their own first cell.
  // The standing kStart is wherever the frame before left the cursor: the least from any of its places.
  static std::size_t leastReaching(const std::array<Look, platform::kScreenCells>& looks,
                                   const std::vector<bool>& changed, const std::vector<Place>& targets,
                                   std::size_t stretches, const std::vector<Place>& standings,
                                   const std::vector<Place>& startPlaces) {
    constexpr std::size_t kNearest = 6;
    constexpr long kNever = 1L << 40;
    const std::size_t n = targets.size();
    if (n == 0) return 0;
    std::vector<long> fromStart(n, kNever);
    for (std::size_t t = 0; t < n; ++t)
      for (const Place& place : startPlaces)
        fromStart[t] = std::min(fromStart[t], static_cast<long>(reach(looks, changed, place, targets[t])));
    const auto reachFrom = [&](const Place& from, std::size_t t) {
      if (from.after == kStart) return fromStart[t];
      return static_cast<long>(reach(looks, changed, from, targets[t])) + (from.inside ? 1 : 0);
    };
    std::vector<long> fallback(n, kNever);
    std::vector<std::vector<std::pair<long, std::size_t>>> nearest(n);
    std::vector<std::size_t> used;
    std::vector<long> column(standings.size(), -1);
    for (std::size_t t = 0; t < n; ++t) {
      std::vector<std::pair<long, std::size_t>> costs;
      for (std::size_t s = 0; s < standings.size(); ++s) {
        const Place& from = standings[s];
        if (t < stretches && from.row == targets[t].row && from.after == targets[t].column) continue;
        costs.emplace_back(reachFrom(from, t), s);
      }
      const std::size_t keep = std::min(costs.size(), kNearest);
      std::partial_sort(costs.begin(), costs.begin() + static_cast<long>(std::min(costs.size(), keep + 1)),
                        costs.end());
      if (costs.size() > keep) fallback[t] = costs[keep].first;
      costs.resize(keep);
      for (const auto& [cost, s] : costs)
        if (column[s] < 0) {
          column[s] = static_cast<long>(used.size());
          used.push_back(s);
        }
      nearest[t] = std::move(costs);
    }
    // Columns: the standings some target keeps, then one stand-in per target.
    const std::size_t m = used.size() + n;
    std::vector<std::vector<long>> cost(n, std::vector<long>(m, kNever));
    for (std::size_t t = 0; t < n; ++t) {
      for (std::size_t s = 0; s < used.size(); ++s) cost[t][s] = reachFrom(standings[used[s]], t);
      if (t < stretches)
        for (std::size_t s = 0; s < used.size(); ++s)
          if (standings[used[s]].row == targets[t].row && standings[used[s]].after == targets[t].column)
            cost[t][s] = kNever;
      for (std::size_t c = used.size(); c < m; ++c) cost[t][c] = fallback[t];
    }
    // The Hungarian method, rows (targets) 1..n against columns 1..m.
    std::vector<long> u(n + 1, 0), v(m + 1, 0);
    std::vector<std::size_t> p(m + 1, 0), way(m + 1, 0);
    for (std::size_t i = 1; i <= n; ++i) {
      p[0] = i;
      std::size_t j0 = 0;
      std::vector<long> minv(m + 1, kNever * 4);
      std::vector<bool> done(m + 1, false);
      do {
        done[j0] = true;
        const std::size_t i0 = p[j0];
        long delta = kNever * 4;
        std::size_t j1 = 0;
        for (std::size_t j = 1; j <= m; ++j) {
          if (done[j]) continue;
          const long reduced = cost[i0 - 1][j - 1] - u[i0] - v[j];
          if (reduced < minv[j]) {
            minv[j] = reduced;
            way[j] = j0;
          }
          if (minv[j] < delta) {
            delta = minv[j];
            j1 = j;
          }
        }
        for (std::size_t j = 0; j <= m; ++j) {
          if (done[j]) {
            u[p[j]] += delta;
            v[j] -= delta;
          } else {
            minv[j] -= delta;
          }
        }
        j0 = j1;
      } while (p[j0] != 0);
      do {
        const std::size_t j1 = way[j0];
        p[j0] = p[j1];
        j0 = j1;
      } while (j0 != 0);
    }
    long total = 0;
    for (std::size_t j = 1; j <= m; ++j)
      if (p[j] != 0) total += cost[p[j] - 1][j - 1];
    return static_cast<std::size_t>(total);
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
  // The colours the pen may hold when a frame starts (none before the first).
  std::set<int> penForegrounds_;
  std::set<int> penBackgrounds_;
  // Where the cursor may stand when a frame starts (nowhere known before the first).
  std::vector<Place> startPlaces_;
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
