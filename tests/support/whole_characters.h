// Terminal output handed to an emulator in whole UTF-8 characters. A read of a terminal may end inside one, and
// libvterm 0.1 shows a character split between two writes as U+FFFD and moves the rest of the row a cell on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quindle::test_support {

class WholeCharacters {
 public:
  // The bytes given so far, up to the last whole character; what begins a character is kept for the next call.
  std::string take(std::string_view bytes) {
    held_.append(bytes);
    const std::size_t whole = held_.size() - unfinishedTail(held_);
    std::string out = held_.substr(0, whole);
    held_.erase(0, whole);
    return out;
  }

  // How many bytes at the end of text begin a character that the text does not finish.
  static std::size_t unfinishedTail(std::string_view text) {
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
      const auto byte = static_cast<unsigned char>(text[text.size() - back]);
      if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: its lead is further back
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      return length > back ? back : 0;
    }
    return 0;
  }

 private:
  std::string held_;
};

}  // namespace quindle::test_support
