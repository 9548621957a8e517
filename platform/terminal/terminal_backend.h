// The terminal under the machine core: ppoll on the terminal and the session's signal pipe, the input decoder, the
// renderer, the plain console on the normal screen, and the speaker's output. It holds no machine rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    // The Linux console's palette sequences (TERM=linux).
    bool consolePalette = false;
    // Whether erasing fills cells with the current background (not under GNU screen).
    bool erases = true;
    // Ask the terminal at start for its palette and REP; off where nothing may be asked. The first frame waits for
    // the answers a short while (kFirstFrameWaitUs); later ones are taken as they come among the keys.
    bool probe = true;
    // What the terminal's description says of its keys (learned by the decoder) and of its keypad mode.
    TerminfoKeys terminfo;
    // Ask a terminal smaller than 80x25 to become 80x25, and give it its own size back on the way out.
    bool resize = true;
    // Mouse reporting; without it the program is driven by the keyboard alone, as on a PC without a mouse.
    bool mouse = true;
    std::unique_ptr<SpeakerOutput> speaker;  // none: silent
  };
  // Bytes read from the terminal at a time: a paste or a burst comes in a few large reads. What one read gives
  // waits here behind the key buffer, and nothing more is read until it has all been handed over: the rest of a
  // paste waits in the terminal's own queue.
  static constexpr std::size_t kReadChunk = 16384;
  // The first frame waits this long at most for the probe's last answer (a local terminal answers within a few
  // milliseconds, a remote one within its round trip): drawn with what the terminal can do, it needs no repaint.
  static constexpr std::uint64_t kFirstFrameWaitUs = 50'000;
  // Answers later than this are no longer waited for.
  static constexpr std::uint64_t kProbeWaitUs = 100'000;
  // A resize is drawn once no other has come for this long: a storm of them (a window dragged) costs one repaint.
  static constexpr std::uint64_t kResizeSettleUs = 15'000;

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
  bool mousePresent() override { return mouse_; }

 private:
  // One ppoll until wakeUs (none: for ever), then the terminal's bytes read, the Esc timeout resolved, the
  // signals acted on. False when a signal was acted on: the caller returns so the core can look again.
  bool pollOnce(std::optional<std::uint64_t> wakeUs, bool reading);
  void readInput();
  // Whether decoded events wait to be handed over.
  bool holdsDecoded() const { return handedOver_ < decoded_.size(); }
  // The decoder's new events go behind those still held.
  void takeDecoded() { decoder_.takeInto(decoded_); }
  // All were handed over.
  void forgetDecoded();
  // The probe's answers have all come, or their time is up: the renderer uses what they told from now on.
  void finishProbe();
  // Before the first frame: the probe's answers (and the size asked for) are waited for, a short while.
  void awaitFirstFrame();
  bool actOnSignals();
  // The last of a run of resizes has settled: the screen is drawn again where the size moved. True when it did.
  bool settleResize();
  // The size asked for at start, and whether the terminal's own is still to be given back.
  void askForScreenSize();
  void noteSize(TerminalSize size);
  void publishGiveBack();
  void leaveForConsole();
  // The frame shown last painted again, in full-screen mode (a resize, a resume, the probe's answers).
  void repaintShown();
  std::string consoleColours(std::uint8_t attribute, const DacRegisters& dac) const;
  std::uint64_t nowMs() { return nowUs() / 1000; }

  int inFd_;
  std::unique_ptr<SpeakerOutput> speaker_;
  std::unique_ptr<TerminalSession> session_;
  Renderer renderer_;
  InputDecoder decoder_;
  // Decoded and not yet handed over (from handedOver_ on): at most what one read gave. Emptied once all is handed
  // over, keeping its room.
  std::vector<InputEvent> decoded_;
  std::size_t handedOver_ = 0;
  // The start-up probe while its answers are still coming, and until when they may.
  std::optional<ProbeAnswers> probe_;
  std::uint64_t probeUntilUs_ = 0;
  TickOrigin tickOrigin_;
  // The frame shown last, painted again after a resize or a resume: the caller's, which stays as it is until the next
  // show (none before the first).
  const Frame* shownFrame_ = nullptr;
  const DacRegisters* shownDac_ = nullptr;
  bool mouse_ = true;
  std::uint64_t firstFrameByUs_ = 0;
  // A resize seen and not yet drawn: when it is to be, and whether any size seen meanwhile differed from the one
  // drawn (the terminal may have lost cells at a size between).
  std::optional<std::uint64_t> resizeDueUs_;
  bool resizeMoved_ = false;
  // 80x25 asked for at start: the terminal's own size, given back on the way out until the user resizes it.
  enum class SizeRequest : std::uint8_t { none, asked, granted, dropped };
  SizeRequest sizeRequest_ = SizeRequest::none;
  TerminalSize ownSize_;
  TerminalSize askedSize_;
};

}  // namespace quindle::platform::terminal
