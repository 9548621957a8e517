// A label whose hot key is marked with "~": " E~x~it " shows " Exit " with the x in the hot-key colour, and x or
// X chooses what it labels. The menu, the buttons, the radio groups and the boxes all read their labels so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/keys.h"
#include "ui/text_screen.h"

namespace quindle::ui {

class HotLabel {
 public:
  HotLabel() = default;
  // Each "~" starts or ends a part in the hot-key colour and takes no column. The hot key is the character after
  // the first "~", unless that is another "~" or the end.
  explicit HotLabel(std::string_view marked);
  // The same marks for the colours, with a hot key given apart from them (kNoKey: none); it may be a key that
  // has no character.
  HotLabel(std::string_view marked, KeyCode hotKey);

  // The characters shown, and which of them take the hot-key colour.
  const std::string& text() const { return text_; }
  const std::vector<bool>& hot() const { return hot_; }
  int width() const { return static_cast<int>(text_.size()); }
  KeyCode hotKey() const { return hotKey_; }

  // A character key matches a character hot key in either case (the ASCII letters: the kit knows no case of the
  // other code page 437 letters); a key without a character matches only itself.
  bool matches(KeyCode key) const;

  // Writes the label at an area-relative position: its hot part in hot, the rest in normal, and blanks in normal
  // up to width columns when width is more than the label's.
  void draw(TextScreen& screen, int column, int row, std::uint8_t normal, std::uint8_t hot, int width = 0) const;

 private:
  std::string text_;
  std::vector<bool> hot_;
  KeyCode hotKey_ = kNoKey;
};

}  // namespace quindle::ui
