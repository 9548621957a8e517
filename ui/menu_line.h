// One menu definition line taken apart: heading or entry, displayed text with its hot key, description,
// command id and direct key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/keys.h"

namespace quindle::ui {

// A displayed text with the tildes taken out: its characters, which of them take the hot-key colour,
// and the hot key (the character after the first tilde; 0 when there is none).
struct MenuText {
  std::string shown;
  std::vector<bool> hot;
  std::uint8_t hotKey = 0;

  int width() const { return static_cast<int>(shown.size()); }
  // True when the key is the hot key's character, compared without regard to case.
  bool isHotKey(KeyCode code) const;
};

MenuText parseMenuText(std::string_view raw);

struct MenuLine {
  bool heading = false;
  MenuText text;
  std::string description;
  std::uint16_t commandId = 0;
  KeyCode directKey = kNoKey;
};

// Fields are separated by '"'; a leading '\' makes a heading. The first line of a menu is a heading in any case,
// so the caller says whether this one is.
MenuLine parseMenuLine(std::string_view line, bool forceHeading);

}  // namespace quindle::ui
