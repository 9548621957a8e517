// What the terminal's terminfo entry says about its keyboard: the sequences its keys send and the strings that put
// its keypad in the mode those are for (smkx, rmkx). Strings from the entry are data: each is checked before use.
#pragma once

#include <sys/types.h>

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

// The entry of this terminal name ($TERM), found where libtinfo looks (TERMINFO, ~/.terminfo, the system's).
// Nothing for an empty name or a terminal without an entry.
TerminfoKeys readTerminfoKeys(const char* term);

// The same read, started now and taken when its keys are needed: it runs in a process of its own (libtinfo ends
// the process it runs in when memory runs out), and the start-up goes on beside it instead of waiting for it.
class TerminfoRead {
 public:
  TerminfoRead() = default;  // nothing to read: no keys
  explicit TerminfoRead(const char* term);
  // Waits for the reading process where its keys were never taken: it is over within moments.
  ~TerminfoRead();
  TerminfoRead(TerminfoRead&& other) noexcept;
  TerminfoRead& operator=(TerminfoRead&& other) noexcept;
  TerminfoRead(const TerminfoRead&) = delete;
  TerminfoRead& operator=(const TerminfoRead&) = delete;

  // Whether take() still has something to give.
  bool pending() const { return child_ > 0; }
  // What the entry says, waiting for the read to end; nothing on a second call, or where the read failed.
  TerminfoKeys take();

 private:
  void release();

  pid_t child_ = -1;
  int pipe_ = -1;
};

// What an entry gave, by capability name (kdch1, kf1, smkx, ...), checked and turned into the above. Pure.
TerminfoKeys checkTerminfoKeys(const std::vector<std::pair<std::string, std::string>>& capabilities);

// A key's sequence this program can match: ESC [ or ESC O, printable bytes, ending in a final byte, short.
bool isKeySequence(std::string_view sequence);
// Only mode settings that change what keys send and write nothing: ESC =, ESC >, CSI ? n;... h or l.
bool isKeypadModeString(std::string_view string);

}  // namespace quindle::platform::terminal
