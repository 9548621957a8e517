/*
 * Puts a framed window with an optional shadow on the screen and later gives back what it hid.
 * drawWindow() saves the cells beneath, draws, and narrows the writer's area to the interior;
 * disposeWindow() reverses this. getWindowEvent() passes input through reactTo(), which handles
 * closing and moving itself, reports them as kWindowClosed or kWindowMoved, and hands other events
 * on unchanged. A window restores the cells it found, so overlapping windows must be taken away in
 * the reverse order of drawing.
 */
#include "ui/window.h"

#include <algorithm>
#include <utility>

#include "ui/kit_error.h"

namespace quindle::ui {

namespace {

constexpr std::uint8_t kCloseGlyph = 0xFE;
constexpr int kCloseIconOffset = 2;  // the icon "[x]" starts at the frame's third column
constexpr int kCloseIconWidth = 3;

bool contains(const Area& a, int column, int row) {
  return column >= a.left && column <= a.right && row >= a.top && row <= a.bottom;
}

// The frame shifted by the shadow's offset; the shadow is the part of it the frame does not cover.
Area shadowCasting(const Area& frame, const ShadowStyle& shadow) {
  int dx = 0;
  int dy = 0;
  switch (shadow.position) {
    // Right and bottom below left and top make the loops in cover() run zero times.
    case ShadowStyle::none: return {1, 1, 0, 0};
    case ShadowStyle::leftBelow: dx = -shadow.width, dy = shadow.depth; break;
    case ShadowStyle::leftAbove: dx = -shadow.width, dy = -shadow.depth; break;
    case ShadowStyle::rightBelow: dx = shadow.width, dy = shadow.depth; break;
    case ShadowStyle::rightAbove: dx = shadow.width, dy = -shadow.depth; break;
  }
  // A frame at 10,5 to 20,8 with a shadow 2 wide and 1 deep to the right below gives 12,6 to 22,9.
  return {frame.left + dx, frame.top + dy, frame.right + dx, frame.bottom + dy};
}

}  // namespace

Window::Window(Kit& kit) : kit_(kit) { initWindow(); }

Window::~Window() {
  if (drawn_) disposeWindow();
}

void Window::initWindow() {
  // Done before frame_ is reset, since uncover() restores at frame_.
  if (drawn_) disposeWindow();
  frame_ = {1, 1, platform::kScreenColumns, platform::kScreenRows};
  frameStyle_ = kFrameSingle;
  title_.clear();
  const WindowLook& look = kit_.look.window;
  border_ = look.border;
  body_ = look.body;
  titleColour_ = look.title;
  icons_ = look.icons;
  closeIcon_ = true;
  moveable_ = false;
  shadow_ = kit_.shadow;
  pending_.reset();
}

void Window::initMoveableWindow() {
  initWindow();
  moveable_ = true;
}

// Call this before drawWindow(): the saved cells go back at frame_, so it must not change while
// they are held.
void Window::setWindowSize(int left, int top, int right, int bottom, int frameStyle) {
  frame_ = {left, top, right, bottom};
  frameStyle_ = frameStyle;
}

void Window::setWindowTitle(std::string title) { title_ = std::move(title); }

void Window::setWindowColours(std::uint8_t border, std::uint8_t body, std::uint8_t title, std::uint8_t icons) {
  if (border != 0) border_ = border;
  if (body != 0) body_ = body;
  if (title != 0) titleColour_ = title;
  if (icons != 0) icons_ = icons;
}

void Window::setCloseIcon(bool on) { closeIcon_ = on; }

bool Window::onCloseIcon(int column, int row) const {
  // With the frame at column 10 the icon covers 12 to 14, where cover() draws it.
  const int first = frame_.left + kCloseIconOffset;
  return closeIcon_ && row == frame_.top && column >= first && column < first + kCloseIconWidth;
}

void Window::cover() {
  TextScreen& screen = kit_.screen();
  under_ = screen.save(frame_);

  shadowUnder_.clear();
  const Area cast = shadowCasting(frame_, shadow_);
  for (int r = cast.top; r <= cast.bottom; ++r) {
    for (int c = cast.left; c <= cast.right; ++c) {
      // Cells under the frame are already kept in under_; the others are copied below before the
      // shadow recolours them.
      if (contains(frame_, c, r) || !screen.onScreen(c, r)) continue;
      Cell& cell = screen.cell(c, r);
      shadowUnder_.push_back({c, r, cell});
      cell.attribute = shadow_.attribute;
      // A blank shadow character leaves the characters beneath readable.
      if (shadow_.character != 0x20) cell.character = shadow_.character;
    }
  }

  // The frame and its contents are drawn in absolute positions, whatever area is set.
  const Area area = screen.area();
  screen.resetArea();
  screen.drawPanel(frame_.left, frame_.top, frame_.right, frame_.bottom, border_, frameStyle_);
  screen.setArea(interior());
  screen.fillScreen(body_, 0x20);
  screen.setArea({frame_.left + 1, frame_.top, frame_.right - 1, frame_.top});
  if (!title_.empty()) {
    // Area column 1 is the frame's second column, so 0 to width - 1 centres over the whole frame
    // while the cut spares the corners.
    screen.writeCentred(0, frame_.width() - 1, 1, titleColour_, title_);
  }
  if (closeIcon_) {
    const char icon[] = {'[', static_cast<char>(kCloseGlyph), ']'};
    screen.writeText(kCloseIconOffset, 1, icons_, std::string_view(icon, sizeof icon));
  }
  screen.setArea(area);
}

void Window::uncover() {
  TextScreen& screen = kit_.screen();
  for (const ShadowCell& s : shadowUnder_) screen.cell(s.column, s.row) = s.cell;
  screen.restore(frame_, under_);
  shadowUnder_.clear();
  under_.clear();
}

void Window::drawWindow() {
  if (drawn_) disposeWindow();
  previousArea_ = kit_.screen().area();
  orKitError(kWindowShortage, [this] { cover(); });
  // Set only once cover() has returned, so after a throw the destructor does not try to restore.
  drawn_ = true;
  kit_.screen().setArea(interior());
}

void Window::disposeWindow() {
  if (!drawn_) return;
  uncover();
  drawn_ = false;
  pending_.reset();
  kit_.screen().setArea(previousArea_);
}

void Window::moveTo(int left, int top) {
  TextScreen& screen = kit_.screen();
  // On 80 columns a frame 20 wide may start at 1 to 61; the inner max keeps the upper limit at 1
  // or more, as std::clamp needs, for a frame wider than the screen.
  left = std::clamp(left, 1, std::max(1, screen.width() - frame_.width() + 1));
  top = std::clamp(top, 1, std::max(1, screen.height() - frame_.height() + 1));
  const int dx = left - frame_.left;
  const int dy = top - frame_.top;
  if (dx == 0 && dy == 0) return;

  const Area inside = interior();
  // Read before uncover() overwrites the interior with what lay beneath.
  const std::vector<Cell> contents = orKitError(kWindowShortage, [&] { return screen.save(inside); });
  platform::Cursor& cursor = screen.cursor();
  const bool cursorInside = contains(inside, cursor.column, cursor.row);
  uncover();
  frame_ = {frame_.left + dx, frame_.top + dy, frame_.right + dx, frame_.bottom + dy};
  orKitError(kWindowShortage, [this] { cover(); });
  screen.restore(interior(), contents);
  screen.setArea(interior());
  if (cursorInside) {
    cursor.column += dx;
    cursor.row += dy;
  }
}

void Window::dragFrom(int grabColumn) {
  for (;;) {
    const KitEvent e = readEvent(kit_.input());
    if (e.mouse && e.action == platform::MouseAction::drag) {
      // Keeps the grabbed point under the mouse: a frame at column 10 grabbed at 15 gives 5, so a
      // drag to 25 moves it to 20.
      moveTo(e.column - grabColumn, e.row);
    } else if (e.mouse && e.action == platform::MouseAction::release) {
      return;
    } else if (e.mouse) {
      continue;  // another button pressed mid-drag means nothing here
    } else {
      pending_ = e;  // a key ends the drag but is not lost
      return;
    }
  }
}

// Blocks until Enter or Esc, which both keep the position reached.
void Window::moveWithKeys() {
  for (;;) {
    const KitEvent e = readEvent(kit_.input());
    if (e.mouse) continue;
    switch (e.code) {
      case kLeft: moveTo(frame_.left - 1, frame_.top); break;
      case kRight: moveTo(frame_.left + 1, frame_.top); break;
      case kUp: moveTo(frame_.left, frame_.top - 1); break;
      case kDown: moveTo(frame_.left, frame_.top + 1); break;
      case kEnter:
      case kEsc: return;
      default: break;
    }
  }
}

KitEvent Window::reactTo(const KitEvent& event) {
  // Pasted text is never a command, not even the move key.
  if (!drawn_ || event.pasted) return event;
  KitEvent result = event;
  // The window codes go out with mouse off, even when a click caused them.
  result.mouse = false;
  if (event.mouse && event.code == kLeftButton) {
    // Tested before the drag because the icon lies on the same top row.
    if (onCloseIcon(event.column, event.row)) {
      disposeWindow();
      result.code = kWindowClosed;
      return result;
    }
    if (moveable_ && event.row == frame_.top && event.column >= frame_.left && event.column <= frame_.right) {
      dragFrom(event.column - frame_.left);
      result.code = kWindowMoved;
      return result;
    }
  }
  if (!event.mouse && event.code == kCtrlF5 && moveable_) {
    moveWithKeys();
    result.code = kWindowMoved;
    return result;
  }
  return event;
}

KitEvent Window::getWindowEvent(Pastes pastes) {
  if (pending_) {
    // A key that ended a drag is taken before new input and goes through reactTo(), so it can
    // still start a move.
    const KitEvent e = *pending_;
    pending_.reset();
    return reactTo(e);
  }
  return reactTo(readEvent(kit_.input(), pastes));
}

}  // namespace quindle::ui
