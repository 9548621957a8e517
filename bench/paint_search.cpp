/*
 * Searches for a short byte sequence that turns the terminal's last screen into the next one in 16
 * colours. Changed cells are grouped into runs that share a pen, a beam search looks for a cheap
 * order to paint them in, and moving runs about in that order shortens it further. The same
 * painter code first prices a painting and then writes it, and a small model terminal replays the
 * bytes to prove that they show the wanted screen. The last looks, the cursor and the pen carry
 * over from frame to frame, so frames must be painted in the order they are shown.
 */
#include "bench/paint_search.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal/colour_mode.h"
#include "platform/terminal/cursor_motion.h"

namespace quindle::bench {
namespace {

using platform::kScreenCells;
using platform::kScreenColumns;
using platform::kScreenRows;
using platform::terminal::appendCsi;
using platform::terminal::csiLength;
using platform::terminal::motion;

// Lies outside the rows and columns, which count from 1, and the colours, which count from 0, so
// comparing it with a real value always finds a difference.
constexpr int kUnknown = -1;

// Both characters show an empty cell, whose foreground cannot be seen; the comparisons below rest
// on this.
bool isBlank(std::uint8_t c) { return c == 0x00 || c == 0x20; }

std::string glyphOf(std::uint8_t c) {
  if (isBlank(c)) return " ";
  char buffer[4];
  return {buffer, platform::encodeUtf8(platform::cp437ToUnicode(c), buffer)};
}

int glyphLength(std::uint8_t c) { return static_cast<int>(glyphOf(c).size()); }

// Rows and columns count from 1: row 1, column 1 is index 0, and row 2, column 1 is index
// kScreenColumns.
std::size_t cellIndex(int column, int row) { return static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1); }

// Neighbouring changed cells of one row, first to last inclusive, that can be painted without
// changing the pen between them.
struct Run {
  int row;
  int first;
  int last;
  int foreground;  // kUnknown: only blanks
  int background;
};

// The terminal's cursor and pen as the painting moves them.
struct Pen {
  int row = kUnknown;
  int column = kUnknown;
  int foreground = kUnknown;
  int background = kUnknown;
};

// Length of the colour's SGR parameter alone, without the introducer, the separator or the final
// letter, which penLength adds.
int colourLength(int colour, bool background) {
  std::string p;
  platform::terminal::appendSgrColour(p, platform::terminal::ColourMode::ansi16, colour, background);
  return static_cast<int>(p.size());
}

// Counts what setPen would write, so the two must decide alike. The 3 is for ESC, [ and m; a
// change of both colours adds a semicolon, so ESC[32;44m comes to 3 + 2 + 2 + 1 = 8 bytes. A run
// of blanks asks for no foreground.
int penLength(const Pen& pen, int foreground, int background) {
  const bool f = foreground != kUnknown && foreground != pen.foreground;
  const bool b = background != pen.background;
  if (!f && !b) return 0;
  return 3 + (f ? colourLength(foreground, false) : 0) + (b ? colourLength(background, true) : 0) + (f && b ? 1 : 0);
}

// With a null out it just moves the pen, as the search needs. A kUnknown foreground leaves the
// pen's own foreground in place, so a later run in that colour need not set it again.
void setPen(Pen& pen, int foreground, int background, std::string* out) {
  const bool f = foreground != kUnknown && foreground != pen.foreground;
  const bool b = background != pen.background;
  if (!f && !b) return;
  if (out) {
    *out += "\x1b[";
    if (f) platform::terminal::appendSgrColour(*out, platform::terminal::ColourMode::ansi16, foreground, false);
    if (f && b) *out += ';';
    if (b) platform::terminal::appendSgrColour(*out, platform::terminal::ColourMode::ansi16, background, true);
    *out += 'm';
  }
  if (f) pen.foreground = foreground;
  pen.background = background;
}

// After a write in the last column the column counts as unknown, so the next motion cannot be
// reckoned from it; the row stays known.
void advance(Pen& pen, int cells) {
  if (pen.column == kUnknown) return;
  const int lastWritten = pen.column + cells - 1;
  pen.column = lastWritten >= kScreenColumns ? kUnknown : lastWritten + 1;
}

// Each method that takes out works in two ways: null counts the bytes, a string also receives
// them. The pen moves alike in both, which keeps the search's costs true to the final output. The
// painter holds references, so the vectors it is given must outlive it.
class Painter {
 public:
  Painter(const PaintSearch::Looks& looks, const std::vector<Run>& runs, const std::vector<int>& runOf, bool repeat)
      : looks_(looks), runs_(runs), runOf_(runOf), repeat_(repeat) {}

  // Whether the cell can be written in its final look with the pen as it stands; for a blank the
  // background alone decides.
  bool drawable(const Pen& pen, std::size_t i) const {
    const auto& look = looks_[i];
    return look.background == pen.background && (isBlank(look.character) || look.foreground == pen.foreground);
  }

  // To a cell: a motion, or the cells between written again (those still to be painted as blanks).
  template <typename Pending>
  int reach(Pen& pen, int row, int column, const Pending& pending, std::string* out) const {
    if (pen.row == row && pen.column == column) return 0;
    const int moving = motion(pen.row, pen.column, row, column, nullptr);
    // Writing the way across works only rightwards in the same row from a known column. Two ASCII
    // letters already in the pen's colours cost 2 bytes, against 4 for ESC[2C.
    if (pen.row == row && pen.column != kUnknown && pen.column < column) {
      int bytes = 0;
      bool writable = true;
      for (int c = pen.column; c < column && writable && bytes <= moving; ++c) {
        const std::size_t i = cellIndex(c, row);
        if (drawable(pen, i)) {
          bytes += glyphLength(looks_[i].character);
        } else {
          // A cell in other colours may be overwritten with a blank only while its run is still to
          // be painted. In an unchanged or finished cell the damage would remain.
          writable = runOf_[i] >= 0 && pending(runOf_[i]);
          ++bytes;
        }
      }
      // A tie goes to writing the cells. The loop may also have stopped because the bytes passed
      // the motion's, so both conditions are tested again.
      if (writable && bytes <= moving) {
        if (out) {
          for (int c = pen.column; c < column; ++c) {
            const std::size_t i = cellIndex(c, row);
            *out += drawable(pen, i) ? glyphOf(looks_[i].character) : std::string(" ");
          }
        }
        // The cells written end before the target column, so the last screen column is not touched
        // and the position stays known.
        pen.column = column;
        return bytes;
      }
    }
    motion(pen.row, pen.column, row, column, out);
    pen.row = row;
    pen.column = column;
    return moving;
  }

  // A run's cells, the pen set at its start: the renderer's way (glyph and REP, ECH, EL, blanks).
  int cells(Pen& pen, const Run& run, std::string* out) const {
    int bytes = 0;
    const auto none = [](int) { return false; };
    for (int column = run.first; column <= run.last; ++column) {
      const auto& look = looks_[cellIndex(column, run.row)];
      if (!isBlank(look.character)) {
        bytes += glyphLength(look.character);
        if (out) *out += glyphOf(look.character);
        advance(pen, 1);
        if (!repeat_) continue;
        int end = column;
        while (end < run.last && looks_[cellIndex(end + 1, run.row)].character == look.character) ++end;
        const int repeats = end - column;
        // REP is used only where it is strictly shorter. For five equal glyphs of 3 bytes, the 4
        // repeats cost 4 bytes instead of 12; for five ASCII letters 4 is no gain, and they are
        // written out.
        if (repeats > 0 && csiLength(repeats) < repeats * glyphLength(look.character)) {
          bytes += csiLength(repeats);
          if (out) appendCsi(*out, repeats, 'b');
          advance(pen, repeats);
          column = end;
        }
        continue;
      }
      int end = column;
      while (end < run.last && isBlank(looks_[cellIndex(end + 1, run.row)].character)) ++end;
      const int count = end - column + 1;
      // Erasing to the end of the line takes 3 bytes, so it pays from four blanks on. It leaves
      // the cursor where it is, so the pen does not advance, and as the run ends at the screen's
      // edge too, nothing is left to paint.
      if (end == kScreenColumns && count > 3) {
        bytes += 3;
        if (out) *out += "\x1b[K";
        return bytes;
      }
      // ECH does not move the cursor. Where more of the run follows, its length is doubled as an
      // estimate of the motion then needed; the bytes added below are the real ones.
      const int erasing = csiLength(count) * (end < run.last ? 2 : 1);
      const int repeating = repeat_ && count > 1 ? 1 + csiLength(count - 1) : std::numeric_limits<int>::max();
      // Ten blanks inside a run: ECH is put at 5 * 2 = 10, plain blanks at 10, and a blank with
      // REP at 1 + 4 = 5, which wins. At the run's end ECH costs 5 as well, and the tie goes to
      // ECH.
      if (repeating < std::min(erasing, count)) {
        bytes += repeating;
        if (out) {
          *out += ' ';
          appendCsi(*out, count - 1, 'b');
        }
        advance(pen, count);
      } else if (erasing < count) {
        bytes += csiLength(count);
        if (out) appendCsi(*out, count, 'X');
        // No run counts as pending here, so the motion cannot blank cells of other runs.
        if (end < run.last) bytes += reach(pen, run.row, end + 1, none, out);
      } else {
        bytes += count;
        if (out) out->append(static_cast<std::size_t>(count), ' ');
        advance(pen, count);
      }
      column = end;
    }
    return bytes;
  }

 private:
  const PaintSearch::Looks& looks_;
  const std::vector<Run>& runs_;
  const std::vector<int>& runOf_;
  bool repeat_;
};

// The model terminal: autowrap off, the 16 colours, the sequences the painter sends.
void replay(std::string_view bytes, PaintSearch::Looks& screen, Pen& pen) {
  // Maps each glyph's UTF-8 bytes back to its character, built once. A blank comes back as 0x20
  // whichever of the two characters it was, which sameLook accepts.
  static const std::map<std::string, std::uint8_t> glyphs = [] {
    std::map<std::string, std::uint8_t> m;
    for (int b = 1; b < 256; ++b)
      if (b != 0x20) m[glyphOf(static_cast<std::uint8_t>(b))] = static_cast<std::uint8_t>(b);
    m[" "] = 0x20;
    return m;
  }();
  int row = pen.row;
  int column = pen.column;
  std::uint8_t lastGlyph = 0x20;
  const auto put = [&](std::uint8_t c) {
    // A cursor position still at kUnknown is below 1, so a painting that writes before placing the
    // cursor fails here.
    if (row < 1 || column < 1) throw std::logic_error("writing at an unknown place");
    screen[cellIndex(column, row)] = {c, pen.foreground, pen.background};
    // With autowrap off the cursor stays in the last column, and a further glyph overwrites that
    // cell.
    if (column < kScreenColumns) ++column;
    lastGlyph = c;
  };
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\n') {
      ++row;
      ++i;
    } else if (c == '\r') {
      column = 1;
      ++i;
    } else if (c == '\b') {
      if (column > 1) --column;
      ++i;
    } else if (c == 0x1b) {
      // Skips ESC and the bracket. The parameters start as a single 0, and each semicolon opens
      // another: 12;40 gives 12 and 40.
      std::size_t j = i + 2;
      std::vector<int> params{0};
      while (j < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';')) {
        if (bytes[j] == ';') {
          params.push_back(0);
        } else {
          params.back() = params.back() * 10 + (bytes[j] - '0');
        }
        ++j;
      }
      const char final = bytes[j];
      // A missing or zero count means one, so ESC[b repeats once.
      const int n = std::max(1, params[0]);
      switch (final) {
        case 'H':
          row = n;
          column = params.size() > 1 ? std::max(1, params[1]) : 1;
          break;
        case 'A': row -= n; break;
        case 'B': row += n; break;
        case 'C': column = std::min(kScreenColumns, column + n); break;
        case 'D': column = std::max(1, column - n); break;
        case 'd': row = n; break;
        case 'G': column = n; break;
        case 'b':
          for (int k = 0; k < n; ++k) put(lastGlyph);
          break;
        case 'X':
          // Erasing stops at the row's end, takes the pen's background and leaves the cursor in
          // place, as Painter::cells assumes.
          for (int k = 0; k < n && column + k <= kScreenColumns; ++k)
            screen[cellIndex(column + k, row)] = {0x20, pen.foreground, pen.background};
          break;
        case 'K':
          for (int k = column; k <= kScreenColumns; ++k)
            screen[cellIndex(k, row)] = {0x20, pen.foreground, pen.background};
          break;
        case 'm':
          // Each code stands for itself, and the bright ones start at 8: 94 sets foreground 12.
          for (const int p : params) {
            if (p >= 30 && p <= 37) pen.foreground = p - 30;
            if (p >= 90 && p <= 97) pen.foreground = p - 90 + 8;
            if (p >= 40 && p <= 47) pen.background = p - 40;
            if (p >= 100 && p <= 107) pen.background = p - 100 + 8;
          }
          break;
        default: throw std::logic_error("unexpected sequence");
      }
      i = j + 1;
    } else {
      // The lead byte tells how many bytes the UTF-8 glyph has.
      std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      const auto found = glyphs.find(std::string(bytes.substr(i, length)));
      if (found == glyphs.end()) throw std::logic_error("unknown glyph");
      put(found->second);
      i += length;
    }
    // Checked after every sequence and glyph. It also catches a row that is still unknown, so the
    // first thing sent must settle the row.
    if (row < 1 || row > kScreenRows) throw std::logic_error("cursor left the screen");
  }
  pen.row = row;
  pen.column = column;
}

// Whether two cells look alike on the screen: 0x00 and 0x20 are equal, and the foreground counts
// only under a visible glyph.
bool sameLook(const PaintSearch::Look& a, const PaintSearch::Look& b) {
  return isBlank(a.character) == isBlank(b.character) && (isBlank(a.character) || a.character == b.character) &&
         a.background == b.background && (isBlank(a.character) || a.foreground == b.foreground);
}

}  // namespace

// Each trial works on a copy of this search, so all start from the same terminal state, and only
// the winner's state is taken over at the end. If a trial throws, this object is unchanged.
std::string PaintSearch::paint(const Looks& looks, const platform::Cursor& cursor) {
  // Unchanged cells between changed ones are painted again where that comes out shorter: each frame is searched
  // with the gaps up to a few cells filled, and the shortest kept.
  std::string best;
  PaintSearch bestSearch = *this;
  for (const int gap : {0, 1, 2, 3, 5, 8}) {
    PaintSearch trial = *this;
    std::string painted = trial.paintFilling(looks, cursor, gap);
    if (best.empty() || painted.size() < best.size()) {
      best = std::move(painted);
      bestSearch = trial;
    }
    // Without a known screen every cell counts as changed already, so there are no gaps to fill
    // and one trial is enough.
    if (!known_) break;
  }
  *this = bestSearch;
  return best;
}

// Paints one frame with gaps of up to the given number of unchanged cells filled, then records the
// new terminal state.
std::string PaintSearch::paintFilling(const Looks& looks, const platform::Cursor& cursor, int gap) {
  std::vector<bool> changed(kScreenCells, true);
  if (known_)
    for (std::size_t i = 0; i < changed.size(); ++i) changed[i] = !sameLook(looks[i], last_[i]);
  for (int row = 1; row <= kScreenRows && known_; ++row) {
    int lastChanged = 0;
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (!changed[cellIndex(column, row)]) continue;
      // With a gap of 2, changed columns 5 and 8 have 8 - 5 - 1 = 2 cells between them, so 6 and 7
      // are painted too.
      if (lastChanged > 0 && column - lastChanged - 1 <= gap)
        for (int c = lastChanged + 1; c < column; ++c) changed[cellIndex(c, row)] = true;
      lastChanged = column;
    }
  }
  // Runs of changed cells sharing a pen, as the renderer collects them.
  std::vector<Run> runs;
  std::vector<int> runOf(kScreenCells, -1);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (!changed[cellIndex(column, row)]) continue;
      const Look& first = looks[cellIndex(column, row)];
      Run run{row, column, column, isBlank(first.character) ? kUnknown : first.foreground, first.background};
      while (run.last < kScreenColumns && changed[cellIndex(run.last + 1, row)]) {
        const Look& next = looks[cellIndex(run.last + 1, row)];
        if (next.background != run.background) break;
        if (!isBlank(next.character)) {
          // A run that began with blanks takes its foreground from its first visible glyph.
          if (run.foreground == kUnknown) {
            run.foreground = next.foreground;
          } else if (next.foreground != run.foreground) {
            break;
          }
        }
        ++run.last;
      }
      // Taken before the run is added, the size is the index it is about to get.
      for (int c = run.first; c <= run.last; ++c) runOf[cellIndex(c, row)] = static_cast<int>(runs.size());
      runs.push_back(run);
      column = run.last;
    }
  }
  const Painter painter(looks, runs, runOf, repeat_);
  // One bit for each run, rounded up to whole words: 70 runs need 2.
  const std::size_t words = (runs.size() + 63) / 64;

  // A partly finished painting: its bytes so far, the pen it leaves, the runs done as bits, the
  // run painted last and the index of its predecessor in the level before.
  struct Node {
    long cost;
    Pen pen;
    std::vector<std::uint64_t> done;
    int parent;
    int run;
  };
  Pen start;
  start.row = cursorRow_;
  start.column = cursorColumn_;
  start.foreground = penForeground_;
  start.background = penBackground_;
  // Level k holds paintings with k runs done. All levels are kept, because the best order is read
  // back through the parents.
  std::vector<std::vector<Node>> levels;
  levels.push_back({Node{0, start, std::vector<std::uint64_t>(words, 0), -1, -1}});
  for (std::size_t step = 0; step < runs.size(); ++step) {
    // This reference holds until the new level is pushed, which may move the levels in memory.
    const std::vector<Node>& from = levels.back();
    std::unordered_map<std::uint64_t, std::size_t> seen;
    std::vector<Node> next;
    for (std::size_t n = 0; n < from.size(); ++n) {
      const Node& node = from[n];
      const auto pending = [&](int r) { return !(node.done[static_cast<std::size_t>(r) / 64] >> (r % 64) & 1); };
      for (std::size_t r = 0; r < runs.size(); ++r) {
        if (!pending(static_cast<int>(r))) continue;
        const Run& run = runs[r];
        Pen pen = node.pen;
        // The cell is reached with the old pen, before the colours change. The evaluation and the
        // final output keep this order too, or their costs would differ.
        long cost = node.cost + painter.reach(pen, run.row, run.first, pending, nullptr);
        cost += penLength(pen, run.foreground, run.background);
        setPen(pen, run.foreground, run.background, nullptr);
        cost += painter.cells(pen, run, nullptr);
        std::vector<std::uint64_t> done = node.done;
        done[r / 64] |= std::uint64_t{1} << (r % 64);
        // The key is made of the finished runs and the pen. Paintings that agree in both have the
        // same future, so only the cheaper is kept. Adding 7 makes kUnknown positive before the
        // cast.
        std::uint64_t key = 1469598103934665603ULL;
        for (const std::uint64_t w : done) key = (key ^ w) * 1099511628211ULL;
        for (const int v : {pen.row, pen.column, pen.foreground, pen.background})
          key = (key ^ static_cast<std::uint64_t>(v + 7)) * 1099511628211ULL;
        const auto [it, inserted] = seen.try_emplace(key, next.size());
        if (inserted) {
          next.push_back(Node{cost, pen, std::move(done), static_cast<int>(n), static_cast<int>(r)});
        } else if (cost < next[it->second].cost) {
          next[it->second] = Node{cost, pen, std::move(done), static_cast<int>(n), static_cast<int>(r)};
        }
      }
    }
    // At least one node must be kept, so the beam's width has to be 1 or more. nth_element puts
    // the cheapest nodes in front without sorting them.
    const std::size_t keep = std::min(next.size(), static_cast<std::size_t>(beam_));
    std::nth_element(next.begin(), next.begin() + static_cast<long>(keep - 1), next.end(),
                     [](const Node& a, const Node& b) { return a.cost < b.cost; });
    next.resize(keep);
    levels.push_back(std::move(next));
  }
  // The cursor's own place at the end.
  const auto none = [](int) { return false; };
  std::size_t best = 0;
  long bestCost = std::numeric_limits<long>::max();
  for (std::size_t n = 0; n < levels.back().size(); ++n) {
    Pen pen = levels.back()[n].pen;
    long cost = levels.back()[n].cost;
    // A visible cursor has to be brought to its place, which may favour another last run; a hidden
    // one may stay where the painting ends.
    if (cursor.visible) cost += painter.reach(pen, cursor.row, cursor.column, none, nullptr);
    if (cost < bestCost) {
      bestCost = cost;
      best = n;
    }
  }
  std::vector<int> order;
  // Walks from the best last node back to level 0, whose node has no run, so the order comes out
  // reversed. With nothing to paint it stays empty.
  for (std::size_t level = levels.size() - 1, n = best; level > 0; --level) {
    order.push_back(levels[level][n].run);
    n = static_cast<std::size_t>(levels[level][n].parent);
  }
  std::reverse(order.begin(), order.end());

  // Then moves of a few runs at a time to another place in the order, from the better of the beam's order and screen
  // order, while any shortens the whole.
  const auto evaluate = [&](const std::vector<int>& o) {
    Pen pen = start;
    std::vector<bool> painted(runs.size(), false);
    const auto pending = [&](int r) { return !painted[static_cast<std::size_t>(r)]; };
    long cost = 0;
    for (const int r : o) {
      const Run& run = runs[static_cast<std::size_t>(r)];
      cost += painter.reach(pen, run.row, run.first, pending, nullptr);
      cost += penLength(pen, run.foreground, run.background);
      setPen(pen, run.foreground, run.background, nullptr);
      cost += painter.cells(pen, run, nullptr);
      painted[static_cast<std::size_t>(r)] = true;
    }
    if (cursor.visible) cost += painter.reach(pen, cursor.row, cursor.column, none, nullptr);
    return cost;
  };
  // Runs were collected row by row from the left, so counting upwards is screen order.
  std::vector<int> screenOrder(runs.size());
  for (std::size_t r = 0; r < runs.size(); ++r) screenOrder[r] = static_cast<int>(r);
  if (evaluate(screenOrder) < bestCost) {
    order = screenOrder;
    bestCost = evaluate(order);
  }
  // Each accepted move strictly lowers the cost, so the loop ends.
  for (bool improved = runs.size() > 2 && improve_; improved;) {
    improved = false;
    for (std::size_t length = 1; length <= 3; ++length) {
      for (std::size_t i = 0; i + length <= order.size(); ++i) {
        // The target j counts places after the piece is taken out: in 0 1 2 3, moving two runs
        // from i = 0 to j = 1 gives 2 0 1 3.
        for (std::size_t j = 0; j + length <= order.size(); ++j) {
          if (j == i) continue;
          std::vector<int> moved = order;
          std::vector<int> piece(moved.begin() + static_cast<long>(i), moved.begin() + static_cast<long>(i + length));
          moved.erase(moved.begin() + static_cast<long>(i), moved.begin() + static_cast<long>(i + length));
          moved.insert(moved.begin() + static_cast<long>(j), piece.begin(), piece.end());
          const long cost = evaluate(moved);
          if (cost < bestCost) {
            bestCost = cost;
            order = std::move(moved);
            improved = true;
          }
        }
      }
    }
  }

  std::string out;
  Pen pen = start;
  std::vector<bool> painted(runs.size(), false);
  const auto pending = [&](int r) { return !painted[static_cast<std::size_t>(r)]; };
  for (const int r : order) {
    const Run& run = runs[static_cast<std::size_t>(r)];
    painter.reach(pen, run.row, run.first, pending, &out);
    setPen(pen, run.foreground, run.background, &out);
    painter.cells(pen, run, &out);
    painted[static_cast<std::size_t>(r)] = true;
  }
  if (cursor.visible) painter.reach(pen, cursor.row, cursor.column, none, &out);
  // Catches any difference between what the painter counts and what it writes.
  if (static_cast<long>(out.size()) != bestCost) throw std::logic_error("the painting's bytes are not its cost");

  // The replay must show every cell as it is to look.
  Pen model = start;
  // With no screen known, the model starts with a glyph in colours that do not exist, so a cell
  // the painting leaves out fails the comparison.
  if (!known_) screen_.fill(Look{0x01, -2, -2});
  replay(out, screen_, model);
  for (std::size_t i = 0; i < looks.size(); ++i)
    if (!sameLook(screen_[i], looks[i])) throw std::logic_error("the replay shows another cell");
  if (cursor.visible && (model.row != cursor.row || model.column != cursor.column))
    throw std::logic_error("the cursor stands elsewhere");

  // Recorded only once the checks have passed. The column may be kUnknown here, and the next frame
  // then starts from that.
  known_ = true;
  last_ = looks;
  cursorRow_ = pen.row;
  cursorColumn_ = pen.column;
  penForeground_ = pen.foreground;
  penBackground_ = pen.background;
  return out;
}

}  // namespace quindle::bench
