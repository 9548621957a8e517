#include "platform/terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace quindle::platform::terminal {

namespace {

using namespace std::chrono_literals;

// Switched on in this order and off in the reverse one; `again` re-asserts a mode after a stop we did not bring
// about, without saving anything a second time.
struct Mode {
  std::string_view on;
  std::string_view off;
  std::string_view again;
};
constexpr std::size_t kMouseMode = 4;
constexpr std::array<Mode, 6> kModes{{
    // Alternate screen; leaving it brings back the shell's screen and cursor. Never entered again after a stop we
    // did not see: that would clear the screen and save the cursor over the shell's.
    {"\x1b[?1049h", "\x1b[?1049l", ""},
    {"\x1b[?25l", "\x1b[?25h", "\x1b[?25l"},
    {"\x1b[?7l", "\x1b[?7h", "\x1b[?7l"},  // autowrap off: writing the bottom-right cell would scroll the screen
    // xterm's metaSendsEscape (Alt as Esc + key): saved once, restored on the way out.
    {"\x1b[?1036s\x1b[?1036h", "\x1b[?1036r", "\x1b[?1036h"},
    {"\x1b[?1000h\x1b[?1002h\x1b[?1006h", "\x1b[?1006l\x1b[?1002l\x1b[?1000l",
     "\x1b[?1000h\x1b[?1002h\x1b[?1006h"},          // clicks, drags, SGR reports
    {"\x1b[?2004h", "\x1b[?2004l", "\x1b[?2004h"},  // bracketed paste: pasted text arrives marked as such
}};
static_assert(kModes[kMouseMode].on.starts_with("\x1b[?1000h"));
constexpr std::string_view kEndFrameAndColours = "\x1b[?2026l\x1b[0m";
// CAN: the output dropped on leaving the full screen may have cut a sequence short; this ends it, whatever it was.
constexpr std::string_view kCancelSequence = "\x18";
// DECSCUSR 0: the cursor shape the user's terminal is set up with, whatever shape a field asked for.
constexpr std::string_view kTerminalsCursorShape = "\x1b[0 q";
// Outside the full screen only a frame's end, the colours and the cursor can be left changed.
constexpr char kEmergencyConsole[] = "\x1b[?2026l\x1b[0m\x1b[?25h";

// The faults: their handler gives the terminal back itself, on a stack of its own (the program's may be used up).
constexpr std::array<int, 7> kFatalSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Every other signal whose default action ends the process: the input loop ends the program by it.
std::vector<int> endingSignals() {
  // SIGXFSZ is not among them: a file-size limit makes the write fail (EFBIG), which the writer reports.
  std::vector<int> signals{SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGPIPE, SIGUSR1,
                           SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO};
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

constexpr std::size_t kSignalStackMinimum = 64 * 1024;
// Once the program is to end, what is still to be written gets this long on a terminal that takes nothing.
constexpr auto kEndingLimit = 300ms;
// The output drain on the way out never waits longer than this for a stalled link.
constexpr auto kDrainLimit = 500ms;
constexpr int kDrainStepMs = 5;
// Mouse reports the terminal sent before it read "mouse off" arrive within this time and are dropped.
constexpr int kInFlightMs = 15;
// A write waiting for room looks this often whether a request to end came in on another thread.
constexpr int kRoomCheckMs = 50;

constexpr std::size_t kEmergencyCapacity = TerminalSession::kGiveBackCapacity + TerminalSession::kKeypadCapacity + 256;
struct EmergencyBytes {
  std::array<char, kEmergencyCapacity> bytes{};
  std::size_t length = 0;
};

// What the signal handlers can reach: the only global state of the program.
struct SignalState {
  std::atomic<bool> settingsHeld{false};  // the terminal has our settings, not its user's
  std::atomic<bool> fullScreen{false};
  std::atomic<bool> emergencyDone{false};
  std::atomic<int> terminate{0};
  std::atomic<bool> suspend{false};
  std::atomic<bool> resumed{false};
  std::atomic<bool> resized{false};
  std::atomic<int> pipeWrite{-1};
  int inFd = -1;
  int writeFd = -1;
  // Without a file description of our own, the shell's is made non-blocking once the program is to end; its
  // flags as they were, to put back (-1: untouched).
  bool writeFdShared = false;
  std::atomic<int> sharedFlags{-1};
  // Standard error while it is diverted from the terminal: the original, and the pipe holding what was written.
  std::atomic<int> stderrSaved{-1};
  int stderrKept = -1;
  termios saved{};
  // The full screen's way out, in two copies: one is rewritten while the handler may read the other.
  std::array<EmergencyBytes, 2> emergency{};
  std::atomic<int> emergencyIndex{0};
  std::array<bool, NSIG> ignoredAtStart{};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "signal handlers need lock-free flags");
SignalState g;
TerminalSession* gSession = nullptr;

// A link that is only slow (output piled up, the terminal still reading) gets the give-back through within the
// same moment a normal end allows; a stalled one (XOFF, nobody reading) cannot hold the end up longer than that.
// Only calls a signal handler may make: write, poll, clock_gettime.
bool writeWaitingBriefly(int fd, const char* bytes, std::size_t length) {
  constexpr long kRoomMs = std::chrono::duration_cast<std::chrono::milliseconds>(kEndingLimit).count();
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      const long elapsedMs = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
      if (elapsedMs >= kRoomMs) return false;
      pollfd out{fd, POLLOUT, 0};
      poll(&out, 1, static_cast<int>(kRoomMs - elapsedMs));
    } else {
      return false;  // no terminal at all: nothing more can be done from here
    }
  }
  return true;
}

// A write to the shell's file description can block for ever on a stalled terminal: once the program is to end,
// it may not. Async-signal-safe (fcntl).
void stopBlocking() {
  if (!g.writeFdShared || g.sharedFlags.load() >= 0) return;
  const int flags = fcntl(g.writeFd, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK) != 0) return;
  g.sharedFlags.store(flags);
  fcntl(g.writeFd, F_SETFL, flags | O_NONBLOCK);
}

void blockAgain() {
  const int flags = g.sharedFlags.exchange(-1);
  if (flags >= 0) fcntl(g.writeFd, F_SETFL, flags);
}

// What libraries wrote to standard error while it was diverted, now that the terminal is its user's again.
// Async-signal-safe: read and write only, a stalled terminal not waited for long.
void giveBackStderr() {
  const int saved = g.stderrSaved.exchange(-1);
  if (saved < 0) return;
  dup2(saved, STDERR_FILENO);
  close(saved);
  char buffer[512];
  for (;;) {
    const ssize_t n = read(g.stderrKept, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !writeWaitingBriefly(g.writeFd, buffer, static_cast<std::size_t>(n))) break;
  }
}

void onRequest(int signal, siginfo_t* info, void*) {
  const int savedErrno = errno;
  // The terminal makes Ctrl-C and Ctrl-\ signals only while it has its user's settings (a suspend, the way out):
  // they stay keys of the program then too, never its end. Sent by kill, they do end it.
  const bool typed = (signal == SIGINT || signal == SIGQUIT) && info != nullptr && info->si_code == SI_KERNEL;
  if (!typed) {
    if (signal == SIGTSTP) {
      g.suspend.store(true);
    } else if (signal == SIGCONT) {
      g.resumed.store(true);
    } else if (signal == SIGWINCH) {
      g.resized.store(true);
    } else {
      g.terminate.store(signal);
      stopBlocking();
    }
    const char byte = 0;
    const int pipe = g.pipeWrite.load();
    if (pipe >= 0 && ::write(pipe, &byte, 1) < 0) {
      // The pipe is full: the loop wakes up anyway.
    }
  }
  errno = savedErrno;
}

// The way out of a fault: settings, the screen, what libraries said meanwhile. Async-signal-safe, once.
void emergencyRestore() {
  if (g.emergencyDone.exchange(true)) return;
  stopBlocking();
  // Settings first: the write may find a terminal that takes nothing.
  if (g.settingsHeld.load()) tcsetattr(g.inFd, TCSANOW, &g.saved);
  if (g.fullScreen.load()) {
    // What is still queued for the full screen would only hold the way out up: it goes.
    tcflush(g.writeFd, TCOFLUSH);
    const EmergencyBytes& bytes = g.emergency[static_cast<std::size_t>(g.emergencyIndex.load())];
    writeWaitingBriefly(g.writeFd, bytes.bytes.data(), bytes.length);
  } else {
    writeWaitingBriefly(g.writeFd, kEmergencyConsole, sizeof kEmergencyConsole - 1);
  }
  giveBackStderr();
  blockAgain();
}

void onFatal(int signal, siginfo_t* info, void*) {
  // Sent by someone (kill, raise) while whoever started us ignores it: it stays ignored. A real fault never is.
  if (g.ignoredAtStart[static_cast<std::size_t>(signal)] && info != nullptr && info->si_code <= 0) return;
  emergencyRestore();
  // The default action, at once: SA_NODEFER leaves the signal unblocked in here.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

void restoreAtExit() {
  if (gSession) gSession->restore();
}

termios rawMode(termios t) {
  // Ctrl-C, Ctrl-Break and Ctrl-\ arrive as keys and never end the program; the terminal's suspend character
  // (Ctrl-Z) still suspends it, as in every full-screen program of the shell.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  t.c_lflag |= ISIG;
  t.c_cc[VINTR] = _POSIX_VDISABLE;
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool ignoredNow(int signal) {
  struct sigaction now {};
  return sigaction(signal, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_IGN;
}

// Whether fd writes to the same terminal device as terminal (standard error where the screen is, not a file).
bool sameTerminal(int fd, int terminal) {
  struct stat a {};
  struct stat b {};
  return fstat(fd, &a) == 0 && fstat(terminal, &b) == 0 && S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) &&
         a.st_rdev == b.st_rdev;
}

// The same terminal in a file description of our own that never blocks; the one we were given is shared with
// the shell, whose flags are not ours to change.
int reopenWithoutBlocking(int fd) {
  struct stat original {};
  if (fstat(fd, &original) != 0 || !S_ISCHR(original.st_mode)) return -1;
  constexpr int kFlags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  int reopened = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), kFlags);
  if (reopened < 0) {
    std::array<char, PATH_MAX> name{};
    if (ttyname_r(fd, name.data(), name.size()) == 0) reopened = open(name.data(), kFlags);
  }
  if (reopened < 0) return -1;
  struct stat mine {};
  if (fstat(reopened, &mine) != 0 || mine.st_rdev != original.st_rdev || mine.st_ino != original.st_ino) {
    close(reopened);
    return -1;
  }
  return reopened;
}

std::string leavingBytes(std::string_view giveBack, std::string_view keypadOff) {
  std::string bytes(kCancelSequence);
  bytes += kEndFrameAndColours;
  bytes += kTerminalsCursorShape;
  bytes += giveBack;
  bytes += keypadOff;
  for (auto mode = kModes.rbegin(); mode != kModes.rend(); ++mode) bytes += mode->off;
  return bytes;
}

// Parent and process group of a process, from /proc/<pid>/stat ("pid (name) state ppid pgrp ...").
std::optional<std::pair<pid_t, pid_t>> parentAndGroup(const std::filesystem::path& stat) {
  std::ifstream file(stat);
  const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto nameEnd = all.rfind(')');
  if (nameEnd == std::string::npos) return std::nullopt;
  std::istringstream fields(all.substr(nameEnd + 1));
  char state = 0;
  pid_t parent = 0;
  pid_t group = 0;
  if (!(fields >> state >> parent >> group)) return std::nullopt;
  return std::pair{parent, group};
}

}  // namespace

TerminalSession::OwnedFd::~OwnedFd() { close(); }

void TerminalSession::OwnedFd::close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

TerminalSession::Started TerminalSession::start(int inFd, int outFd) {
  if (gSession != nullptr) return {nullptr, "the terminal is already held"};
  auto session = std::make_unique<TerminalSession>(Key{}, inFd, outFd);
  std::string error = session->takeOver();
  if (!error.empty()) return {nullptr, std::move(error)};
  return {std::move(session), {}};
}

std::string TerminalSession::takeOver() {
  // Everything that can fail comes first, so that a refusal leaves the terminal and the process as they were.
  if (tcgetattr(inFd_, &saved_) != 0)
    return std::string("cannot read the terminal's settings: ") + std::strerror(errno);
  int ends[2] = {-1, -1};
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
    return std::string("cannot make the signal pipe: ") + std::strerror(errno);
  signalRead_.fd = ends[0];
  signalWrite_.fd = ends[1];
  const std::vector<int> ending = endingSignals();
  previousActions_.reserve(ending.size() + kFatalSignals.size() + 3);
  const long wanted = sysconf(_SC_SIGSTKSZ);
  const std::size_t stackSize = std::max(kSignalStackMinimum, wanted > 0 ? static_cast<std::size_t>(wanted) : 0);
  // Left untouched until a handler runs on it: zeroing it would cost a page fault for each of its pages at start.
  signalStack_ = std::make_unique_for_overwrite<std::byte[]>(stackSize);
  stack_t stack{};
  stack.ss_sp = signalStack_.get();
  stack.ss_size = stackSize;
  if (sigaltstack(&stack, &previousSignalStack_) != 0)
    return std::string("cannot set up the signal stack: ") + std::strerror(errno);
  signalStackSet_ = true;
  held_ = true;

  raw_ = rawMode(saved_);
  writer_.fd = reopenWithoutBlocking(outFd_);
  g.inFd = inFd_;
  g.writeFd = writer_.fd >= 0 ? writer_.fd : outFd_;
  g.writeFdShared = writer_.fd < 0;
  g.sharedFlags.store(-1);
  // Kept while the terminal is held; a library that writes more than the pipe holds loses the rest, never waits.
  if (sameTerminal(STDERR_FILENO, outFd_) && pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    stderrKept_.fd = ends[0];
    stderrPipe_.fd = ends[1];
  }
  g.stderrKept = stderrKept_.fd;
  g.stderrSaved.store(-1);
  g.saved = saved_;
  g.terminate.store(0);
  g.suspend.store(false);
  g.resumed.store(false);
  g.resized.store(false);
  g.fullScreen.store(false);
  g.emergencyDone.store(false);
  publishEmergency();
  g.pipeWrite.store(signalWrite_.fd);
  gSession = this;
  // std::exit runs no destructors of main's objects, but it runs this.
  static const bool registered = std::atexit(restoreAtExit) == 0;
  (void)registered;
  installHandlers(ending);
#if defined(__SANITIZE_ADDRESS__)
  // A sanitizer's report ends the process without a signal: the terminal, and the report, come back first.
  __sanitizer_set_death_callback(emergencyRestore);
#endif
  takeTerminal();
  return {};
}

void TerminalSession::installHandlers(const std::vector<int>& ending) {
  const auto install = [this](int signal, void (*handler)(int, siginfo_t*, void*), int flags) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags | SA_SIGINFO;
    struct sigaction old {};
    if (sigaction(signal, &action, &old) == 0) previousActions_.emplace_back(signal, old);
  };
  // A signal ignored by whoever started us (nohup, a background job) stays ignored. Without SA_RESTART a call
  // blocked on the terminal gives way, so the request to end is acted on at once.
  for (const int signal : ending) {
    if (!ignoredNow(signal)) install(signal, onRequest, 0);
  }
  if (!ignoredNow(SIGTSTP)) install(SIGTSTP, onRequest, SA_RESTART);
  if (!ignoredNow(SIGXFSZ)) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction old {};
    if (sigaction(SIGXFSZ, &ignore, &old) == 0) previousActions_.emplace_back(SIGXFSZ, old);
  }
  install(SIGCONT, onRequest, SA_RESTART);
  install(SIGWINCH, onRequest, SA_RESTART);
  for (const int signal : kFatalSignals) {
    // abort() raises SIGABRT again by its default action if a handler returns: that one is always ours.
    g.ignoredAtStart[static_cast<std::size_t>(signal)] = signal != SIGABRT && ignoredNow(signal);
    install(signal, onFatal, SA_ONSTACK | SA_NODEFER);
  }
}

void TerminalSession::publishEmergency() {
  const std::string bytes = leavingBytes(giveBack_, keypadOff_);
  const int next = 1 - g.emergencyIndex.load();
  EmergencyBytes& target = g.emergency[static_cast<std::size_t>(next)];
  target.length = std::min(bytes.size(), target.bytes.size());
  std::copy_n(bytes.data(), target.length, target.bytes.data());
  g.emergencyIndex.store(next);
}

void TerminalSession::setGiveBack(std::string bytes) {
  if (bytes.size() > kGiveBackCapacity) throw std::length_error("give-back bytes beyond the session's buffer");
  giveBack_ = std::move(bytes);
  publishEmergency();
}

void TerminalSession::setKeypadMode(std::string on, std::string off) {
  const bool fits = on.size() <= kKeypadCapacity && off.size() <= kKeypadCapacity;
  keypadOn_ = fits ? std::move(on) : std::string();
  keypadOff_ = fits ? std::move(off) : std::string();
  publishEmergency();
}

void TerminalSession::takeTerminal() {
  // Held before it is true: a fatal signal in between gives back settings that were never changed, no harm.
  g.settingsHeld.store(true);
  tcsetattr(inFd_, TCSANOW, &raw_);
  pasting_ = false;
  // The driver may keep some bits its own way: what resume() compares with is what took effect.
  termios applied{};
  if (tcgetattr(inFd_, &applied) == 0) raw_ = applied;
  divertStderr();
}

void TerminalSession::setPasting(bool pasting) {
  if (restored_ || !held_ || pasting == pasting_) return;
  termios t = raw_;
  if (pasting) t.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  // TCSANOW: what the driver holds already is kept, and nothing waits for the output to drain.
  if (tcsetattr(inFd_, TCSANOW, &t) == 0) pasting_ = pasting;
}

void TerminalSession::divertStderr() {
  if (stderrPipe_.fd < 0 || g.stderrSaved.load() >= 0) return;
  const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved < 0) return;
  if (dup2(stderrPipe_.fd, STDERR_FILENO) < 0) {
    ::close(saved);
    return;
  }
  g.stderrSaved.store(saved);
}

void TerminalSession::giveBackSettings() {
  tcsetattr(inFd_, TCSANOW, &saved_);
  g.settingsHeld.store(false);
}

void TerminalSession::giveBackTerminal() {
  // Settings first: every step after this one can wait on the terminal, and a signal can cut it short.
  giveBackSettings();
  if (fullScreen_) {
    leaveFullScreen();
  } else {
    write(kEndFrameAndColours);
  }
  // What is queued leaves before the input is dropped; a stalled link is not waited for long, nor once asked to end.
  const auto drainUntil =
      std::min(giveUpAt_.value_or(SteadyClock::time_point::max()), SteadyClock::now() + kDrainLimit);
  for (;;) {
    int queued = 0;
    if (ioctl(outFd_, TIOCOUTQ, &queued) != 0 || queued <= 0) break;
    if (SteadyClock::now() >= drainUntil || g.terminate.load() != 0) break;
    poll(nullptr, 0, kDrainStepMs);
  }
  // Mouse reports sent before the terminal read "mouse off" must not reach the shell as typed text.
  if (g.terminate.load() == 0) poll(nullptr, 0, kInFlightMs);
  tcflush(inFd_, TCIFLUSH);
  giveBackStderr();
  blockAgain();
}

void TerminalSession::enterFullScreen(std::string_view then) {
  if (fullScreen_) return;
  std::string bytes;
  for (std::size_t i = 0; i < kModes.size(); ++i) {
    if (i != kMouseMode || mouse_) bytes += kModes[i].on;
  }
  bytes += keypadOn_;
  bytes += then;
  // Marked first: a fatal signal halfway through switches off a mode or two that was never on, no harm.
  g.fullScreen.store(true);
  fullScreen_ = true;
  write(bytes);
}

void TerminalSession::leaveFullScreen() {
  if (!fullScreen_) return;
  // The bytes made ready for the signal handler, so leaving needs no memory: it may be a heap shortage that ends
  // the program.
  const EmergencyBytes& leaving = g.emergency[static_cast<std::size_t>(g.emergencyIndex.load())];
  // Ended by a signal, the screen is going away: what a slow terminal has not taken yet of it is dropped, so that
  // the way out is not queued behind it. A normal end waits for the terminal instead, however long it takes.
  if (ending_ || g.terminate.load() != 0) tcflush(outFd_, TCOFLUSH);
  write(std::string_view(leaving.bytes.data(), leaving.length));
  fullScreen_ = false;
  g.fullScreen.store(false);
}

SignalRequests TerminalSession::takeSignals() {
  char buffer[64];
  while (signalRead_.fd >= 0 && read(signalRead_.fd, buffer, sizeof buffer) > 0) {
  }
  // Each flag taken and cleared in one step: a signal landing in between is never lost.
  SignalRequests r;
  r.terminate = g.terminate.exchange(0);
  r.suspend = g.suspend.exchange(false) && jobControl();
  r.resumed = g.resumed.exchange(false);
  r.resized = g.resized.exchange(false);
  return r;
}

bool TerminalSession::jobControl() {
  const pid_t group = getpgrp();
  const pid_t session = getsid(0);
  // A session leader's group is orphaned by definition: nobody in the session outside it could continue it.
  if (group == session) return false;
  // POSIX: a group is orphaned unless a member has its parent in another group of the same session.
  const auto parentOutside = [group, session](pid_t parent) {
    const pid_t parentGroup = getpgid(parent);
    return parentGroup >= 0 && parentGroup != group && getsid(parent) == session;
  };
  if (parentOutside(getppid())) return true;
  // Another member may have such a parent: the other programs of a pipeline, a script run without job control.
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    const auto member = parentAndGroup(entry->path() / "stat");
    if (member && member->second == group && parentOutside(member->first)) return true;
  }
  return false;
}

void TerminalSession::suspend() {
  // A request to end that is already in is acted on first: no stop with it pending.
  if (restored_ || !held_ || g.terminate.load() != 0 || !jobControl()) return;
  const bool wasFullScreen = fullScreen_;
  giveBackTerminal();
  // Stop for real, by the default action; execution goes on here when continued.
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop, &ours);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  takeTerminal();
  if (wasFullScreen) enterFullScreen();
  // The SIGCONT that woke us, and a Ctrl-Z typed while the terminal was the shell's, are dealt with.
  g.resumed.store(false);
  g.suspend.store(false);
}

void TerminalSession::resume() {
  if (restored_ || !held_) return;
  termios now{};
  // Settings as we left them: nobody had the terminal, and the modes are as we left them too.
  termios ours = raw_;
  if (pasting_) ours.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  if (tcgetattr(inFd_, &now) == 0 && sameSettings(now, ours)) return;
  // Someone (a shell, after a SIGSTOP) had it meanwhile and may have reset a mode such as bracketed paste.
  takeTerminal();
  if (!fullScreen_) return;
  std::string again;
  for (std::size_t i = 0; i < kModes.size(); ++i) {
    if (i != kMouseMode || mouse_) again += kModes[i].again;
  }
  again += keypadOn_;
  write(again);
}

void TerminalSession::terminate(int signal) {
  ending_ = true;
  giveUpAt_ = SteadyClock::now() + kEndingLimit;
  stopBlocking();
  restore();
  endBy(signal);
}

void TerminalSession::endBy(int signal) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

void TerminalSession::restore() {
  if (restored_ || !held_) return;
  restored_ = true;
  restoring_ = true;
  giveBackTerminal();
  // The set-up undone in reverse: handlers, signal stack, signal pipe.
  for (auto action = previousActions_.rbegin(); action != previousActions_.rend(); ++action)
    sigaction(action->first, &action->second, nullptr);
  previousActions_.clear();
  if (signalStackSet_) {
    sigaltstack(&previousSignalStack_, nullptr);
    signalStackSet_ = false;
  }
  g.pipeWrite.store(-1);
  signalWrite_.close();
  signalRead_.close();
  g.stderrKept = -1;
  stderrPipe_.close();
  stderrKept_.close();
  if (gSession == this) gSession = nullptr;
  restoring_ = false;
  // A request to end that came in on the way out is still carried out, now that the terminal is given back.
  const int pending = g.terminate.exchange(0);
  if (pending != 0 && !ending_) endBy(pending);
}

TerminalSize TerminalSession::size() const {
  winsize ws{};
  if (ioctl(outFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) return {ws.ws_col, ws.ws_row};
  return {};
}

void TerminalSession::write(std::string_view bytes) {
  const int fd = writer_.fd >= 0 ? writer_.fd : outFd_;
  while (!bytes.empty()) {
    // Asked to end: the input loop acts on it, and the way out writes what matters.
    if (g.terminate.load() != 0 && !restoring_) return;
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR) && waitForRoom()) {
      continue;
    } else {
      return;
    }
  }
}

bool TerminalSession::waitForRoom() {
  if (!giveUpAt_ && g.terminate.load() != 0) {
    // Asked to end: the input loop acts on it. On the way out already, the rest gets a moment, no more.
    if (!restoring_) return false;
    giveUpAt_ = SteadyClock::now() + kEndingLimit;
  }
  int timeoutMs = kRoomCheckMs;
  if (giveUpAt_) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*giveUpAt_ - SteadyClock::now()).count();
    if (left <= 0) return false;
    timeoutMs = static_cast<int>(std::min<long long>(timeoutMs, left));
  }
  // The shell's file description blocks until the way out, where a signal handler has made it non-blocking.
  pollfd out{writer_.fd >= 0 ? writer_.fd : outFd_, POLLOUT, 0};
  poll(&out, 1, timeoutMs);
  return true;
}

}  // namespace quindle::platform::terminal
