// Keeps the screen's cursor out of sight while a box is up, and gives it back as it was when the box goes:
// a form's field cursor must not blink through a box drawn over it.
#pragma once

#include "ui/text_screen.h"

namespace quindle::ui {

class CursorKeeper {
 public:
  explicit CursorKeeper(TextScreen& screen) : screen_(screen), saved_(screen.cursor()) { screen.hideCursor(); }
  ~CursorKeeper() { screen_.cursor() = saved_; }
  CursorKeeper(const CursorKeeper&) = delete;
  CursorKeeper& operator=(const CursorKeeper&) = delete;

 private:
  TextScreen& screen_;
  platform::Cursor saved_;
};

}  // namespace quindle::ui
