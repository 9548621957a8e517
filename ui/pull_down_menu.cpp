/*
 * Runs a menu bar with pull-downs by feeding events to one handler until it yields a command id,
 * or 0 for leaving. build turns the text lines into headings, entries and direct keys and must
 * come first, since runMenu returns 0 without headings. State::handle passes each event on to the
 * mouse, direct-key, Alt-key, pull-down or bar code. These share current, the heading in use, and
 * open, which tells whether its pull-down is shown. select changes the heading and highlightEntry
 * the entry, and both bring the description up to date.
 */
#include "ui/pull_down_menu.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>

#include "ui/kit_error.h"
#include "ui/menu_line.h"
#include "ui/window.h"

namespace quindle::ui {

namespace {

constexpr int kBarRow = 1;
constexpr int kBarColumn = 2;
constexpr int kPullDownTop = 2;
constexpr std::uint16_t kHelpBeepHz = 2000;
constexpr std::uint16_t kHelpBeepMs = 100;

struct Position {
  int column = 0;  // 0: descriptions are not shown
  int row = 0;
};

struct Entry {
  HotLabel text;
  std::string description;
  std::uint16_t commandId = 0;
  bool active = true;
};

struct Heading {
  HotLabel text;
  std::string description;
  int column = 0;
  std::vector<Entry> entries;
  // Kept while the pull-down is closed, so that it reopens at the entry used last.
  std::size_t current = 0;
  Position descriptionAt;
};

// Names its entry by indexes, which stay valid while the vectors grow during build; pointers would
// not.
struct DirectKey {
  KeyCode code;
  std::size_t heading;
  std::size_t entry;
};

bool isLeftPress(const KitEvent& e) { return e.mouse && (e.code == kLeftButton || e.code == kLeftDoubleClick); }

}  // namespace

struct PullDownMenu::State {
  explicit State(Kit& k) : kit(k) {}

  Kit& kit;
  std::vector<Heading> headings;
  std::vector<DirectKey> directKeys;
  Position barDescriptionAt;
  std::size_t current = 0;
  std::unique_ptr<Window> open;  // the current heading's pull-down, while it is shown

  // The description on screen, so that it can be blanked character for character.
  Position shownAt;
  // 0 means there is nothing to blank.
  std::size_t shownLength = 0;

  TextScreen& screen() { return kit.screen(); }
  Heading& heading() { return headings[current]; }

  // Descriptions and the bar stand at absolute positions, whatever window is active.
  template <typename Draw>
  void onWholeScreen(Draw draw) {
    // The area is put back because drawEntry works relative to the pull-down's area, also after a
    // heading or description has been written.
    const Area area = screen().area();
    screen().resetArea();
    draw();
    screen().setArea(area);
  }

  void drawHeading(std::size_t index, bool highlighted) {
    const MenuLook& look = kit.look.menu;
    const Heading& h = headings[index];
    onWholeScreen([&] {
      h.text.draw(screen(), h.column, kBarRow, highlighted ? look.highlight : look.normal,
                  highlighted ? look.highlightHot : look.normalHot);
    });
  }

  void drawBar() {
    int width = 1;  // the blanks reach one column past the last heading
    for (const Heading& h : headings) width += h.text.width();
    onWholeScreen([&] { screen().writeRepeated(kBarColumn, kBarRow, kit.look.menu.normal, ' ', width); });
    for (std::size_t i = 0; i < headings.size(); ++i) drawHeading(i, false);
  }

  int pullDownWidth(const Heading& h) const {
    int width = 0;
    for (const Entry& e : h.entries) width = std::max(width, e.text.width());
    return width;
  }

  void drawEntry(std::size_t index) {
    const MenuLook& look = kit.look.menu;
    const Heading& h = heading();
    const Entry& e = h.entries[index];
    std::uint8_t colour = look.normal, hotColour = look.normalHot;
    // This test comes first because an inactive entry can be the current one, when its pull-down
    // has no active entry at all.
    if (!e.active) {
      colour = hotColour = look.inactive;
    } else if (index == h.current) {
      colour = look.highlight;
      hotColour = look.highlightHot;
    }
    // The row counts from 1 inside the pull-down, whose area must be in force. The common width
    // carries the highlight across the whole line, also for a short entry.
    e.text.draw(screen(), 1, static_cast<int>(index) + 1, colour, hotColour, pullDownWidth(h));
  }

  void openPullDown() {
    Heading& h = heading();
    // A heading without entries never gets a window, so open stays empty and further keys go to
    // barKey.
    if (open || h.entries.empty()) return;
    // If the remembered entry has been switched off, the highlight moves to the next active one.
    // With none active it stays, and choose refuses it.
    if (!h.entries[h.current].active) h.current = step(h, h.current, 1).value_or(h.current);

    const int width = pullDownWidth(h);
    // The frame starts one column before the heading, which puts the entries right below its text:
    // a heading at column 2 with entries 10 wide gets a frame from 1 to 12.
    int left = h.column - 1;
    int right = left + width + 1;
    // A frame that passes the right edge moves left by the excess and keeps its width: on 80
    // columns, 75 to 84 becomes 71 to 80.
    if (right > platform::kScreenColumns) {
      left -= right - platform::kScreenColumns;
      right = platform::kScreenColumns;
    }
    const MenuLook& look = kit.look.menu;
    open = std::make_unique<Window>(kit);
    open->setWindowSize(std::max(1, left), kPullDownTop, right, kPullDownTop + static_cast<int>(h.entries.size()) + 1,
                        kFrameSingle);
    open->setCloseIcon(false);
    open->setWindowColours(look.border, look.normal, look.title, look.icons);
    open->drawWindow();
    for (std::size_t i = 0; i < h.entries.size(); ++i) drawEntry(i);
  }

  void closePullDown() {
    if (!open) return;
    open->disposeWindow();
    open.reset();
  }

  // Blanks the description shown from its keep'th character on.
  void blankDescription(std::size_t keep = 0) {
    // keep is the length of the text about to be written in the same place; if that covers the old
    // one, nothing needs blanking.
    if (shownLength <= keep) {
      shownLength = 0;
      return;
    }
    onWholeScreen([&] {
      // With 20 characters shown and keep 12, 8 blanks go out, starting 12 columns after the
      // description's start.
      screen().writeRepeated(shownAt.column + static_cast<int>(keep), shownAt.row, kit.formColours.description, ' ',
                             static_cast<int>(shownLength - keep));
    });
    shownLength = 0;
  }

  void describe() {
    const Heading& h = heading();
    // An open pull-down shows its current entry's text at its own position; otherwise the
    // heading's text goes to the bar's position.
    const Position at = open ? h.descriptionAt : barDescriptionAt;
    const std::string& text = open ? h.entries[h.current].description : h.description;
    if (at.column == 0 || text.empty()) {
      blankDescription();
      return;
    }
    // In the same place the new text covers the old one: only what is left of the old one is blanked.
    blankDescription(at.column == shownAt.column && at.row == shownAt.row ? text.size() : 0);
    onWholeScreen([&] { screen().writeText(at.column, at.row, kit.formColours.description, text); });
    shownAt = at;
    shownLength = text.size();
  }

  // The next entry that can be chosen, going by direction and wrapping; none when no entry can be.
  static std::optional<std::size_t> step(const Heading& h, std::size_t from, int direction) {
    const std::size_t n = h.entries.size();
    for (std::size_t k = 1; k <= n; ++k) {
      // Adding n * k first keeps the unsigned value from falling below zero: going back from 0
      // with n = 4 and k = 1 gives (0 + 4 - 1) % 4 = 3. The last k comes back to from itself, so a
      // sole active entry is found again.
      const std::size_t i = direction > 0 ? (from + k) % n : (from + n * k - k) % n;
      if (h.entries[i].active) return i;
    }
    return std::nullopt;
  }

  void highlightEntry(std::size_t index) {
    Heading& h = heading();
    const std::size_t old = h.current;
    // Set before drawing, because drawEntry compares with current: the old entry thus loses the
    // highlight and the new one gets it.
    h.current = index;
    drawEntry(old);
    drawEntry(index);
    describe();
  }

  void select(std::size_t index, bool withPullDown) {
    // Asking for a heading that is already shown in the wanted state leaves the screen alone.
    if (index == current && withPullDown == static_cast<bool>(open)) return;
    blankDescription();
    closePullDown();
    drawHeading(current, false);
    // openPullDown and describe work on the current heading, so it has to change before they run.
    // describe comes last because its choice of text depends on open.
    current = index;
    drawHeading(current, true);
    if (withPullDown) openPullDown();
    describe();
  }

  std::size_t neighbour(int direction) const {
    const std::size_t n = headings.size();
    // n is added before 1 is taken off, so that going left from heading 0 of 5 gives 4. There must
    // be at least one heading, which runMenu checks.
    return direction > 0 ? (current + 1) % n : (current + n - 1) % n;
  }

  std::optional<std::size_t> headingWithHotKey(KeyCode code) const {
    for (std::size_t i = 0; i < headings.size(); ++i) {
      if (headings[i].text.matches(code)) return i;
    }
    return std::nullopt;
  }

  std::optional<std::size_t> headingWithAltKey(KeyCode code) const {
    if (code == kNoKey) return std::nullopt;  // hot keys without an Alt combination map to no key
    for (std::size_t i = 0; i < headings.size(); ++i) {
      const KeyCode hot = headings[i].text.hotKey();
      // Headings store the plain character, so its Alt code is worked out for the comparison: X
      // gives 301.
      if (hot != kNoKey && altCode(static_cast<char>(hot)) == code) return i;
    }
    return std::nullopt;
  }

  std::optional<std::size_t> headingAt(int column, int row) const {
    if (row != kBarRow) return std::nullopt;
    for (std::size_t i = 0; i < headings.size(); ++i) {
      const Heading& h = headings[i];
      // Headings stand side by side, so the end column belongs to the next one: a heading at
      // column 2 with width 6 takes columns 2 to 7.
      if (column >= h.column && column < h.column + h.text.width()) return i;
    }
    return std::nullopt;
  }

  std::optional<std::uint16_t> choose(std::size_t index) {
    // No value keeps the menu running, so choosing an inactive entry does nothing.
    if (!heading().entries[index].active) return std::nullopt;
    // Moving the highlight first makes currentEntry report the chosen entry after the run.
    if (index != heading().current) highlightEntry(index);
    return heading().entries[index].commandId;
  }

  std::optional<std::uint16_t> barKey(KeyCode code) {
    switch (code) {
      case kLeft: select(neighbour(-1), false); return std::nullopt;
      case kRight: select(neighbour(1), false); return std::nullopt;
      case kHome: select(0, false); return std::nullopt;
      case kEnd: select(headings.size() - 1, false); return std::nullopt;
      case kEnter: select(current, true); return std::nullopt;
      case kEsc: return 0;
      default: break;
    }
    // A plain hot key opens a heading only from the bar. Once a pull-down is open, plain keys
    // belong to its entries and headings need Alt.
    if (const auto h = headingWithHotKey(code)) select(*h, true);
    return std::nullopt;
  }

  std::optional<std::uint16_t> pullDownKey(KeyCode code) {
    // Called only while a pull-down is open, so the heading has entries and size() - 1 below
    // cannot wrap.
    Heading& h = heading();
    switch (code) {
      case kUp:
      case kDown:
        if (const auto i = step(h, h.current, code == kDown ? 1 : -1)) highlightEntry(*i);
        return std::nullopt;
      case kHome:
        // One step forward from the last entry wraps to the first, so the search begins at the top
        // and skips inactive entries. End does the reverse from entry 0.
        if (const auto i = step(h, h.entries.size() - 1, 1)) highlightEntry(*i);
        return std::nullopt;
      case kEnd:
        if (const auto i = step(h, 0, -1)) highlightEntry(*i);
        return std::nullopt;
      case kLeft: select(neighbour(-1), true); return std::nullopt;
      case kRight: select(neighbour(1), true); return std::nullopt;
      case kEnter: return choose(h.current);
      // Esc leaves the whole menu and does not go back to the bar. An entry with no command id
      // also ends the run with 0.
      case kEsc: return 0;
      default: break;
    }
    for (std::size_t i = 0; i < h.entries.size(); ++i) {
      // Inactive entries are passed over, so a later active one with the same hot key can still be
      // chosen.
      if (h.entries[i].active && h.entries[i].text.matches(code)) return choose(i);
    }
    return std::nullopt;
  }

  std::optional<std::uint16_t> mouseEvent(const KitEvent& e) {
    if (!isLeftPress(e)) return std::nullopt;
    if (const auto h = headingAt(e.column, e.row)) {
      select(*h, true);
      return std::nullopt;
    }
    if (!open) return std::nullopt;
    const Area frame = open->frameArea();
    const Area inside = open->interior();
    if (e.column >= inside.left && e.column <= inside.right && e.row >= inside.top && e.row <= inside.bottom) {
      // The frame was made with one interior row for each entry, so the row's offset is the
      // entry's index.
      return choose(static_cast<std::size_t>(e.row - inside.top));
    }
    // The interior was handled above, so this is a click on the frame itself, which is ignored.
    if (e.column >= frame.left && e.column <= frame.right && e.row >= frame.top && e.row <= frame.bottom) {
      return std::nullopt;
    }
    // Leaving by a click elsewhere waits for the release, so that it reaches nobody after the menu.
    for (;;) {
      // Everything else read while waiting, keys included, is dropped.
      const KitEvent next = readEvent(kit.input());
      if (next.mouse && next.action == platform::MouseAction::release && next.button == e.button) return 0;
    }
  }

  std::optional<std::uint16_t> handle(const KitEvent& e) {
    if (e.mouse) return mouseEvent(e);
    if (e.code == kF1) {
      helpBeep();
      return std::nullopt;
    }
    // Direct keys come before Alt keys and hot keys and work with or without an open pull-down.
    // The key of an inactive entry is not used up here: it goes on to the tests below.
    for (const DirectKey& d : directKeys) {
      if (d.code == e.code && headings[d.heading].entries[d.entry].active) {
        return headings[d.heading].entries[d.entry].commandId;
      }
    }
    if (const auto h = headingWithAltKey(e.code)) {
      select(*h, true);
      return std::nullopt;
    }
    return open ? pullDownKey(e.code) : barKey(e.code);
  }

  void helpBeep() {
    kit.machine().speaker.tone(kHelpBeepHz);
    kit.clock().waitMs(kHelpBeepMs);
    kit.machine().speaker.off();
  }
};

PullDownMenu::PullDownMenu(Kit& kit) : state_(std::make_unique<State>(kit)) {}

PullDownMenu::~PullDownMenu() = default;

void PullDownMenu::build(const TextList& lines) {
  State& s = *state_;
  dispose();
  try {
    int column = kBarColumn;
    // The first pass takes the headings alone and sets each one right after the one before: widths
    // 6 and 8 give columns 2, 8 and 16.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      MenuLine line = parseMenuLine(lines.line(i), i == 0);
      if (!line.heading) continue;
      Heading h;
      h.text = std::move(line.text);
      h.description = std::move(line.description);
      h.column = column;
      column += h.text.width();
      s.headings.push_back(std::move(h));
    }
    std::size_t heading = 0;  // the first line is a heading, so every entry has one above it
    for (std::size_t i = 0; i < lines.size(); ++i) {
      MenuLine line = parseMenuLine(lines.line(i), i == 0);
      if (line.heading) {
        if (i > 0) ++heading;
        continue;
      }
      std::vector<Entry>& entries = s.headings[heading].entries;
      // entries.size() is the index this entry is about to get, so it is read before the
      // push_back. Leaving out kNoKey keeps an event without a code from matching an entry.
      if (line.directKey != kNoKey) s.directKeys.push_back({line.directKey, heading, entries.size()});
      entries.push_back({std::move(line.text), std::move(line.description), line.commandId, true});
    }
  } catch (const std::bad_alloc&) {
    throw KitError(kMenuShortage);
  }
}

// Must follow build for a pull-down, because its position is stored in the heading and goes when
// the headings are cleared. The bar's position, number 0, survives a rebuild.
void PullDownMenu::setDescriptionPosition(int pullDown, int column, int row) {
  State& s = *state_;
  if (pullDown == 0) {
    s.barDescriptionAt = {column, row};
    return;
  }
  // Pull-downs are counted in heading order among the headings that have one.
  int number = 0;
  for (Heading& h : s.headings) {
    // The count goes up only for headings with entries: if headings 1 and 3 have some, pull-down 2
    // is heading 3.
    if (!h.entries.empty() && ++number == pullDown) {
      h.descriptionAt = {column, row};
      return;
    }
  }
}

// Both numbers count from 1, and heading includes those without entries, unlike the count in
// setDescriptionPosition. Numbers out of range are ignored.
void PullDownMenu::setEntryActive(int heading, int entry, bool active) {
  State& s = *state_;
  if (heading < 1 || heading > static_cast<int>(s.headings.size())) return;
  std::vector<Entry>& entries = s.headings[static_cast<std::size_t>(heading - 1)].entries;
  if (entry < 1 || entry > static_cast<int>(entries.size())) return;
  entries[static_cast<std::size_t>(entry - 1)].active = active;
}

std::uint16_t PullDownMenu::runMenu(KeyCode initialKey) {
  State& s = *state_;
  if (s.headings.empty()) return 0;
  TextScreen& screen = s.screen();

  // A run cut short (the program was ended inside it) may have left its pull-down behind.
  s.closePullDown();
  s.shownLength = 0;

  const platform::Cursor cursor = screen.cursor();
  const Area area = screen.area();
  screen.hideCursor();
  screen.resetArea();

  s.drawBar();
  s.drawHeading(s.current, true);
  s.describe();

  // The initial key takes the same path as a typed one, so it can open a pull-down or even choose
  // a command before any input is read.
  std::optional<std::uint16_t> chosen = s.handle(KitEvent{initialKey});
  while (!chosen) chosen = s.handle(readEvent(s.kit.input()));

  s.blankDescription();
  s.closePullDown();
  // Only the highlight goes: the bar stays on screen, and current is kept, so the next run starts
  // at the same heading.
  s.drawHeading(s.current, false);
  screen.setArea(area);
  screen.cursor() = cursor;
  return *chosen;
}

void PullDownMenu::dispose() {
  State& s = *state_;
  s.closePullDown();
  s.headings.clear();
  // Direct keys hold indexes into headings and would point at nothing if they outlived them.
  s.directKeys.clear();
  s.current = 0;
  s.shownLength = 0;
}

int PullDownMenu::currentHeading() const {
  return state_->headings.empty() ? 0 : static_cast<int>(state_->current) + 1;
}

// Counts from 1 as setEntryActive does, so 0 can stand for a heading that is out of range or has
// no entries.
int PullDownMenu::currentEntry(int heading) const {
  const State& s = *state_;
  if (heading < 1 || heading > static_cast<int>(s.headings.size())) return 0;
  const Heading& h = s.headings[static_cast<std::size_t>(heading - 1)];
  return h.entries.empty() ? 0 : static_cast<int>(h.current) + 1;
}

}  // namespace quindle::ui
