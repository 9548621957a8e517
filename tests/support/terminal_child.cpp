#include "support/terminal_child.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace quindle::test_support {

namespace {

constexpr auto kChildLimit = std::chrono::seconds(30);
constexpr std::string_view kFrameStart = "\x1b[?2026h";
constexpr std::string_view kFrameEnd = "\x1b[?2026l";

bool sameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// How many whole frames the output holds.
std::size_t framesShown(const std::string& output) {
  std::size_t frames = 0;
  for (std::size_t at = output.find(kFrameStart); at != std::string::npos; at = output.find(kFrameStart, at + 1)) {
    if (output.find(kFrameEnd, at) == std::string::npos) break;
    ++frames;
  }
  return frames;
}

void readAll(int fd, std::string& into, int timeoutMs) {
  for (;;) {
    pollfd in{fd, POLLIN, 0};
    if (poll(&in, 1, timeoutMs) <= 0) return;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    into.append(buffer, static_cast<std::size_t>(n));
    timeoutMs = 0;
  }
}

}  // namespace

TerminalChild runInTerminal(const std::function<void(int reportFd)>& body, const std::vector<std::string>& typed,
                            const std::string& probeAnswers) {
  TerminalChild outcome;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return outcome;
  const std::string slavePath = ptsname(master);
  winsize size{25, 80, 0, 0};
  ioctl(master, TIOCSWINSZ, &size);
  const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  termios before{};
  tcgetattr(slave, &before);
  int report[2] = {-1, -1};
  if (pipe(report) != 0) return outcome;

  // What this process still holds in its output buffers (all of it when the output goes to a file) must not be
  // written a second time by the child, into its terminal.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    const int tty = open(slavePath.c_str(), O_RDWR);
    dup2(tty, STDIN_FILENO);
    dup2(tty, STDOUT_FILENO);
    close(report[0]);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Signals as a program started from a terminal finds them, whoever started the tests (a background job of a
    // script has SIGINT and SIGQUIT ignored).
    for (int signal = 1; signal < NSIG; ++signal) {
      struct sigaction action {};
      if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) std::signal(signal, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // An exception must not climb back into the test framework of the parent's copy: it ends the child.
    [&body, &report]() noexcept { body(report[1]); }();
    _exit(0);
  }
  close(report[1]);

  const auto limit = std::chrono::steady_clock::now() + kChildLimit;
  std::size_t sent = 0;
  bool answered = probeAnswers.empty();
  for (;;) {
    readAll(master, outcome.output, answered ? 10 : 1);
    if (!answered && outcome.output.find("\x1b[c") != std::string::npos) {
      answered = true;
      if (write(master, probeAnswers.data(), probeAnswers.size()) != static_cast<ssize_t>(probeAnswers.size())) {
        std::fprintf(stderr, "could not answer the probe\n");
      }
    }
    if (sent < typed.size() && framesShown(outcome.output) > sent) {
      const std::string& bytes = typed[sent++];
      if (write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::fprintf(stderr, "could not type %zu bytes into the child's terminal\n", bytes.size());
      }
    }
    if (waitpid(child, &outcome.status, WNOHANG) == child) break;
    if (std::chrono::steady_clock::now() > limit) {
      kill(child, SIGKILL);
      waitpid(child, &outcome.status, 0);
      break;
    }
  }
  readAll(master, outcome.output, 0);
  readAll(report[0], outcome.report, 0);
  close(report[0]);
  termios after{};
  tcgetattr(slave, &after);
  outcome.termiosRestored = sameTermios(before, after);
  close(slave);
  close(master);
  return outcome;
}

}  // namespace quindle::test_support
