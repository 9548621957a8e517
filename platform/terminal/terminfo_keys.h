// What the terminal's terminfo entry says about its keyboard: the sequences its keys send and the strings that put
// its keypad in the mode those are for (smkx, rmkx). Strings from the entry are data: each is checked before use.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/terminal/input_decoder.h"

namespace quindle::platform::terminal {

struct TerminfoKeys {
  std::vector<LearnedKey> keys;
  // Written on entering the full screen and on every way out; empty unless the entry's are plain mode settings.
  std::string keypadOn;
  std::string keypadOff;
};

// The entry of this terminal name ($TERM), found where ncurses looks (TERMINFO, ~/.terminfo, TERMINFO_DIRS, the
// system's). Nothing for an empty name or a terminal without an entry.
TerminfoKeys readTerminfoKeys(const char* term);

// The capabilities checkTerminfoKeys looks at, from a compiled entry's bytes (term(5)), as name and value; those an
// entry does not give, or gives damaged, are left out. Pure.
std::vector<std::pair<std::string, std::string>> terminfoCapabilities(std::string_view entry);

// What an entry gave, by capability name (kdch1, kf1, smkx, ...), checked and turned into the above. Pure.
TerminfoKeys checkTerminfoKeys(const std::vector<std::pair<std::string, std::string>>& capabilities);

// A key's sequence this program can match: ESC [ or ESC O, printable bytes, ending in a final byte, short.
bool isKeySequence(std::string_view sequence);
// Only mode settings that change what keys send and write nothing: ESC =, ESC >, CSI ? n;... h or l.
bool isKeypadModeString(std::string_view string);

}  // namespace quindle::platform::terminal
