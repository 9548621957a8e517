// The terminal machine in a pseudo-terminal: a child process takes the terminal and leaves by every way out
// there is; the terminal settings must come back unchanged each time.
#include "platform/terminal/terminal_machine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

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

// A way out by a signal drops what the terminal has not taken yet: a terminal that keeps up has taken the frame
// after this long.
void drawAndLetTheTerminalTakeIt(TerminalMachine& m) {
  drawAndShow(m);
  poll(nullptr, 0, 100);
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
         drawAndLetTheTerminalTakeIt(*m);
         raise(SIGTERM);
         m->machine().clock.waitMs(1000);
       },
       [](int s) { return endsBySignal(s, SIGTERM); }},
      {"SIGINT from outside",
       [] {
         auto m = openMachine();
         drawAndLetTheTerminalTakeIt(*m);
         kill(getpid(), SIGINT);
         m->machine().input.readChar();
       },
       [](int s) { return endsBySignal(s, SIGINT); }},
      {"SIGHUP",
       [] {
         auto m = openMachine();
         drawAndLetTheTerminalTakeIt(*m);
         raise(SIGHUP);
         m->machine().clock.waitMs(1000);
       },
       [](int s) { return endsBySignal(s, SIGHUP); }},
      {"segmentation fault",
       [] {
         auto m = openMachine();
         drawAndLetTheTerminalTakeIt(*m);
         raise(SIGSEGV);
       },
       [](int s) { return endsBySignal(s, SIGSEGV); }},
      {"uncaught exception",
       [] {
         auto m = openMachine();
         drawAndLetTheTerminalTakeIt(*m);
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

// What an xterm answers to the start-up questions: REP seen (the cursor three columns on), its 16 colours, and
// the device attributes that end the answers.
std::string xtermAnswers() {
  std::string answers = "\x1b[2;1R\x1b[2;4R";
  for (int i = 0; i < 16; ++i) answers += "\x1b]4;" + std::to_string(i) + ";rgb:e5e5/e5e5/e5e5\x1b\\";
  return answers + "\x1b[?64;1;22c";
}

std::vector<std::string> framesOf(const std::string& output) {
  std::vector<std::string> frames;
  for (std::size_t at = output.find("\x1b[?2026h"); at != std::string::npos; at = output.find("\x1b[?2026h", at + 1)) {
    const std::size_t end = output.find("\x1b[?2026l", at);
    if (end == std::string::npos) break;
    frames.push_back(output.substr(at, end + 8 - at));
  }
  return frames;
}

TEST(TerminalMachineTest, TheFirstFrameIsDrawnWithWhatTheTerminalAnswered) {
  struct Case {
    const char* what;
    bool answersAtOnce;
    bool answersAfterTheFirstFrame;
    std::vector<std::string> frames;  // what each frame holds: "palette" (an OSC 4), "cells", or both
  };
  const std::vector<Case> cases{
      // One frame, already in the program's colours: nothing to repaint when the answers are in.
      {"answered at once", true, false, {"palette cells"}},
      // Drawn plain; the end of the probe window learns nothing and sends nothing.
      {"no answer", false, false, {"cells"}},
      // The palette set as soon as it is known, the cells left as they are (the same indices in 16 colours).
      {"answered late", false, true, {"cells", "palette"}},
  };
  for (const Case& c : cases) {
    const auto outcome = runInTerminal(
        [](int) {
          auto m = openMachine();
          drawAndShow(*m);
          // Looking for keys, as the title window does, past the time answers are waited for.
          for (int i = 0; i < 30; ++i) {
            m->machine().input.keyWaiting();
            m->machine().clock.waitMs(10);
          }
        },
        // The probe's own REP test counts as the first synchronized update.
        c.answersAfterTheFirstFrame ? std::vector<std::string>{"", xtermAnswers()} : std::vector<std::string>{},
        c.answersAtOnce ? xtermAnswers() : std::string());
    EXPECT_TRUE(endsByExit(outcome.status, 0)) << c.what;
    const std::size_t fullScreen = outcome.output.find("\x1b[?1049h");
    ASSERT_NE(fullScreen, std::string::npos) << c.what;
    const std::vector<std::string> frames = framesOf(outcome.output.substr(fullScreen));
    ASSERT_EQ(frames.size(), c.frames.size()) << c.what;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const bool palette = frames[i].find("\x1b]4;") != std::string::npos;
      const bool cells = frames[i].find('Q') != std::string::npos;
      EXPECT_EQ(palette, c.frames[i].find("palette") != std::string::npos) << c.what << ": frame " << i;
      EXPECT_EQ(cells, c.frames[i].find("cells") != std::string::npos) << c.what << ": frame " << i;
    }
  }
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
