// The start-up probe: asks the terminal what it can do that its name does not tell (its palette, REP), and reads
// what its answers say.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/palette.h"
#include "platform/terminal/input_decoder.h"

namespace quindle::platform::terminal {

struct TerminalAbilities {
  bool palette = false;               // answered the query of all 16 palette colours (OSC 4;n;?)
  std::array<Rgb, 16> userPalette{};  // those colours, by ANSI index
  bool repeat = false;                // was seen to repeat a glyph (REP, CSI n b)
};

// Asks the questions (the terminal must already be in raw mode: where it is not, nothing is asked, as it would echo
// the answers). The answers come among the keys: the input decoder takes them out and hands them to a ProbeAnswers.
// False where nothing was asked.
bool askTerminal(int inFd, int outFd, int timeoutMs = 100);

// The bytes the probe writes. Its REP test draws one row below the cursor (on the cursor's row at the bottom),
// where the shell would write next, and blanks it again at once; the cursor comes back to where it was.
std::string probeRequest();
// How many cursor position reports probeRequest() asks for.
inline constexpr int kProbeCursorReports = 2;

// What the answers to probeRequest() tell. Pure: it is given the replies the input decoder took out of the stream.
class ProbeAnswers {
 public:
  void take(const TerminalReply& reply);
  // The terminal has answered the last query: nothing more is coming.
  bool complete() const { return complete_; }
  TerminalAbilities abilities() const;

 private:
  void takeOscAnswer(std::string_view body);

  bool complete_ = false;
  int cursorReports_ = 0;
  std::array<int, kProbeCursorReports> cursorColumns_{};  // before and after the REP test
  std::array<bool, 16> answered_{};
  std::array<Rgb, 16> colours_{};
};

}  // namespace quindle::platform::terminal
