#include "ui/form.h"

#include <algorithm>
#include <string>
#include <utility>

namespace quindle::ui {

namespace {

using namespace form_action;

bool endsForm(std::uint8_t action) {
  return action == kFinished || action == kEscaped || (action >= kFirstButtonCode && action <= kLastButtonCode);
}

// A mouse position for the hook, relative to the interior and kept within a byte.
std::uint8_t hookCoordinate(int relative) { return static_cast<std::uint8_t>(std::clamp(relative, 0, 255)); }

}  // namespace

Form::Form(Kit& kit) : kit_(kit), window_(kit) { window_.initMoveableWindow(); }

Form::~Form() { disposeForm(); }

void Form::clearItems() {
  items_.clear();
  hook_ = nullptr;
  focus_ = kNoFocus;
}

void Form::drawForm() {
  if (!shown_) cursorBefore_ = kit_.screen().cursor();
  shown_ = true;
  window_.drawWindow();
  if (focus_ == kNoFocus) {
    const auto first = std::find_if(items_.begin(), items_.end(), [](const auto& item) { return item->focusable(); });
    if (first != items_.end()) {
      focus_ = static_cast<std::size_t>(first - items_.begin());
      (*first)->focusArrives();
    }
  }
  for (std::size_t i = 0; i < items_.size(); ++i) drawItem(i);
  showCursor();
}

void Form::disposeForm() {
  window_.disposeWindow();
  // The cursor goes back where and as it was, out of sight.
  if (!std::exchange(shown_, false)) return;
  kit_.screen().cursor() = cursorBefore_;
  kit_.screen().hideCursor();
}

void Form::drawItem(std::size_t index) {
  if (!window_.drawn()) return;
  TextScreen& screen = kit_.screen();
  screen.setArea(window_.interior());
  items_[index]->draw(screen, kit_.formColours, index == focus_);
}

void Form::showCursor() {
  TextScreen& screen = kit_.screen();
  const FormItem* item = focused();
  const std::optional<CursorPlace> place = item != nullptr ? item->cursorPlace() : std::nullopt;
  if (!window_.drawn() || !place) {
    screen.hideCursor();
    return;
  }
  const Area inside = window_.interior();
  platform::Cursor& cursor = screen.cursor();
  cursor.column = inside.left + place->column - 1;
  cursor.row = inside.top + place->row - 1;
  cursor.shape = place->shape;
  cursor.visible = true;
}

bool Form::focusedValueAccepted() {
  FormItem* item = focused();
  if (item == nullptr) return true;
  const std::vector<std::string> refusal = item->refusal();
  if (refusal.empty()) return true;
  showRefusal(refusal);
  return false;
}

bool Form::moveFocusTo(std::size_t index) {
  if (index >= items_.size() || !items_[index]->focusable()) return false;
  if (!focusedValueAccepted()) return false;
  const std::size_t left = std::exchange(focus_, index);
  items_[index]->focusArrives();
  if (left != kNoFocus) drawItem(left);
  drawItem(index);
  return true;
}

std::size_t Form::neighbour(std::size_t from, bool forward) const {
  const std::size_t count = items_.size();
  for (std::size_t step = 1; step <= count; ++step) {
    const std::size_t i = forward ? (from + step) % count : (from + count * step - step) % count;
    if (items_[i]->focusable()) return i;
  }
  return from;
}

std::uint8_t Form::perform(std::uint8_t action) {
  switch (action) {
    case kNextItem:
    case kPreviousItem:
      if (focus_ != kNoFocus) moveFocusTo(neighbour(focus_, action == kNextItem));
      return kNone;
    case kEscaped: return kEscaped;
    case kRedraw:
      for (std::size_t i = 0; i < items_.size(); ++i) drawItem(i);
      return kNone;
    default:
      if (!endsForm(action)) return kNone;
      return focusedValueAccepted() ? action : kNone;
  }
}

std::uint8_t Form::handleKey(KeyCode key) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    FormItem& item = *items_[i];
    if (!item.claims(key)) continue;
    // A Cancel button's hot key ends the form as Esc does, without the check.
    if (item.cancels()) return item.pressHotKey(key);
    if (item.focusable() && i != focus_ && !moveFocusTo(i)) return kNone;
    const std::uint8_t action = item.pressHotKey(key);
    drawItem(i);
    return action;
  }
  FormItem* item = focused();
  if (item == nullptr) return kNone;
  const std::uint8_t action = item->handleKey(key);
  drawItem(focus_);
  return action;
}

std::uint8_t Form::handleClick(int column, int row) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    FormItem& item = *items_[i];
    if (!item.focusable() || !item.covers(column, row)) continue;
    if (item.cancels()) return item.click(column, row);
    if (i != focus_ && !moveFocusTo(i)) return kNone;
    const std::uint8_t action = item.click(column, row);
    drawItem(i);
    return action;
  }
  return kNone;
}

std::uint8_t Form::runForm() {
  if (!window_.drawn()) drawForm();
  // The focused field has taken pasted text it has not drawn yet. The screen is only seen once the program waits
  // for a key, so while more keys wait a paste is drawn once, after its last character.
  bool undrawn = false;
  for (;;) {
    showCursor();
    const KitEvent e = window_.getWindowEvent(Pastes::take);
    if (e.pasted) {
      // Pasted text is typed into an input field and is never a hot key, a button or a command.
      if (FormItem* item = focused(); item != nullptr && item->takesText() && e.code < 256) {
        item->typeText(static_cast<std::uint8_t>(e.code));
        undrawn = true;
      }
      if (undrawn && !kit_.input().keyWaiting()) {
        drawItem(focus_);
        undrawn = false;
      }
      continue;
    }
    if (std::exchange(undrawn, false)) drawItem(focus_);
    if (e.code == kNoKey) continue;  // a release or a drag of the mouse

    const Area inside = window_.interior();
    KeyCode key = e.code;
    // In a text field a letter typed with the eighth bit set is that letter; everywhere else it is Alt + letter.
    if (FormItem* item = focused(); e.typed != kNoKey && item != nullptr && item->takesText()) key = e.typed;
    std::uint8_t mouseColumn = e.mouse ? hookCoordinate(e.column - inside.left + 1) : 0;
    std::uint8_t mouseRow = e.mouse ? hookCoordinate(e.row - inside.top + 1) : 0;
    std::uint16_t fieldId = focusedId();
    std::uint8_t action = hook_ ? hook_(key, mouseColumn, mouseRow, fieldId) : kNone;
    if (!window_.drawn()) {
      disposeForm();
      return kEscaped;  // the close icon: the window has removed itself
    }
    if (fieldId != focusedId() && fieldId >= 1) moveFocusTo(static_cast<std::size_t>(fieldId - 1));
    if (action == kNone && key != kNoKey) {
      if (e.mouse) {
        if (key == kLeftButton || key == kLeftDoubleClick) action = handleClick(mouseColumn, mouseRow);
      } else {
        action = handleKey(key);
      }
    }
    if (const std::uint8_t end = perform(action); end != kNone) return end;
  }
}

}  // namespace quindle::ui
