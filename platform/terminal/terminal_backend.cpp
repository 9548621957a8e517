#include "platform/terminal/terminal_backend.h"

#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <limits>

#include "platform/cp437.h"
#include "platform/terminal/local_time.h"
#include "platform/terminal/silent_speaker.h"
#include "platform/terminal/terminal_probe.h"

namespace quindle::platform::terminal {

namespace {

constexpr std::uint64_t kUsPerMs = 1000;
constexpr std::uint64_t kNsPerUs = 1000;
constexpr std::uint64_t kUsPerSecond = 1'000'000;
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
// Decoded events the backend keeps room for between reads.
constexpr std::size_t kKeptEvents = 64;

std::uint32_t ticksSinceMidnight(const LocalNow& now) {
  const std::uint64_t ms =
      ((static_cast<std::uint64_t>(now.tm.tm_hour) * 60 + static_cast<std::uint64_t>(now.tm.tm_min)) * 60 +
       static_cast<std::uint64_t>(std::min(now.tm.tm_sec, 59))) *
          1000 +
      static_cast<std::uint64_t>(now.milliseconds);
  return static_cast<std::uint32_t>(ticksIn(ms));
}

}  // namespace

TerminalBackend::TerminalBackend(std::unique_ptr<TerminalSession> session, int inFd, Options options)
    : inFd_(inFd),
      speaker_(options.speaker ? std::move(options.speaker) : std::make_unique<SilentSpeaker>()),
      session_(std::move(session)),
      renderer_(options.colourMode, session_->size(),
                Renderer::Options{.abilities = {},
                                  .brightSetsBold = options.brightSetsBold,
                                  .erases = options.erases,
                                  .consolePalette = options.consolePalette}),
      decoder_(InputDecoder::Options{.escapeTimeoutMs = options.escapeTimeoutMs}) {
  // Wake-ups as close to the deadlines as the kernel allows: the 12 ms notes of the title tune add up.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  decoder_.setOrigin(renderer_.originColumn(), renderer_.originRow());
  decoder_.learnKeys(std::move(options.terminfo.keys));
  session_->setKeypadMode(std::move(options.terminfo.keypadOn), std::move(options.terminfo.keypadOff));
  mouse_ = options.mouse;
  if (!mouse_) session_->withoutMouse();
  // The size first: the probe's last answer then comes once the terminal has acted on it.
  if (options.resize) askForScreenSize();
  // Asked now, once the session holds the terminal in raw mode; answered before the first frame goes out.
  firstFrameByUs_ = nowUs() + kFirstFrameWaitUs;
  if (options.probe && askTerminal(inFd, session_->outFd())) {
    probe_.emplace();
    probeUntilUs_ = nowUs() + kProbeWaitUs;
    decoder_.expectCursorReports(kProbeCursorReports);
  }
  // The Linux console's palette is programmed without being asked: it comes back on every way out from now on.
  publishGiveBack();
  tickOrigin_ = {nowUs(), ticksSinceMidnight(localNow())};
}

TerminalBackend::~TerminalBackend() {
  speaker_->change(0, nowUs());
  session_->restore();
}

// ---- clock and input

std::uint64_t TerminalBackend::nowUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * kUsPerSecond + static_cast<std::uint64_t>(now.tv_nsec) / kNsPerUs;
}

Arrived TerminalBackend::wait(std::optional<std::uint64_t> untilUs, std::size_t room) {
  const bool reading = room > 0;
  while (!(reading && holdsDecoded())) {
    const std::uint64_t now = nowUs();
    const bool passed = untilUs && now >= *untilUs;
    if (probe_ && now >= probeUntilUs_) {
      // No more answers are waited for: the renderer goes on with what came (later ones are still no keys).
      finishProbe();
      continue;
    }
    if (resizeDueUs_ && now >= *resizeDueUs_) {
      // The core looks again where the screen moved: it may have come into sight or gone out of it.
      if (settleResize()) break;
      continue;
    }
    // A deadline already passed still gets one look, without waiting.
    std::optional<std::uint64_t> wake = passed ? now : untilUs;
    if (probe_ && reading) wake = std::min(wake.value_or(kNever), probeUntilUs_);
    if (resizeDueUs_) wake = std::min(wake.value_or(kNever), *resizeDueUs_);
    if (const auto escape = decoder_.deadline(); reading && escape && !passed && *escape < kNever / kUsPerMs) {
      wake = std::min(wake.value_or(kNever), *escape * kUsPerMs);
    }
    if (!pollOnce(wake, reading) || passed || (untilUs && nowUs() >= *untilUs && !holdsDecoded())) break;
  }
  Arrived arrived;
  while (reading && arrived.events.size() < room && holdsDecoded()) arrived.events.push_back(decoded_[handedOver_++]);
  if (!holdsDecoded()) forgetDecoded();
  // The plain console is seen at any size; the full screen only where it fits (else the notice stands there).
  arrived.screenVisible = renderer_.fits() || !session_->fullScreen();
  return arrived;
}

void TerminalBackend::forgetDecoded() {
  // The room a paste needed goes back; a few keys' worth stays, so that a key typed allocates nothing.
  if (decoded_.capacity() > kKeptEvents) {
    decoded_ = {};
  } else {
    decoded_.clear();
  }
  handedOver_ = 0;
}

bool TerminalBackend::pollOnce(std::optional<std::uint64_t> wakeUs, bool reading) {
  timespec timeout{0, 0};
  if (wakeUs) {
    const std::uint64_t now = nowUs();
    const std::uint64_t left = *wakeUs > now ? *wakeUs - now : 0;
    timeout = {static_cast<std::time_t>(left / kUsPerSecond), static_cast<long>(left % kUsPerSecond * kNsPerUs)};
  }
  pollfd fds[2] = {{session_->signalFd(), POLLIN, 0}, {inFd_, POLLIN, 0}};
  const nfds_t count = reading ? 2 : 1;
  // Without a signal pipe (a negative descriptor, which ppoll skips) a signal still interrupts the wait.
  const int ready = ppoll(fds, count, wakeUs ? &timeout : nullptr, nullptr);
  if (ready < 0 || (fds[0].revents & POLLIN)) return !actOnSignals();
  if (ready == 0) {
    // Nothing more to read: only now may a lone Esc (or a sequence cut short) be resolved by its timeout.
    if (reading) {
      decoder_.tick(nowMs());
      session_->setPasting(decoder_.inPaste());
      takeDecoded();
    }
    return true;
  }
  if (fds[1].revents & POLLIN) {
    readInput();
  } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    // The terminal has gone away: end as a hang-up does.
    speaker_->change(0, nowUs());
    session_->terminate(SIGHUP);
  }
  return true;
}

void TerminalBackend::readInput() {
  char buffer[kReadChunk];
  const ssize_t n = read(inFd_, buffer, sizeof buffer);
  if (n > 0) {
    decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), nowMs());
    session_->setPasting(decoder_.inPaste());
    takeDecoded();
    // The terminal's answers never reach the keys; the probe's, while it still listens, say what it can do.
    for (const TerminalReply& reply : decoder_.takeReplies()) {
      if (probe_) probe_->take(reply);
    }
    if (probe_ && probe_->complete()) finishProbe();
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  speaker_->change(0, nowUs());
  session_->terminate(SIGHUP);
}

void TerminalBackend::finishProbe() {
  renderer_.setAbilities(probe_->abilities());
  probe_.reset();
  // Late reports are still no keys (they are never on row 1), and from now on CSI 1;m R is a modified F3 again.
  decoder_.expectCursorReports(0);
  publishGiveBack();
  // Answers that came after the first frame: the screen takes them up at once (the palette before a fade step, not
  // at it). Where they told nothing new this sends nothing.
  repaintShown();
}

void TerminalBackend::awaitFirstFrame() {
  const auto waiting = [this] {
    return probe_ || (sizeRequest_ == SizeRequest::asked && session_->size() != askedSize_);
  };
  while (waiting() && nowUs() < firstFrameByUs_) {
    std::uint64_t wake = firstFrameByUs_;
    if (const auto escape = decoder_.deadline(); escape && *escape < kNever / kUsPerMs) {
      wake = std::min(wake, *escape * kUsPerMs);
    }
    pollOnce(wake, true);
  }
  // A resize that came meanwhile (the one asked for) is drawn by the first frame itself.
  if (resizeDueUs_) settleResize();
}

void TerminalBackend::publishGiveBack() {
  std::string bytes = renderer_.paletteGiveBack();
  if (sizeRequest_ == SizeRequest::asked || sizeRequest_ == SizeRequest::granted) {
    bytes += "\x1b[8;" + std::to_string(ownSize_.rows) + ';' + std::to_string(ownSize_.columns) + 't';
  }
  // The user's palette and size come back on every way out, signals and suspend included.
  session_->setGiveBack(std::move(bytes));
}

void TerminalBackend::askForScreenSize() {
  const TerminalSize size = session_->size();
  if (size.columns >= kScreenColumns && size.rows >= kScreenRows) return;
  ownSize_ = size;
  askedSize_ = {std::max(size.columns, kScreenColumns), std::max(size.rows, kScreenRows)};
  // XTWINOPS: many terminals resize their window (rxvt-unicode, mlterm, konsole); the others ignore it.
  session_->write("\x1b[8;" + std::to_string(askedSize_.rows) + ';' + std::to_string(askedSize_.columns) + 't');
  sizeRequest_ = SizeRequest::asked;
}

void TerminalBackend::noteSize(TerminalSize size) {
  const SizeRequest before = sizeRequest_;
  if (sizeRequest_ == SizeRequest::asked && size == askedSize_) {
    sizeRequest_ = SizeRequest::granted;
  } else if ((sizeRequest_ == SizeRequest::asked && size != ownSize_) ||
             (sizeRequest_ == SizeRequest::granted && size != askedSize_)) {
    // The user resized it: that size is theirs to keep.
    sizeRequest_ = SizeRequest::dropped;
  }
  if (sizeRequest_ != before) publishGiveBack();
}

bool TerminalBackend::settleResize() {
  resizeDueUs_.reset();
  const TerminalSize size = session_->size();
  noteSize(size);
  const bool moved = resizeMoved_ || size != renderer_.size();
  resizeMoved_ = false;
  // The same size as drawn, and none other seen meanwhile: the screen is as it was, nothing to send.
  if (!moved) return false;
  renderer_.resize(size);
  decoder_.setOrigin(renderer_.originColumn(), renderer_.originRow());
  repaintShown();
  return true;
}

bool TerminalBackend::actOnSignals() {
  const SignalRequests requests = session_->takeSignals();
  if (requests.terminate) {
    speaker_->change(0, nowUs());
    session_->terminate(requests.terminate);
  }
  if (requests.resized) {
    // Drawn once the resizes stop coming; a size between may have cost the terminal cells, so it counts.
    const TerminalSize size = session_->size();
    noteSize(size);
    if (size != renderer_.size()) resizeMoved_ = true;
    resizeDueUs_ = nowUs() + kResizeSettleUs;
  }
  if (requests.suspend) {
    speaker_->change(0, nowUs());
    session_->suspend();
    // The stop gave the terminal its own size back; it is asked for 80x25 again unless the user resized it meanwhile.
    if (sizeRequest_ == SizeRequest::asked || sizeRequest_ == SizeRequest::granted) {
      if (session_->size() == ownSize_) {
        askForScreenSize();
      } else {
        sizeRequest_ = SizeRequest::dropped;
        publishGiveBack();
      }
    }
  } else if (requests.resumed) {
    session_->resume();
  }
  const bool repaint = requests.suspend || requests.resumed;
  if (repaint) {
    resizeDueUs_.reset();
    resizeMoved_ = false;
    renderer_.resize(session_->size());
    decoder_.setOrigin(renderer_.originColumn(), renderer_.originRow());
    repaintShown();
  }
  return repaint;
}

// ---- screen and console

void TerminalBackend::repaintShown() {
  if (shownFrame_ && session_->fullScreen()) session_->write(renderer_.render(*shownFrame_, *shownDac_));
}

void TerminalBackend::show(const Frame& frame, const DacRegisters& dac) {
  if (!shownFrame_) awaitFirstFrame();
  if (!session_->fullScreen()) {
    renderer_.enteredFullScreen();
    // The modes and the screen in one write: the terminal has the whole of it at once.
    session_->enterFullScreen(renderer_.render(frame, dac));
  } else {
    const std::string bytes = renderer_.render(frame, dac);
    if (!bytes.empty()) session_->write(bytes);
  }
  shownFrame_ = &frame;
  shownDac_ = &dac;
}

void TerminalBackend::leaveForConsole() {
  if (session_->fullScreen()) session_->leaveFullScreen();
}

std::string TerminalBackend::consoleColours(std::uint8_t attribute, const DacRegisters& dac) const {
  std::string sgr = "\x1b[0;";
  appendSgrColour(sgr, renderer_.mode(), terminalColour(renderer_.mode(), colourRgb(dac, attribute & 0x0F)), false);
  sgr += ';';
  appendSgrColour(sgr, renderer_.mode(), terminalColour(renderer_.mode(), colourRgb(dac, attribute >> 4)), true);
  return sgr + 'm';
}

void TerminalBackend::clearConsole(std::uint8_t attribute, const DacRegisters& dac) {
  leaveForConsole();
  session_->write(consoleColours(attribute, dac) + "\x1b[2J\x1b[H");
}

void TerminalBackend::writeConsoleLine(std::string_view text, std::uint8_t attribute, const DacRegisters& dac) {
  leaveForConsole();
  // Output processing is off in raw mode: the line ends with CR LF of its own.
  session_->write(consoleColours(attribute, dac) + cp437ToUtf8(text) + "\r\n");
}

void TerminalBackend::showConsoleCursor() {
  leaveForConsole();
  session_->write("\x1b[?25h");
}

// ---- readings

TimeOfDay TerminalBackend::timeOfDay() { return timeOfDayOf(localNow()); }

Date TerminalBackend::today() {
  const LocalNow now = localNow();
  return {now.tm.tm_year + 1900, now.tm.tm_mon + 1, now.tm.tm_mday};
}

}  // namespace quindle::platform::terminal
