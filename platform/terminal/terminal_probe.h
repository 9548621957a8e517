// The start-up probe: asks the terminal what it can do that its name does not tell (its palette, REP) and reads
// the answers with a timeout, handing back the typed keys that arrived among them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "platform/palette.h"

namespace quindle::platform::terminal {

struct TerminalAbilities {
  bool palette = false;               // answered the query of all 16 palette colours (OSC 4;n;?)
  std::array<Rgb, 16> userPalette{};  // those colours, by ANSI index
  bool repeat = false;                // was seen to repeat a glyph (REP, CSI n b)
};

// Asks, then reads until the terminal's answer to the device attributes query (CSI c, which every terminal
// answers, so one that ignores the rest costs no timeout) or until timeoutMs have passed; never blocks longer.
// The terminal must already be in raw mode (no echo, no line buffering): where it is not, nothing is asked.
// leftover receives the bytes that were no answer, in order (keys typed meanwhile), for the input decoder.
TerminalAbilities probeTerminal(int inFd, int outFd, std::string& leftover, int timeoutMs = 100);

// The first half of the probe alone, for a caller that reads the answers as they come among the keys (feeding
// them to a ProbeAnswers), so the first frame need not wait for them. False where nothing was asked.
bool askTerminal(int inFd, int outFd, int timeoutMs = 100);

// The bytes the probe writes. Its REP test draws one row below the cursor (on the cursor's row at the bottom),
// where the shell would write next, and blanks it again at once; the cursor comes back to where it was.
std::string probeRequest();

// Reads the answers to probeRequest() out of what the terminal sent. Pure: probeTerminal feeds it what it reads.
class ProbeAnswers {
 public:
  void feed(std::string_view bytes);
  // The terminal has answered the last query: nothing more is coming.
  bool complete() const { return complete_; }
  TerminalAbilities abilities() const;
  // Everything that was no answer, including a sequence still incomplete: once reading has stopped.
  std::string leftover() const;
  // What is known by now to be no answer, taken away: keys to pass on while the answers are still coming.
  std::string takeLeftover() { return std::exchange(leftover_, {}); }

 private:
  // Parses one answer at the start of pending_; the bytes it took, 0 if incomplete, or -1 when it is none.
  long parseAnswer(std::string_view bytes);
  void takeOscAnswer(std::string_view body);

  std::string pending_;  // bytes not yet known to be an answer or not
  std::string leftover_;
  bool complete_ = false;
  static constexpr int kCursorReports = 2;  // before and after the REP test
  int cursorReports_ = 0;
  std::array<int, kCursorReports> cursorColumns_{};
  std::array<bool, 16> answered_{};
  std::array<Rgb, 16> colours_{};
};

}  // namespace quindle::platform::terminal
