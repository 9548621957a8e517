// Kit windows: a frame with title, close icon and shadow, drawn over the screen and restoring it when removed.
// While a window is drawn its interior is the writer's area. Windows nest: each restores exactly what it covered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/keys.h"
#include "ui/kit.h"

namespace quindle::ui {

class Window {
 public:
  explicit Window(Kit& kit);  // initWindow with the kit's defaults
  ~Window();                  // disposes of the window if it is still drawn
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Back to the defaults: the look's colours, close icon on, frame style 1, no title, not moveable.
  void initWindow();
  // As initWindow, and the window can be dragged by its top border and moved with Ctrl-F5 and the arrows.
  void initMoveableWindow();
  void setWindowSize(int left, int top, int right, int bottom, int frameStyle);
  void setWindowTitle(std::string title);
  // 0 keeps a colour.
  void setWindowColours(std::uint8_t border, std::uint8_t body, std::uint8_t title, std::uint8_t icons);
  void setWindowColours(const WindowLook& look) { setWindowColours(look.border, look.body, look.title, look.icons); }
  void setCloseIcon(bool on);

  // Saves the screen beneath (and beneath the shadow), draws shadow, frame, title and icon, clears the interior
  // and makes it the writer's area.
  void drawWindow();
  // Waits for the next event and lets the window react: 600 close icon clicked (the window is already removed),
  // 601 dragged; Ctrl-F5 moves it with the arrows until Enter or Esc (which end only the moving).
  // Any other event comes back as it was read. Pasted keys are dropped unless the caller takes them.
  KitEvent getWindowEvent(Pastes pastes = Pastes::ignore);
  // Lets the window react to an event already read; returns the event as getWindowEvent would.
  KitEvent reactTo(const KitEvent& event);
  // Removes the window and restores the screen beneath and the writer's area it found.
  void disposeWindow();

  bool drawn() const { return drawn_; }
  const Area& frameArea() const { return frame_; }
  Area interior() const { return {frame_.left + 1, frame_.top + 1, frame_.right - 1, frame_.bottom - 1}; }
  std::uint8_t bodyColour() const { return body_; }
  bool closeIcon() const { return closeIcon_; }
  // True when the screen cell is on the close icon.
  bool onCloseIcon(int column, int row) const;

 private:
  struct ShadowCell {
    int column;
    int row;
    Cell cell;
  };

  // Saves what the frame and its shadow will cover, then draws shadow, frame, title and icon and blanks the
  // interior. The writer's area is left to the caller.
  void cover();
  // Puts back exactly the cells cover() saved.
  void uncover();
  // Moves a drawn window so that its frame starts at left, top (kept on the screen), its interior kept.
  void moveTo(int left, int top);
  void dragFrom(int grabColumn);
  void moveWithKeys();

  Kit& kit_;
  Area frame_{1, 1, 80, 25};
  int frameStyle_ = kFrameSingle;
  std::string title_;
  std::uint8_t border_ = 0, body_ = 0, titleColour_ = 0, icons_ = 0;
  bool closeIcon_ = true;
  bool moveable_ = false;
  ShadowStyle shadow_;
  bool drawn_ = false;
  std::vector<Cell> under_;  // the frame's rectangle as it was before the window
  std::vector<ShadowCell> shadowUnder_;
  Area previousArea_{};
  // An event that ended a drag without being part of it; getWindowEvent hands it out next.
  std::optional<KitEvent> pending_;
};

}  // namespace quindle::ui
