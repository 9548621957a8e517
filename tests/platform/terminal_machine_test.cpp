// The terminal machine in a pseudo-terminal: a child process takes the terminal and leaves by every way out
// there is; the terminal settings must come back unchanged each time.
#include "platform/terminal/terminal_machine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include "support/terminal_child.h"

namespace quindle::platform::terminal {
namespace {

using test_support::runInTerminal;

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
    const auto outcome = runInTerminal([&c](int) { c.body(); });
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
  const auto outcome = runInTerminal([](int) {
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
  const auto outcome = runInTerminal(
      [](int) {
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
      {"a\x1b[A\x03\x1c"});
  EXPECT_TRUE(endsByExit(outcome.status, 0)) << outcome.status;
  EXPECT_TRUE(outcome.termiosRestored);
}

TEST(TerminalMachineTest, OpeningWithoutATerminalFailsCleanly) {
  const auto outcome = runInTerminal([](int) {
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
