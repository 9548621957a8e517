#include "platform/terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

namespace quindle::platform::terminal {

namespace {

// Switched on in this order and off in the reverse one.
struct Mode {
  std::string_view on;
  std::string_view off;
};
constexpr std::array<Mode, 5> kModes{{
    {"\x1b[?1049h", "\x1b[?1049l"},  // alternate screen; leaving it brings back the shell's screen and cursor
    {"\x1b[?25l", "\x1b[?25h"},
    {"\x1b[?7l", "\x1b[?7h"},                   // autowrap off: writing the bottom-right cell would scroll the screen
    {"\x1b[?1036s\x1b[?1036h", "\x1b[?1036r"},  // xterm's metaSendsEscape (Alt as Esc + key), saved and restored
    {"\x1b[?1000h\x1b[?1002h\x1b[?1006h", "\x1b[?1006l\x1b[?1002l\x1b[?1000l"},  // clicks, drags, SGR reports
}};
constexpr std::string_view kEndFrameAndColours = "\x1b[?2026l\x1b[0m";

// All of the above undone in one fixed string, for the fatal-signal handler, which may not build strings.
constexpr char kEmergencyFullScreen[] =
    "\x1b[?2026l\x1b[0m\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?1036r\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr char kEmergencyConsole[] = "\x1b[?2026l\x1b[0m\x1b[?25h";

constexpr std::array<int, 4> kEndingSignals{SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array<int, 3> kJobSignals{SIGTSTP, SIGCONT, SIGWINCH};
constexpr std::array<int, 5> kFatalSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// What the signal handlers can reach: the only global state of the program.
struct SignalState {
  std::atomic<bool> held{false};  // a session holds the terminal
  std::atomic<bool> fullScreen{false};
  std::atomic<bool> emergencyDone{false};
  int inFd = -1;
  int outFd = -1;
  int pipeWrite = -1;
  termios saved{};
  volatile std::sig_atomic_t terminate = 0;
  volatile std::sig_atomic_t suspend = 0;
  volatile std::sig_atomic_t resumed = 0;
  volatile std::sig_atomic_t resized = 0;
};
SignalState g;
TerminalSession* gSession = nullptr;

void onRequest(int signal) {
  const int savedErrno = errno;
  if (signal == SIGTSTP) {
    g.suspend = 1;
  } else if (signal == SIGCONT) {
    g.resumed = 1;
  } else if (signal == SIGWINCH) {
    g.resized = 1;
  } else {
    g.terminate = signal;
  }
  const char byte = 0;
  if (g.pipeWrite >= 0 && ::write(g.pipeWrite, &byte, 1) < 0) {
    // The pipe is full: the loop wakes up anyway.
  }
  errno = savedErrno;
}

void onFatal(int signal) {
  if (g.held.load() && !g.emergencyDone.exchange(true)) {
    const bool full = g.fullScreen.load();
    const char* bytes = full ? kEmergencyFullScreen : kEmergencyConsole;
    const std::size_t length = full ? sizeof kEmergencyFullScreen - 1 : sizeof kEmergencyConsole - 1;
    if (::write(g.outFd, bytes, length) < 0) {
      // Nothing more can be done from here.
    }
    tcsetattr(g.inFd, TCSANOW, &g.saved);
  }
  // SA_RESETHAND has put the default action back and SA_NODEFER lets it act at once.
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

void installHandler(int signal, void (*handler)(int), int flags, std::vector<std::function<void()>>& undo) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  struct sigaction old {};
  sigaction(signal, &action, &old);
  undo.push_back([signal, old] { sigaction(signal, &old, nullptr); });
}

}  // namespace

TerminalSession::TerminalSession(int inFd, int outFd) : inFd_(inFd), outFd_(outFd) {
  if (pipe2(signalPipe_, O_CLOEXEC | O_NONBLOCK) == 0) {
    undo_.push_back([this] {
      g.pipeWrite = -1;
      close(signalPipe_[0]);
      close(signalPipe_[1]);
    });
  }
  tcgetattr(inFd_, &saved_);
  g.inFd = inFd_;
  g.outFd = outFd_;
  g.saved = saved_;
  g.pipeWrite = signalPipe_[1];
  g.terminate = 0;
  g.suspend = 0;
  g.resumed = 0;
  g.resized = 0;
  g.emergencyDone = false;
  gSession = this;
  // std::exit runs no destructors of main's objects, but it runs this.
  static const bool registered = std::atexit(restoreAtExit) == 0;
  (void)registered;
  installHandlers();
  takeTerminal();
  g.held = true;
  undo_.push_back([this] { giveBackTerminal(); });
}

void TerminalSession::installHandlers() {
  for (int signal : kEndingSignals) {
    struct sigaction old {};
    sigaction(signal, nullptr, &old);
    // A signal ignored by whoever started us (nohup, a background job) stays ignored.
    if (old.sa_handler != SIG_IGN) installHandler(signal, onRequest, SA_RESTART, undo_);
  }
  for (int signal : kJobSignals) installHandler(signal, onRequest, SA_RESTART, undo_);
  for (int signal : kFatalSignals) installHandler(signal, onFatal, SA_RESETHAND | SA_NODEFER, undo_);
}

void TerminalSession::takeTerminal() {
  const termios raw = rawMode(saved_);
  tcsetattr(inFd_, TCSANOW, &raw);
}

void TerminalSession::giveBackTerminal() {
  // Output first: what is still queued would otherwise be cut off or arrive after the mode change.
  tcdrain(outFd_);
  // Mouse reports already on their way must not reach the shell as typed text.
  for (int i = 0; i < 20; ++i) {
    pollfd in{inFd_, POLLIN, 0};
    if (poll(&in, 1, 15) <= 0 || !(in.revents & POLLIN)) break;
    char buffer[256];
    if (read(inFd_, buffer, sizeof buffer) <= 0) break;
  }
  tcflush(inFd_, TCIFLUSH);
  tcsetattr(inFd_, TCSANOW, &saved_);
}

void TerminalSession::enterFullScreen() {
  if (fullScreen_) return;
  std::string bytes;
  for (const Mode& mode : kModes) bytes += mode.on;
  write(bytes);
  fullScreen_ = true;
  g.fullScreen = true;
}

void TerminalSession::leaveFullScreen() {
  if (!fullScreen_) return;
  std::string bytes(kEndFrameAndColours);
  for (auto mode = kModes.rbegin(); mode != kModes.rend(); ++mode) bytes += mode->off;
  write(bytes);
  fullScreen_ = false;
  g.fullScreen = false;
}

SignalRequests TerminalSession::takeSignals() {
  char buffer[64];
  while (signalPipe_[0] >= 0 && read(signalPipe_[0], buffer, sizeof buffer) > 0) {
  }
  SignalRequests r;
  r.terminate = g.terminate;
  r.suspend = g.suspend != 0;
  r.resumed = g.resumed != 0;
  r.resized = g.resized != 0;
  g.terminate = 0;
  g.suspend = 0;
  g.resumed = 0;
  g.resized = 0;
  return r;
}

void TerminalSession::suspend() {
  const bool wasFullScreen = fullScreen_;
  write(kEndFrameAndColours);
  leaveFullScreen();
  giveBackTerminal();
  g.held = false;
  // Stop for real, with the default action; execution goes on here when continued.
  std::signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  struct sigaction action {};
  action.sa_handler = onRequest;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
  takeTerminal();
  g.held = true;
  if (wasFullScreen) enterFullScreen();
  g.resumed = 0;
}

void TerminalSession::resume() {
  takeTerminal();
  if (fullScreen_) {
    fullScreen_ = false;
    enterFullScreen();
  }
}

void TerminalSession::terminate(int signal) {
  restore();
  std::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

void TerminalSession::restore() {
  if (restored_) return;
  restored_ = true;
  write(kEndFrameAndColours);
  leaveFullScreen();
  g.held = false;
  while (!undo_.empty()) {
    undo_.back()();
    undo_.pop_back();
  }
  if (gSession == this) gSession = nullptr;
}

TerminalSize TerminalSession::size() const {
  winsize ws{};
  if (ioctl(outFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) return {ws.ws_col, ws.ws_row};
  return {};
}

void TerminalSession::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(outFd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out{outFd_, POLLOUT, 0};
      poll(&out, 1, 100);
    } else {
      return;
    }
  }
}

}  // namespace quindle::platform::terminal
