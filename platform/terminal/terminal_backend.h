// The terminal under the machine core: ppoll on the terminal and the session's signal pipe, the input decoder, the
// renderer, the plain console on the normal screen, and the speaker's output. It holds no machine rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/backend.h"
#include "platform/terminal/colour_mode.h"
#include "platform/terminal/input_decoder.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal_probe.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/terminfo_keys.h"

namespace quindle::platform::terminal {

class TerminalBackend final : public Backend {
 public:
  struct Options {
    int escapeTimeoutMs = 35;  // a lone Esc counts as the Esc key after this long
    ColourMode colourMode = ColourMode::ansi16;
    // The Linux console's rule for bright foregrounds (TERM=linux).
    bool brightSetsBold = false;
    // Ask the terminal at start for its palette and REP; off where nothing may be asked. The answers are taken as
    // they come among the keys (for at most 100 ms), so the first frame does not wait for them.
    bool probe = true;
    // What the terminal's description says of its keys (learned by the decoder) and of its keypad mode.
    TerminfoKeys terminfo;
    std::unique_ptr<SpeakerOutput> speaker;  // none: silent
  };
  // Bytes read from the terminal at a time: a paste waits in the terminal's own queue, not in ours.
  static constexpr std::size_t kReadChunk = 64;

  // Runs on the terminal the session has taken over (inFd is its input).
  TerminalBackend(std::unique_ptr<TerminalSession> session, int inFd, Options options);
  // Silences the speaker and gives the terminal back as it was found.
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  std::uint64_t nowUs() override;
  Arrived wait(std::optional<std::uint64_t> untilUs, std::size_t room) override;
  void discardUnfinished() override { decoder_.discardPending(); }
  void show(const Frame& frame, const DacRegisters& dac) override;
  void clearConsole(std::uint8_t attribute, const DacRegisters& dac) override;
  void writeConsoleLine(std::string_view text, std::uint8_t attribute, const DacRegisters& dac) override;
  void showConsoleCursor() override;
  SpeakerOutput& speaker() override { return *speaker_; }
  TimeOfDay timeOfDay() override;
  Date today() override;
  TickOrigin tickOrigin() override { return tickOrigin_; }
  std::uint8_t diskMotorStatus() override { return 0; }  // no diskette motors here
  bool mousePresent() override { return true; }

 private:
  // One ppoll until wakeUs (none: for ever), then the terminal's bytes read, the Esc timeout resolved, the
  // signals acted on. False when a signal was acted on: the caller returns so the core can look again.
  bool pollOnce(std::optional<std::uint64_t> wakeUs, bool reading);
  void readInput();
  // The probe's answers have all come, or their time is up: the renderer uses what they told from now on.
  void finishProbe();
  bool actOnSignals();
  void leaveForConsole();
  std::string consoleColours(std::uint8_t attribute, const DacRegisters& dac) const;
  std::uint64_t nowMs() { return nowUs() / 1000; }

  int inFd_;
  std::unique_ptr<SpeakerOutput> speaker_;
  std::unique_ptr<TerminalSession> session_;
  Renderer renderer_;
  InputDecoder decoder_;
  // Decoded and not yet handed over: at most what one read gave.
  std::deque<InputEvent> decoded_;
  // The start-up probe while its answers are still coming, and until when they may.
  std::optional<ProbeAnswers> probe_;
  std::uint64_t probeUntilUs_ = 0;
  TickOrigin tickOrigin_;
  // The frame shown last, painted again after a resize or a resume.
  Frame shownFrame_;
  DacRegisters shownDac_;
};

}  // namespace quindle::platform::terminal
