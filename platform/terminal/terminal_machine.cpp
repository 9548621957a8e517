#include "platform/terminal/terminal_machine.h"

#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "platform/cp437.h"
#include "platform/terminal/silent_speaker.h"

namespace quindle::platform::terminal {

namespace {

// A wait that starts this soon after the previous deadline continues from it, so a run of short waits keeps time.
constexpr auto kDeadlineChain = std::chrono::milliseconds(5);
constexpr int kMaxEscapeTimeoutMs = 10000;
// The BIOS timer: 0x1800B0 ticks a day, about 18.2 a second.
constexpr std::uint64_t kTicksPerDay = 0x1800B0;
constexpr std::uint64_t kMsPerDay = 24ULL * 60 * 60 * 1000;

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

struct LocalNow {
  std::tm tm{};
  int milliseconds = 0;
};

LocalNow localNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  LocalNow local;
  localtime_r(&seconds, &local.tm);
  const auto sinceSecond = now - std::chrono::system_clock::from_time_t(seconds);
  local.milliseconds =
      std::clamp(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count()), 0, 999);
  return local;
}

}  // namespace

TerminalMachine::Options TerminalMachine::optionsFromEnvironment() {
  Options options;
  const std::string escape(environment("QUINDLE_ESC_TIMEOUT_MS"));
  if (!escape.empty()) {
    char* end = nullptr;
    const long ms = std::strtol(escape.c_str(), &end, 10);
    if (*end == '\0' && ms >= 0 && ms <= kMaxEscapeTimeoutMs) options.escapeTimeoutMs = static_cast<int>(ms);
  }
  options.colourMode = chooseColourMode(environment("COLORTERM"), environment("TERM"));
  return options;
}

TerminalMachine::Opened TerminalMachine::open(Options options) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return {nullptr, "standard input and output must be a terminal"};
  TerminalSession::Started started = TerminalSession::start(STDIN_FILENO, STDOUT_FILENO);
  if (!started.session) return {nullptr, std::move(started.error)};
  return {std::make_unique<TerminalMachine>(Key{}, std::move(started.session), STDIN_FILENO, std::move(options)), {}};
}

TerminalMachine::TerminalMachine(Key, std::unique_ptr<TerminalSession> session, int inFd, Options options)
    : inFd_(inFd),
      speaker_(options.speaker ? std::move(options.speaker) : std::make_unique<SilentSpeaker>()),
      session_(std::move(session)),
      renderer_(options.colourMode, session_->size()),
      decoder_(InputDecoder::Options{.escapeTimeoutMs = options.escapeTimeoutMs}),
      dac_(vgaDefaultDac()),
      start_(SteadyClock::now()),
      consoleFrame_(frame_),
      consoleDac_(dac_),
      machine_{*this, *this, *this, *speaker_, *this, *this} {
  // Wake-ups as close to the deadlines as the kernel allows: the 12 ms notes of the title tune add up.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  decoder_.setOrigin(renderer_.originColumn(), renderer_.originRow());
}

TerminalMachine::~TerminalMachine() {
  speaker_->off();
  session_->restore();
}

// ---- clock

void TerminalMachine::waitMs(std::uint16_t ms) {
  present();
  const auto now = SteadyClock::now();
  const auto from = lastDeadline_ && now - *lastDeadline_ <= kDeadlineChain ? *lastDeadline_ : now;
  const auto deadline = from + std::chrono::milliseconds(ms);
  pump(deadline, nullptr);
  lastDeadline_ = deadline;
}

std::uint64_t TerminalMachine::monotonicMs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start_).count());
}

TimeOfDay TerminalMachine::timeOfDay() {
  const LocalNow now = localNow();
  return {now.tm.tm_hour, now.tm.tm_min, std::min(now.tm.tm_sec, 59), now.milliseconds / 10};
}

Date TerminalMachine::today() {
  const LocalNow now = localNow();
  return {now.tm.tm_year + 1900, now.tm.tm_mon + 1, now.tm.tm_mday};
}

std::uint32_t TerminalMachine::tickCount() {
  const LocalNow now = localNow();
  const std::uint64_t ms =
      ((static_cast<std::uint64_t>(now.tm.tm_hour) * 60 + static_cast<std::uint64_t>(now.tm.tm_min)) * 60 +
       static_cast<std::uint64_t>(std::min(now.tm.tm_sec, 59))) *
          1000 +
      static_cast<std::uint64_t>(now.milliseconds);
  return static_cast<std::uint32_t>(ms * kTicksPerDay / kMsPerDay);
}

// ---- input

bool TerminalMachine::keyWaiting() {
  pump(SteadyClock::now(), nullptr);
  return keys_.keyWaiting();
}

std::uint8_t TerminalMachine::readChar() {
  present();
  pump(std::nullopt, [this] { return keys_.keyWaiting(); });
  return keys_.readChar();
}

void TerminalMachine::waitForKey() {
  present();
  pump(std::nullopt, [this] { return keys_.keyWaiting(); });
}

InputEvent TerminalMachine::readEvent() {
  present();
  pump(std::nullopt, [this] { return keys_.anyWaiting(); });
  return keys_.readEvent();
}

void TerminalMachine::pump(std::optional<SteadyClock::time_point> until, const std::function<bool()>& ready) {
  for (;;) {
    // One look without waiting even when there is nothing to wait for: keyWaiting and waitMs(0) see typed keys.
    const bool last = (until && SteadyClock::now() >= *until) || (ready && ready());
    pollOnce(until, !last);
    actOnSignals();
    decoder_.tick(monotonicMs());
    for (const InputEvent& event : decoder_.take()) keys_.add(event);
    if (last) return;
  }
}

void TerminalMachine::pollOnce(std::optional<SteadyClock::time_point> until, bool wait) {
  std::optional<SteadyClock::time_point> wake = until;
  if (const auto escape = decoder_.deadline()) {
    const auto escapeAt = start_ + std::chrono::milliseconds(*escape);
    if (!wake || escapeAt < *wake) wake = escapeAt;
  }
  timespec timeout{0, 0};
  if (wait && wake) {
    const auto left = std::max(SteadyClock::duration::zero(), *wake - SteadyClock::now());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timeout = {static_cast<std::time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  }
  pollfd fds[2] = {{inFd_, POLLIN, 0}, {session_->signalFd(), POLLIN, 0}};
  const int ready = ppoll(fds, session_->signalFd() >= 0 ? 2 : 1, wait && !wake ? nullptr : &timeout, nullptr);
  if (ready <= 0) return;  // timed out, or a signal: its flag is looked at next
  if (fds[0].revents & POLLIN) {
    char buffer[4096];
    const ssize_t n = read(inFd_, buffer, sizeof buffer);
    if (n > 0) {
      decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), monotonicMs());
      return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  } else if (!(fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
    return;
  }
  // The terminal has gone away: end as a hang-up does.
  session_->terminate(SIGHUP);
}

void TerminalMachine::actOnSignals() {
  const SignalRequests requests = session_->takeSignals();
  if (requests.terminate) {
    speaker_->off();
    session_->terminate(requests.terminate);
  }
  if (requests.suspend) {
    speaker_->off();
    session_->suspend();
  } else if (requests.resumed) {
    session_->resume();
  }
  if (requests.resized || requests.suspend || requests.resumed) {
    renderer_.resize(session_->size());
    decoder_.setOrigin(renderer_.originColumn(), renderer_.originRow());
    if (!consoleMode_) session_->write(renderer_.render(frame_, dac_));
  }
}

// ---- display

void TerminalMachine::present() {
  if (consoleMode_) {
    if (frame_ == consoleFrame_ && dac_ == consoleDac_) return;
    consoleMode_ = false;
    session_->enterFullScreen();
    renderer_.invalidate();
  }
  const std::string bytes = renderer_.render(frame_, dac_);
  if (!bytes.empty()) session_->write(bytes);
}

// ---- console

void TerminalMachine::useConsole() {
  if (!consoleMode_) {
    session_->leaveFullScreen();
    consoleMode_ = true;
  }
  consoleFrame_ = frame_;
  consoleDac_ = dac_;
}

std::string TerminalMachine::consoleColours(std::uint8_t attribute) const {
  std::string sgr = "\x1b[0;";
  appendSgrColour(sgr, renderer_.mode(), terminalColour(renderer_.mode(), colourRgb(dac_, attribute & 0x0F)), false);
  sgr += ';';
  appendSgrColour(sgr, renderer_.mode(), terminalColour(renderer_.mode(), colourRgb(dac_, attribute >> 4)), true);
  return sgr + 'm';
}

void TerminalMachine::clear(std::uint8_t attribute) {
  useConsole();
  session_->write(consoleColours(attribute) + "\x1b[2J\x1b[H");
}

void TerminalMachine::writeLine(std::string_view text, std::uint8_t attribute) {
  useConsole();
  // Output processing is off in raw mode: the line ends with CR LF of its own.
  session_->write(consoleColours(attribute) + cp437ToUtf8(text) + "\r\n");
}

void TerminalMachine::showCursor() {
  useConsole();
  session_->write("\x1b[?25h");
}

}  // namespace quindle::platform::terminal
