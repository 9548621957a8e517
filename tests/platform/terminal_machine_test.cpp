// The terminal machine in a pseudo-terminal: a child process takes the terminal and leaves by every way out
// there is; the terminal settings must come back unchanged each time.
#include "platform/terminal/terminal_machine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

namespace quindle::platform::terminal {
namespace {

struct Outcome {
  int status = 0;
  std::string output;
  bool termiosRestored = false;
};

bool sameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Runs body in a child whose standard input and output are a new pseudo-terminal; typed is written to the
// terminal once the child has shown its first frame.
Outcome runInTerminal(const std::function<void()>& body, const std::string& typed = {}) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  grantpt(master);
  unlockpt(master);
  const std::string slavePath = ptsname(master);
  winsize size{25, 80, 0, 0};
  ioctl(master, TIOCSWINSZ, &size);
  const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  termios before{};
  tcgetattr(slave, &before);

  // What this process still holds in its output buffers (all of it when the output goes to a file) must not be
  // written a second time by the child, into its terminal.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    const int tty = open(slavePath.c_str(), O_RDWR);
    dup2(tty, STDIN_FILENO);
    dup2(tty, STDOUT_FILENO);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // An exception must not climb back into the test framework of the parent's copy: it ends the child.
    [&body]() noexcept { body(); }();
    _exit(0);
  }

  Outcome outcome;
  bool typedSent = typed.empty();
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 10) > 0 && (fd.revents & POLLIN)) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) outcome.output.append(buffer, static_cast<std::size_t>(n));
    }
    if (!typedSent && outcome.output.find("\x1b[?2026l") != std::string::npos) {
      EXPECT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
      typedSent = true;
    }
    if (waitpid(child, &outcome.status, WNOHANG) == child) break;
  }
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    char buffer[4096];
    if (poll(&fd, 1, 0) <= 0 || read(master, buffer, sizeof buffer) <= 0) break;
  }
  termios after{};
  tcgetattr(slave, &after);
  outcome.termiosRestored = sameTermios(before, after);
  close(slave);
  close(master);
  return outcome;
}

std::unique_ptr<TerminalMachine> openMachine() {
  TerminalMachine::Options options;
  options.escapeTimeoutMs = 20;
  TerminalMachine::Opened opened = TerminalMachine::open(std::move(options));
  if (!opened.machine) _exit(90);
  return std::move(opened.machine);
}

// Draws something and shows it, so the machine is in full-screen mode.
void drawAndShow(TerminalMachine& m) {
  m.machine().display.frame().at(1, 1) = {'Q', 0x1F};
  m.machine().clock.waitMs(1);
}

bool endsByExit(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
bool endsBySignal(int status, int signal) { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }

TEST(TerminalMachineTest, EveryWayOutGivesTheTerminalBack) {
  struct Case {
    const char* name;
    std::function<void()> body;
    std::function<bool(int)> status;
  };
  const std::vector<Case> cases{
      {"normal end", [] { drawAndShow(*openMachine()); }, [](int s) { return endsByExit(s, 0); }},
      {"std::exit",
       [] {
         auto m = openMachine();
         drawAndShow(*m);
         std::exit(3);
       },
       [](int s) { return endsByExit(s, 3); }},
      {"SIGTERM",
       [] {
         auto m = openMachine();
         drawAndShow(*m);
         raise(SIGTERM);
         m->machine().clock.waitMs(1000);
       },
       [](int s) { return endsBySignal(s, SIGTERM); }},
      {"SIGINT from outside",
       [] {
         auto m = openMachine();
         drawAndShow(*m);
         kill(getpid(), SIGINT);
         m->machine().input.readChar();
       },
       [](int s) { return endsBySignal(s, SIGINT); }},
      {"SIGHUP",
       [] {
         auto m = openMachine();
         drawAndShow(*m);
         raise(SIGHUP);
         m->machine().clock.waitMs(1000);
       },
       [](int s) { return endsBySignal(s, SIGHUP); }},
      {"segmentation fault",
       [] {
         auto m = openMachine();
         drawAndShow(*m);
         raise(SIGSEGV);
       },
       [](int s) { return endsBySignal(s, SIGSEGV); }},
      {"uncaught exception",
       [] {
         auto m = openMachine();
         drawAndShow(*m);
         throw std::runtime_error("nobody catches this");
       },
       [](int s) { return endsBySignal(s, SIGABRT); }},
  };
  for (const Case& c : cases) {
    const Outcome outcome = runInTerminal(c.body);
    EXPECT_TRUE(c.status(outcome.status)) << c.name << ": status " << outcome.status;
    EXPECT_TRUE(outcome.termiosRestored) << c.name;
    EXPECT_NE(outcome.output.find("\x1b[?1049h"), std::string::npos) << c.name;
    // The last modes switched off are the mouse's and the alternate screen, after the last frame.
    const std::size_t mouseOff = outcome.output.rfind("\x1b[?1000l");
    const std::size_t normalScreen = outcome.output.rfind("\x1b[?1049l");
    EXPECT_NE(mouseOff, std::string::npos) << c.name;
    EXPECT_NE(normalScreen, std::string::npos) << c.name;
    EXPECT_GT(normalScreen, outcome.output.rfind("\x1b[?2026h")) << c.name;
  }
}

TEST(TerminalMachineTest, FarewellLinesGoToTheNormalScreen) {
  // Held in this process's buffer when its output is a file or a pipe, as under ctest.
  std::printf("The farewell lines go to the normal screen\n");
  const Outcome outcome = runInTerminal([] {
    auto m = openMachine();
    drawAndShow(*m);
    Console& console = m->machine().console;
    console.clear(0x07);
    console.writeLine("Hey \x01", 0x0E);
    console.writeLine("second", 0x07);
    console.writeLine("", 0x07);
    console.showCursor();
  });
  EXPECT_TRUE(endsByExit(outcome.status, 0));
  EXPECT_TRUE(outcome.termiosRestored);
  const std::size_t normalScreen = outcome.output.find("\x1b[?1049l");
  ASSERT_NE(normalScreen, std::string::npos);
  const std::string after = outcome.output.substr(normalScreen);
  // Yellow, then light grey, each on black; control bytes of the text shown as their glyphs.
  EXPECT_NE(after.find("\x1b[0;37;40m\x1b[2J\x1b[H\x1b[0;93;40mHey \u263A\r\n\x1b[0;37;40msecond\r\n"),
            std::string::npos);
  EXPECT_EQ(after.find("\x1b[?1049h"), std::string::npos);
  EXPECT_TRUE(after.ends_with("\x1b[?25h\x1b[?2026l\x1b[0m"));
}

TEST(TerminalMachineTest, KeysAreReadByTheDosRules) {
  // a, then Up (an extended key: 0 and its scan code); Ctrl-C and Ctrl-\ arrive as keys too, not as signals.
  const Outcome outcome = runInTerminal(
      [] {
        auto m = openMachine();
        drawAndShow(*m);
        Input& input = m->machine().input;
        const int a = input.readChar();
        const int zero = input.readChar();
        const bool waitingBetween = input.keyWaiting();
        const int scan = input.readChar();
        const int ctrlC = input.readChar();
        const int ctrlBackslash = input.readChar();
        const bool nothingMore = !input.keyWaiting();
        std::exit(a == 'a' && zero == 0 && waitingBetween && scan == 0x48 && ctrlC == 3 && ctrlBackslash == 0x1C &&
                          nothingMore
                      ? 0
                      : 1);
      },
      "a\x1b[A\x03\x1c");
  EXPECT_TRUE(endsByExit(outcome.status, 0)) << outcome.status;
  EXPECT_TRUE(outcome.termiosRestored);
}

TEST(TerminalMachineTest, OpeningWithoutATerminalFailsCleanly) {
  const Outcome outcome = runInTerminal([] {
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    TerminalMachine::Opened opened = TerminalMachine::open(TerminalMachine::Options{});
    std::exit(!opened.machine && !opened.error.empty() ? 0 : 1);
  });
  EXPECT_TRUE(endsByExit(outcome.status, 0));
  EXPECT_TRUE(outcome.termiosRestored);
  EXPECT_EQ(outcome.output, "");
}

TEST(TerminalMachineTest, TheEscTimeoutIsASetting) {
  struct Case {
    const char* value;
    int expected;
  };
  const int standard = TerminalMachine::Options{}.escapeTimeoutMs;
  for (const Case& c : {Case{"5", 5}, Case{"0", 0}, Case{"250", 250}, Case{"-3", standard}, Case{"12ms", standard},
                        Case{"", standard}}) {
    setenv("QUINDLE_ESC_TIMEOUT_MS", c.value, 1);
    EXPECT_EQ(TerminalMachine::optionsFromEnvironment().escapeTimeoutMs, c.expected) << c.value;
  }
  unsetenv("QUINDLE_ESC_TIMEOUT_MS");
}

}  // namespace
}  // namespace quindle::platform::terminal
