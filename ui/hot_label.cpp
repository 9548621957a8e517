/*
 * Splits a marked label once into plain text and one hot flag per character, then draws from
 * these. Both grow together, so an index into one fits the other.
 */
#include "ui/hot_label.h"

#include <algorithm>

namespace quindle::ui {

namespace {

constexpr char kHotMark = '~';

KeyCode foldCase(KeyCode c) { return c >= 'a' && c <= 'z' ? static_cast<KeyCode>(c - 'a' + 'A') : c; }

}  // namespace

HotLabel::HotLabel(std::string_view marked) {
  bool inHot = false;
  bool markSeen = false;
  for (std::size_t i = 0; i < marked.size(); ++i) {
    const char c = marked[i];
    if (c == kHotMark) {
      // Just the first mark can set the hot key, and not when another mark or nothing follows:
      // "E~x~it" takes x, "~~Go" takes none from its text.
      if (!markSeen && i + 1 < marked.size() && marked[i + 1] != kHotMark) {
        // The unsigned cast keeps characters from 0x80 up within 128..255 where char is signed.
        hotKey_ = static_cast<unsigned char>(marked[i + 1]);
      }
      markSeen = true;
      inHot = !inHot;
      continue;
    }
    text_.push_back(c);
    hot_.push_back(inHot);
  }
}

HotLabel::HotLabel(std::string_view marked, KeyCode hotKey) : HotLabel(marked) { hotKey_ = hotKey; }

bool HotLabel::matches(KeyCode key) const {
  if (hotKey_ == kNoKey || key == kNoKey) return false;
  // Case is folded for character codes alone; codes from 256 up must match exactly.
  if (key < 256 && hotKey_ < 256) return foldCase(key) == foldCase(hotKey_);
  return key == hotKey_;
}

void HotLabel::draw(TextScreen& screen, int column, int row, std::uint8_t normal, std::uint8_t hot, int width) const {
  // Each stretch of one colour in one write.
  std::size_t start = 0;
  while (start < text_.size()) {
    // Starting one past start makes each pass advance: "~S~ave" is written as "S", then "ave" one
    // column on.
    std::size_t end = start + 1;
    while (end < text_.size() && hot_[end] == hot_[start]) ++end;
    screen.writeText(column + static_cast<int>(start), row, hot_[start] ? hot : normal,
                     std::string_view(text_).substr(start, end - start));
    start = end;
  }
  screen.writeRepeated(column + this->width(), row, normal, ' ', width - this->width());
}

}  // namespace quindle::ui
