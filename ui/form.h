// Form: items in tab order inside their own moveable window, run until the form is accepted, escaped or a button
// ends it, with a key hook that sees every key and click first. The boxes and DialogForm are forms.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/form_item.h"
#include "ui/window.h"

namespace quindle::ui {

// Called for every key and click after the window has reacted to it (close icon, dragging) and before the form
// handles it. mouseColumn and mouseRow are relative to the window's interior, fieldId is the focused item's
// number in tab order (from 1). The form goes on with the key as the hook left it: key 0 means no key. A
// result other than 0 is a form action the form carries out instead of handling the key; a fieldId changed by
// the hook moves the focus there. Keys of pasted text never reach the hook: they are text, not commands.
using FormKeyHook = std::function<std::uint8_t(KeyCode& key, std::uint8_t& mouseColumn, std::uint8_t& mouseRow,
                                               std::uint16_t& fieldId)>;

class Form {
 public:
  explicit Form(Kit& kit);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Set its size, title, colours and close icon before the form is drawn.
  Window& formWindow() { return window_; }

  // Adds an item at the end of the tab order; the form owns it, the caller reads its value through the reference.
  template <class Item, class... Args>
  Item& add(Args&&... args) {
    auto item = std::make_unique<Item>(std::forward<Args>(args)...);
    Item& added = *item;
    items_.push_back(std::move(item));
    return added;
  }

  // Removes every item, and the key hook, so that the form can be filled again; only while it is not drawn.
  void clearItems();

  void setKeyHook(FormKeyHook hook) { hook_ = std::move(hook); }

  // Draws the window and every item; the first item that can take the focus has it.
  void drawForm();
  // Runs the form (drawing it first if needed) until it ends: 3 accepted, 4 escaped (the close icon too),
  // or a button's code 9..17.
  std::uint8_t runForm();
  // Removes the window and hides the cursor (once drawn, at the place the cursor had before); the screen beneath
  // comes back.
  void disposeForm();

  // The focused item's number in tab order, from 1; 0 while nothing has the focus.
  std::uint16_t focusedId() const { return static_cast<std::uint16_t>(focus_ + 1); }

 protected:
  Kit& kit() { return kit_; }
  // Tells the user why the focused item's value may not be left as it is.
  virtual void showRefusal(const std::vector<std::string>& /*lines*/) {}

 private:
  static constexpr std::size_t kNoFocus = static_cast<std::size_t>(-1);

  void drawItem(std::size_t index);
  void showCursor();
  // Leaves the focused item for another: its value is checked first, and a refused one keeps the focus.
  bool moveFocusTo(std::size_t index);
  bool focusedValueAccepted();
  std::size_t neighbour(std::size_t from, bool forward) const;
  std::uint8_t handleKey(KeyCode key);
  std::uint8_t handleClick(int column, int row);
  // Carries out an action; gives the form's end code when the action ends it, else 0.
  std::uint8_t perform(std::uint8_t action);
  FormItem* focused() { return focus_ == kNoFocus ? nullptr : items_[focus_].get(); }

  Kit& kit_;
  Window window_;
  std::vector<std::unique_ptr<FormItem>> items_;
  FormKeyHook hook_;
  std::size_t focus_ = kNoFocus;
  bool shown_ = false;  // drawn and not yet disposed of (the close icon removes the window by itself)
  platform::Cursor cursorBefore_;
};

}  // namespace quindle::ui
