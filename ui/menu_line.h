// One menu definition line taken apart: heading or entry, displayed text with its hot key, description,
// command id and direct key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/hot_label.h"
#include "ui/keys.h"

namespace quindle::ui {

struct MenuLine {
  bool heading = false;
  HotLabel text;
  std::string description;
  std::uint16_t commandId = 0;
  KeyCode directKey = kNoKey;
};

// Fields are separated by '"'; a leading '\' makes a heading. The first line of a menu is a heading in any case,
// so the caller says whether this one is.
MenuLine parseMenuLine(std::string_view line, bool forceHeading);

}  // namespace quindle::ui
