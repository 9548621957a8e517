// One item of a Form, a dialog's or a box's: what it draws, which keys and clicks it takes, whether it lets the
// focus go. Positions are relative to the form window's interior, as the writer's are while the form is drawn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/cell.h"
#include "ui/keys.h"
#include "ui/look.h"
#include "ui/text_screen.h"

namespace quindle::ui {

// Form action codes: what a key hook or an item asks the form to do. 3, 4 and 9..17 end the form.
namespace form_action {
inline constexpr std::uint8_t kNone = 0;
inline constexpr std::uint8_t kNextItem = 1;
inline constexpr std::uint8_t kPreviousItem = 2;
inline constexpr std::uint8_t kFinished = 3;
inline constexpr std::uint8_t kEscaped = 4;
inline constexpr std::uint8_t kRedraw = 5;
inline constexpr std::uint8_t kFirstButtonCode = 9;
inline constexpr std::uint8_t kLastButtonCode = 17;
}  // namespace form_action

// Where the focused item wants the cursor, and in which shape.
struct CursorPlace {
  int column = 1;
  int row = 1;
  platform::CursorShape shape = platform::CursorShape::underline;
};

class FormItem {
 public:
  virtual ~FormItem() = default;

  // The control-keys item is the one that never takes the focus.
  virtual bool focusable() const { return true; }
  virtual void draw(TextScreen& screen, const FormColours& colours, bool focused) const = 0;

  // A key the item takes from anywhere in the form (its hot key); pressHotKey runs once the focus is on it.
  virtual bool claims(KeyCode) const { return false; }
  virtual std::uint8_t pressHotKey(KeyCode) { return form_action::kNone; }
  // A key while the item has the focus.
  virtual std::uint8_t handleKey(KeyCode) { return form_action::kNone; }
  virtual bool covers(int /*column*/, int /*row*/) const { return false; }
  // A left click on the item, once the focus is on it.
  virtual std::uint8_t click(int /*column*/, int /*row*/) { return form_action::kNone; }
  // An input field takes pasted text, each character by the rule for typed ones.
  virtual bool takesText() const { return false; }
  virtual void typeText(std::uint8_t /*character*/) {}

  virtual void focusArrives() {}
  // The lines of the "Invalid Input!" box when the value may not be left as it is; none when it may.
  virtual std::vector<std::string> refusal() const { return {}; }
  // A Cancel button: choosing it ends the form without checking the item being left.
  virtual bool cancels() const { return false; }
  virtual std::optional<CursorPlace> cursorPlace() const { return std::nullopt; }
};

}  // namespace quindle::ui
