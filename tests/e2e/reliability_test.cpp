// Whole runs of the built program under rough treatment: every signal whose default ends a process, on each
// screen and in the middle of a write the terminal does not take; suspend and resume beyond the menu; the terminal
// going away; a storm of resizes; a megabyte pasted into each screen.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/screen_predicates.h"
#include "support/temp_folder.h"
#include "tests/e2e/pty_harness.h"
#include "tests/e2e/terminal_keys.h"

namespace quindle::e2e {
namespace {

using test_support::aboutShown;
using test_support::exitPromptShown;
using test_support::firstMenuShown;
using test_support::kAboutDescription;
using test_support::optionsShown;
using test_support::profileShown;
using test_support::resultsShown;
using test_support::titleShown;

constexpr milliseconds kWait{15000};
constexpr std::size_t kProfileSize = 72;
constexpr std::size_t kMusicAtStart = 71;
constexpr std::size_t kHighNumber = 69;

// Above the bottom bar, whose descriptions name the screens too ("Edit User Profile").
bool shows(const PtyHarness& h, std::string_view text) {
  for (int row = 1; row < h.rows(); ++row)
    if (h.rowText(row).find(text) != std::string::npos) return true;
  return false;
}

constexpr std::string_view kFrameStart = "\x1b[?2026h";
constexpr std::string_view kTerminalsCursorShape = "\x1b[0 q";
constexpr std::string_view kPaletteSet = "\x1b]4;";
constexpr std::string_view kPaletteReset = "\x1b]104";

// The whole screen, a row a line: each cell's characters and colours (a blank's foreground does not show, so a
// renderer may leave it as it likes).
std::vector<std::string> screenImage(const PtyHarness& h) {
  std::vector<std::string> rows;
  for (int row = 1; row <= h.rows(); ++row) {
    std::ostringstream out;
    for (int column = 1; column <= h.columns(); ++column) {
      const ScreenCell c = h.cell(column, row);
      out << c.text << '/';
      if (c.codePoint != U' ') out << c.foreground;
      out << c.background << ' ';
    }
    rows.push_back(out.str());
  }
  return rows;
}

// Names the rows that differ, not the whole screen.
::testing::AssertionResult sameScreen(const std::vector<std::string>& expected, const PtyHarness& h) {
  const std::vector<std::string> now = screenImage(h);
  std::ostringstream differ;
  int count = 0;
  for (std::size_t row = 0; row < std::max(expected.size(), now.size()); ++row) {
    if (row < expected.size() && row < now.size() && expected[row] == now[row]) continue;
    if (count++ < 3) differ << " " << row + 1;
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " rows differ (first:" << differ.str() << ")\n" << h.dump();
}

// Resident memory now and at its highest, in kB, from the kernel's own account.
struct Memory {
  long residentKb = 0;
  long peakKb = 0;
};
Memory memoryOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  Memory m;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) m.residentKb = std::stol(line.substr(6));
    if (line.rfind("VmHWM:", 0) == 0) m.peakKb = std::stol(line.substr(6));
  }
  return m;
}

// The program sits in a system call other than its wait for input (ppoll) for a while: a write, or a wait for
// room to write.
bool heldUpOnOutput(pid_t pid) {
  constexpr int kLooks = 10;
  for (int look = 0; look < kLooks; ++look) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    std::string first;
    if (!(in >> first) || first == "running" || std::stol(first) == SYS_ppoll) return false;
    usleep(10000);
  }
  return true;
}

// Where the program last set a palette colour (OSC 4;n;colour, not the start-up query OSC 4;n;?), if it did.
std::size_t lastPaletteSet(const std::string& out) {
  std::size_t last = std::string::npos;
  for (std::size_t at = out.find(kPaletteSet); at != std::string::npos; at = out.find(kPaletteSet, at + 1)) {
    const std::size_t colourAt = out.find(';', at + kPaletteSet.size());
    if (colourAt != std::string::npos && colourAt + 1 < out.size() && out[colourAt + 1] != '?') last = at;
  }
  return last;
}

class Reliability : public ::testing::Test {
 public:
  void SetUp() override {
    // Signals such as SIGQUIT and SIGSEGV would leave core files behind.
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
  }
  // A profile whose music is off: the title waits silently for its key.
  void storeSilentProfile() const {
    std::string record(kProfileSize, '\0');
    record[kHighNumber] = 48;
    record[kMusicAtStart] = 0;
    std::ofstream(directory_ / "QUINDLE.PRF", std::ios::binary) << record;
  }

  LaunchOptions program(int columns = 80, int rows = 25) const {
    LaunchOptions options;
    options.argv = {quindleBinary(), "--no-sound"};
    options.environment = {{"TERM", "xterm-256color"}, {"QUINDLE_ESC_TIMEOUT_MS", "25"}};
    options.columns = columns;
    options.rows = rows;
    options.workingDirectory = directory_.string();
    return options;
  }

  static ::testing::AssertionResult toTitle(PtyHarness& h) {
    auto shown = h.waitFor(titleShown, kWait, "the title window");
    h.settle();
    return shown;
  }
  static ::testing::AssertionResult toMenu(PtyHarness& h) {
    auto shown = h.waitFor([](const PtyHarness& t) { return titleShown(t) || firstMenuShown(t); }, kWait,
                           "the title window or the menu");
    if (shown && !firstMenuShown(h)) {
      h.send(" ");
      shown = h.waitFor(firstMenuShown, kWait, "the first menu");
    }
    h.settle();
    return shown;
  }
  static ::testing::AssertionResult toAbout(PtyHarness& h) {
    auto shown = toMenu(h);
    if (!shown) return shown;
    h.send(keys::kEnter);
    shown = h.waitFor(aboutShown, kWait, "the About box");
    h.settle();
    return shown;
  }
  // From the menu, a command that opens a window: Alt-O or Alt-Q, then the entry's letter.
  static ::testing::AssertionResult toCommand(PtyHarness& h, const std::string& heading, const std::string& letter,
                                              const std::function<bool(const PtyHarness&)>& shown,
                                              std::string_view what) {
    auto result = toMenu(h);
    if (!result) return result;
    h.send(keys::alt(heading[0]));
    h.settle();
    h.send(letter);
    result = h.waitFor(shown, kWait, what);
    h.settle();
    return result;
  }
  static ::testing::AssertionResult toOptions(PtyHarness& h) {
    return toCommand(h, "o", "b", optionsShown, "the options dialog");
  }
  static ::testing::AssertionResult toProfile(PtyHarness& h) {
    return toCommand(h, "o", "d", profileShown, "the profile dialog");
  }
  static ::testing::AssertionResult toExitPrompt(PtyHarness& h) {
    auto shown = toMenu(h);
    if (!shown) return shown;
    h.send(keys::kAltX);
    shown = h.waitFor(exitPromptShown, kWait, "the exit prompt");
    h.settle();
    return shown;
  }
  // Go with a profile present (the stored one): the results window.
  static ::testing::AssertionResult toResults(PtyHarness& h) {
    return toCommand(h, "q", "g", resultsShown, "the results window");
  }
  // Leaves from the menu: Exit, its prompt, the closing message; the exit code.
  static std::optional<ExitStatus> leaveFromMenu(PtyHarness& h) {
    h.send(keys::kAltX);
    if (!h.waitFor(exitPromptShown, kWait, "the exit prompt")) return std::nullopt;
    h.settle();
    h.send(keys::kEnter);
    for (int i = 0; i < 3 && h.running(); ++i) {
      h.settle();
      if (h.running()) h.send(keys::kEnter);
    }
    return h.waitExit(kWait);
  }
  // From whatever window is open: Esc closes boxes, dialogs and pull-downs, then the way out.
  static std::optional<ExitStatus> leaveFromAnywhere(PtyHarness& h) {
    for (int i = 0; i < 4 && h.running(); ++i) {
      h.send(keys::kEsc);
      h.settle();
    }
    return leaveFromMenu(h);
  }

  static void expectTerminalGivenBack(PtyHarness& h) {
    EXPECT_EQ(h.settingsNow(), h.settingsBefore()) << "terminal settings (stty -g) not restored";
    EXPECT_TRUE(h.modes().modesChanged().empty())
        << "private modes left changed: " << describeModes(h.modes().modesChanged());
    EXPECT_FALSE(h.alternateScreen());
    EXPECT_TRUE(h.cursorVisible());
    const std::string& out = h.output();
    const std::size_t shape = out.rfind(kTerminalsCursorShape);
    EXPECT_TRUE(shape != std::string::npos &&
                (out.rfind(kFrameStart) == std::string::npos || shape > out.rfind(kFrameStart)))
        << "the terminal's cursor shape is not given back after the last frame";
    const std::size_t palette = lastPaletteSet(out);
    if (palette != std::string::npos) {
      const std::size_t reset = out.rfind(kPaletteReset);
      EXPECT_TRUE(reset != std::string::npos && reset > palette) << "the terminal's palette is not given back";
    }
  }

  test_support::TempFolder folder_{"quindle-reliability"};
  std::filesystem::path directory_ = folder_.path();
};

// ---- signals ----

struct SignalCase {
  const char* name;
  int number;
};

// Every signal whose default action ends the process and that a process can catch.
const std::vector<SignalCase>& endingSignals() {
  static const std::vector<SignalCase> all{
      {"SIGHUP", SIGHUP},       {"SIGINT", SIGINT},     {"SIGQUIT", SIGQUIT},     {"SIGILL", SIGILL},
      {"SIGTRAP", SIGTRAP},     {"SIGABRT", SIGABRT},   {"SIGBUS", SIGBUS},       {"SIGFPE", SIGFPE},
      {"SIGUSR1", SIGUSR1},     {"SIGSEGV", SIGSEGV},   {"SIGUSR2", SIGUSR2},     {"SIGPIPE", SIGPIPE},
      {"SIGALRM", SIGALRM},     {"SIGTERM", SIGTERM},   {"SIGSTKFLT", SIGSTKFLT}, {"SIGXCPU", SIGXCPU},
      {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},   {"SIGIO", SIGIO},         {"SIGPWR", SIGPWR},
      {"SIGSYS", SIGSYS},       {"SIGRTMIN", SIGRTMIN}, {"SIGRTMAX", SIGRTMAX},
  };
  return all;
}

// The menu's own run with every signal is in signals_e2e_test.cpp; these are the other screens.
enum class Moment { title, box, dialog, blockedWrite };
struct SignalScenario {
  Moment moment;
  SignalCase signal;
};
void PrintTo(const SignalScenario& s, std::ostream* out) { *out << s.signal.name; }

std::string momentName(Moment m) {
  switch (m) {
    case Moment::title: return "Title";
    case Moment::box: return "Box";
    case Moment::dialog: return "Dialog";
    case Moment::blockedWrite: return "BlockedWrite";
  }
  return "?";
}

class SignalOnEveryScreen : public Reliability, public ::testing::WithParamInterface<SignalScenario> {
 protected:
  void endBySignal();
};
// The same, for the scenarios run under the long label.
class SignalOnEveryScreenLong : public SignalOnEveryScreen {};

// Output the terminal does not read piles up until the program's write has to wait: each resize repaints the
// whole screen. The size is set through the program's own end of the terminal, so that the harness reads nothing.
::testing::AssertionResult blockInWrite(PtyHarness& h) {
  constexpr int kMaxRepaints = 400;
  const std::string terminal = "/proc/" + std::to_string(h.pid()) + "/fd/1";
  const int fd = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return ::testing::AssertionFailure() << "cannot open " << terminal;
  bool blocked = false;
  for (int i = 0; i < kMaxRepaints && !blocked; ++i) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(i % 2 == 0 ? 81 : 80);
    size.ws_row = 25;
    ioctl(fd, TIOCSWINSZ, &size);
    // Longer than the program lets a resize settle before it draws: each one is a repaint.
    usleep(25000);
    blocked = heldUpOnOutput(h.pid());
  }
  // Back to the size the harness's emulator has.
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  ioctl(fd, TIOCSWINSZ, &size);
  close(fd);
  if (!blocked) return ::testing::AssertionFailure() << "the program's writes never had to wait";
  return ::testing::AssertionSuccess();
}

void SignalOnEveryScreen::endBySignal() {
  const SignalScenario& scenario = GetParam();
  PtyHarness h(program());
  switch (scenario.moment) {
    case Moment::title: ASSERT_TRUE(toTitle(h)); break;
    case Moment::box: ASSERT_TRUE(toAbout(h)); break;
    case Moment::dialog: ASSERT_TRUE(toOptions(h)); break;
    case Moment::blockedWrite:
      ASSERT_TRUE(toMenu(h));
      ASSERT_TRUE(blockInWrite(h));
      break;
  }
  h.kill(scenario.signal.number);
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value()) << "still running after " << scenario.signal.name << "\n" << h.dump();
  // Ended by the signal itself, so that the shell's $? is 128 + the signal.
  EXPECT_FALSE(status->exited) << *status;
  EXPECT_EQ(status->signal, scenario.signal.number) << *status;
  expectTerminalGivenBack(h);
}

TEST_P(SignalOnEveryScreen, GivesTheTerminalBackAndEndsWithTheSignal) { endBySignal(); }
TEST_P(SignalOnEveryScreenLong, GivesTheTerminalBackAndEndsWithTheSignal) { endBySignal(); }

std::string scenarioName(const ::testing::TestParamInfo<SignalScenario>& info) {
  return momentName(info.param.moment) + "_" + std::string(info.param.signal.name);
}

// A few in every test run, one signal of each kind on each screen: a request to end, a hang-up, a fault.
const std::vector<SignalScenario>& quickScenarios() {
  static const std::vector<SignalScenario> some{
      {Moment::title, {"SIGTERM", SIGTERM}},
      {Moment::dialog, {"SIGINT", SIGINT}},
      {Moment::box, {"SIGHUP", SIGHUP}},
      {Moment::blockedWrite, {"SIGUSR1", SIGUSR1}},
      {Moment::blockedWrite, {"SIGSEGV", SIGSEGV}},
      {Moment::dialog, {"SIGPIPE", SIGPIPE}},
  };
  return some;
}

// All the others, under the long label.
std::vector<SignalScenario> remainingScenarios() {
  std::vector<SignalScenario> all;
  for (Moment m : {Moment::title, Moment::box, Moment::dialog, Moment::blockedWrite}) {
    for (const SignalCase& s : endingSignals()) {
      const bool quick = std::any_of(quickScenarios().begin(), quickScenarios().end(), [&](const SignalScenario& q) {
        return q.moment == m && q.signal.number == s.number;
      });
      if (!quick) all.push_back({m, s});
    }
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Screens, SignalOnEveryScreen, ::testing::ValuesIn(quickScenarios()), scenarioName);
INSTANTIATE_TEST_SUITE_P(Screens, SignalOnEveryScreenLong, ::testing::ValuesIn(remainingScenarios()), scenarioName);

// ---- suspend and resume beyond the menu ----

class SuspendOnScreen : public Reliability, public ::testing::WithParamInterface<Moment> {};

TEST_P(SuspendOnScreen, CtrlZThenFgRepaintsTheScreen) {
  const std::string script = "set -m; '" + quindleBinary() + "'; printf '\\033[2J\\033[Hshell was here'; fg; exit $?";
  LaunchOptions options = program();
  options.argv = {"/bin/bash", "-c", script};
  PtyHarness h(options);
  switch (GetParam()) {
    case Moment::title: ASSERT_TRUE(toTitle(h)); break;
    case Moment::dialog: ASSERT_TRUE(toOptions(h)); break;
    default: ASSERT_TRUE(toAbout(h)); break;
  }
  const std::vector<std::string> before = screenImage(h);
  h.send("\x1a");
  ASSERT_TRUE(h.waitFor([](const PtyHarness& t) { return t.output().find("shell was here") != std::string::npos; },
                        kWait, "the shell's turn"));
  h.settle(milliseconds{300});
  EXPECT_TRUE(sameScreen(before, h)) << "the screen after fg";
  if (GetParam() == Moment::title) {
    h.send(" ");
    ASSERT_TRUE(h.waitFor(firstMenuShown, kWait, "the menu after the title"));
    h.settle();
  }
  const auto status = leaveFromAnywhere(h);
  ASSERT_TRUE(status.has_value()) << h.dump();
  EXPECT_EQ(status->code, 0) << *status;
  EXPECT_EQ(h.settingsNow(), h.settingsBefore());
}

INSTANTIATE_TEST_SUITE_P(Screens, SuspendOnScreen, ::testing::Values(Moment::title, Moment::box, Moment::dialog),
                         [](const auto& info) { return momentName(info.param); });

// ---- the terminal going away ----

// A program on a pseudo-terminal whose other end this test holds alone, so closing it hangs the terminal up.
class Hangable {
 public:
  Hangable(const LaunchOptions& options, bool ignoreHangUp) : terminal_(options.columns, options.rows) {
    // Made before the fork, so that nothing allocates between it and exec.
    std::vector<std::string> env = childEnvironment(options);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = options.argv.front();
    std::string quiet = "--no-sound";
    char* argv[] = {program.data(), quiet.data(), nullptr};
    terminal_.start([&] {
      // As under nohup: the hang-up signal ignored, so only the terminal's end of file can tell.
      ::signal(SIGHUP, ignoreHangUp ? SIG_IGN : SIG_DFL);
      if (chdir(options.workingDirectory.c_str()) != 0) _exit(126);
      execve(argv[0], argv, envp.data());
      _exit(127);
    });
  }

  pid_t pid() const { return terminal_.child(); }
  // Reads what it writes until its screen holds the text, answering the start-up questions as a terminal would.
  bool waitForText(const std::string& text, milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (terminal_.read(output_, milliseconds{20}) == 0) {
        if (!terminal_.reap(false)) continue;
        return false;
      }
      if (output_.find("\x1b[c") != std::string::npos && !answered_) {
        answered_ = true;
        terminal_.write("\x1b[?62;22c");
      }
      if (output_.find(text) != std::string::npos) return true;
    }
    return false;
  }
  void send(const std::string& bytes) { terminal_.write(bytes); }
  void hangUp() { terminal_.hangUp(); }
  // The end, if it comes within the timeout.
  std::optional<int> waitEnd(milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (const auto status = terminal_.reap(false)) return status;
      usleep(5000);
    }
    return std::nullopt;
  }

 private:
  test_support::PseudoTerminal terminal_;
  bool answered_ = false;
  std::string output_;
};

class HangUp : public Reliability, public ::testing::WithParamInterface<bool> {};

TEST_P(HangUp, EndsPromptlyWithoutSpinning) {
  Hangable h(program(), GetParam());
  ASSERT_GT(h.pid(), 0);
  ASSERT_TRUE(h.waitForText("Quindle 1.2", kWait)) << "the desktop never came";
  h.send(" ");
  ASSERT_TRUE(h.waitForText(kAboutDescription, kWait)) << "the menu never came";
  const long before = cpuTicks(h.pid());
  h.hangUp();
  constexpr milliseconds kPrompt{2000};
  // What it used meanwhile shows whether it spun: a blocked program uses next to nothing.
  usleep(300000);
  const long used = cpuTicks(h.pid()) - before;
  const auto status = h.waitEnd(kPrompt);
  ASSERT_TRUE(status.has_value()) << "still running " << kPrompt.count() << " ms after the terminal went away, " << used
                                  << " ticks of processor time in the first 300 ms";
  EXPECT_LE(used, 10) << "ticks of processor time after the hang-up";
}

INSTANTIATE_TEST_SUITE_P(Ways, HangUp, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "HangUpIgnored" : "HangUpSignal"); });

// ---- resizes ----

TEST_F(Reliability, AStormOfResizesLeavesTheRightScreen) {
  storeSilentProfile();
  PtyHarness h(program());
  ASSERT_TRUE(toMenu(h));
  const std::vector<std::string> before = screenImage(h);
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> columns(20, 200);
  std::uniform_int_distribution<int> rows(5, 60);
  std::uniform_int_distribution<int> pause(0, 3);
  constexpr int kResizes = 300;
  for (int i = 0; i < kResizes; ++i) {
    h.resize(columns(random), rows(random));
    h.pump(milliseconds{pause(random)});
  }
  h.resize(80, 25);
  h.settle(milliseconds{300});
  ASSERT_TRUE(h.running()) << "ended during the resizes\n" << h.dump();
  EXPECT_TRUE(sameScreen(before, h));
  // It still answers keys as before.
  const auto status = leaveFromMenu(h);
  ASSERT_TRUE(status.has_value()) << h.dump();
  EXPECT_EQ(status->code, 0) << *status;
  expectTerminalGivenBack(h);
}

std::size_t framesIn(std::string_view output) {
  std::size_t frames = 0;
  for (std::size_t at = output.find(kFrameStart); at != std::string_view::npos; at = output.find(kFrameStart, at + 1))
    ++frames;
  return frames;
}

TEST_F(Reliability, ResizesCostWhatChanges) {
  storeSilentProfile();
  PtyHarness h(program());
  ASSERT_TRUE(toMenu(h));
  h.settle(milliseconds{200});
  // A SIGWINCH that keeps the size: the screen is as it was.
  std::size_t before = h.output().size();
  h.kill(SIGWINCH);
  h.settle(milliseconds{200});
  EXPECT_EQ(h.output().size(), before) << "bytes sent for a resize to the same size";
  // A storm of resizes, a few milliseconds apart as a window dragged gives them: drawn once, after the last.
  before = h.output().size();
  constexpr int kResizes = 200;
  for (int i = 0; i < kResizes; ++i) {
    h.resize(i % 2 == 0 ? 90 : 100, 30);
    usleep(2000);
  }
  h.settle(milliseconds{300});
  ASSERT_TRUE(h.running()) << h.dump();
  const std::string_view storm = std::string_view(h.output()).substr(before);
  // A stall of the test itself between two resizes may let one more through; never one for each.
  EXPECT_GE(framesIn(storm), 1u);
  EXPECT_LE(framesIn(storm), 2u) << "repaints for " << kResizes << " resizes";
  // And the screen stands centred in the last size: its status line on row 27 or 28, from column 11.
  EXPECT_TRUE(h.text(12, 27, 11) == "Quindle 1.2" || h.text(12, 28, 11) == "Quindle 1.2") << h.dump();
  h.resize(80, 25);
  const auto status = leaveFromMenu(h);
  ASSERT_TRUE(status.has_value()) << h.dump();
  EXPECT_EQ(status->code, 0) << *status;
}

// ---- a whole run ----

// Every screen once, as a user goes through them: the title, all three pull-downs, both dialogs with typing and
// the clock, the save, the results window, the closing message. The sanitizer build runs the same binary
// instrumented, so any fault it finds ends the run with its report and a failing code.
TEST_F(Reliability, AWholeRunThroughEveryScreenEndsCleanly) {
  PtyHarness h(program());
  ASSERT_TRUE(toTitle(h));
  h.send(" ");
  ASSERT_TRUE(h.waitFor(firstMenuShown, kWait, "the first menu"));
  h.settle();
  for (const std::string& move : {keys::kRight, keys::kDown, keys::kDown, keys::kRight, keys::kDown, keys::kDown,
                                  keys::kUp, keys::kUp, keys::kLeft, keys::kLeft, keys::kRight, keys::kRight}) {
    h.send(move);
    h.settle(milliseconds{30});
  }
  const auto step = [&](const std::string& keysToSend, const std::function<bool(const PtyHarness&)>& shown,
                        std::string_view what) {
    h.send(keysToSend);
    auto result = h.waitFor(shown, kWait, what);
    h.settle();
    return result;
  };
  ASSERT_TRUE(step(keys::kEnter, optionsShown, "the options dialog"));
  ASSERT_TRUE(step(
      "12" + keys::kTab + keys::kDown + keys::kDown + keys::alt('t'),
      [](const PtyHarness& t) { return shows(t, " VexlinTime "); }, "the time"));
  ASSERT_TRUE(step(
      keys::kEnter + keys::functionKey(10), [](const PtyHarness& t) { return !shows(t, " Set Options "); },
      "the options dialog closed"));
  ASSERT_TRUE(step(keys::kDown + keys::kEnter, profileShown, "the profile dialog"));
  ASSERT_TRUE(step(
      "Ada Lovelace" + keys::kTab + "121015" + keys::kTab + "5551234567" + keys::functionKey(10),
      [](const PtyHarness& t) { return shows(t, " Burning Question "); }, "the save question"));
  ASSERT_TRUE(step(
      keys::kEnter, [](const PtyHarness& t) { return !shows(t, " User Profile "); }, "the profile dialog closed"));
  EXPECT_TRUE(std::filesystem::exists(directory_ / "QUINDLE.PRF"));
  ASSERT_TRUE(step(keys::kLeft + keys::kEnter, resultsShown, "the results window"));
  ASSERT_TRUE(step(
      keys::kEnter, [](const PtyHarness& t) { return !shows(t, " Your Lottery Numbers "); },
      "the results window closed"));
  const auto status = leaveFromMenu(h);
  ASSERT_TRUE(status.has_value()) << h.dump();
  EXPECT_TRUE(status->exited) << *status;
  EXPECT_EQ(status->code, 0) << *status;
  EXPECT_EQ(h.output().find("Sanitizer"), std::string::npos) << h.output().substr(h.output().find("Sanitizer"));
  EXPECT_EQ(h.output().find("runtime error"), std::string::npos);
  expectTerminalGivenBack(h);
}

// ---- a megabyte pasted ----

struct PasteScreen {
  const char* name;
  std::function<::testing::AssertionResult(PtyHarness&)> reach;
};
void PrintTo(const PasteScreen& p, std::ostream* out) { *out << p.name; }

class Paste : public Reliability, public ::testing::WithParamInterface<PasteScreen> {
 protected:
  void pasteAMegabyte();
};
// The same, for the screens run under the long label: a megabyte through a terminal takes seconds each.
class PasteLong : public Paste {};

// A bracketed paste of a megabyte: letters, digits and blanks, lines of 64.
std::string megabytePaste() {
  constexpr std::size_t kBytes = 1 << 20;
  constexpr std::size_t kLine = 64;
  const std::string alphabet = "the quick brown fox jumps over the lazy dog 0123456789 ";
  std::string text = "\x1b[200~";
  for (std::size_t i = 0; text.size() < kBytes; ++i)
    text.push_back(i % kLine == kLine - 1 ? '\r' : alphabet[i % alphabet.size()]);
  return text + "\x1b[201~";
}

void Paste::pasteAMegabyte() {
  storeSilentProfile();
  PtyHarness h(program());
  ASSERT_TRUE(GetParam().reach(h));
  [[maybe_unused]] const Memory before = memoryOf(h.pid());
  const auto sent = std::chrono::steady_clock::now();
  h.send(megabytePaste());
  h.settle(milliseconds{300}, milliseconds{30000});
  const auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - sent);
  ASSERT_TRUE(h.running()) << "ended by the paste\n" << h.dump();
  EXPECT_LT(took.count(), 20000) << "ms until the paste was taken and the screen still";
  [[maybe_unused]] const Memory after = memoryOf(h.pid());
  // A megabyte held as key events would take many; a bounded buffer takes next to nothing. (The address sanitizer
  // keeps what is freed in quarantine for a while, so its build grows by what passed through, bounded or not.)
#ifndef QUINDLE_SANITIZED
  constexpr long kAllowedGrowthKb = 4096;
  EXPECT_LE(after.peakKb - before.peakKb, kAllowedGrowthKb) << "kB more resident memory at its peak";
#endif
  // And it still answers keys: whatever the paste left open closes, and the way out is as ever.
  const auto status = leaveFromAnywhere(h);
  ASSERT_TRUE(status.has_value()) << h.dump();
  EXPECT_EQ(status->code, 0) << *status;
  expectTerminalGivenBack(h);
}

TEST_P(Paste, AMegabyteNeitherGrowsMemoryNorHangs) { pasteAMegabyte(); }
TEST_P(PasteLong, AMegabyteNeitherGrowsMemoryNorHangs) { pasteAMegabyte(); }

std::string pasteName(const ::testing::TestParamInfo<PasteScreen>& info) { return info.param.name; }

// Where it matters most: the menu, whose keys would act, and a text field, which takes pasted text as typed.
INSTANTIATE_TEST_SUITE_P(Screens, Paste,
                         ::testing::Values(PasteScreen{"Menu", Reliability::toMenu},
                                           PasteScreen{"ProfileDialog", Reliability::toProfile}),
                         pasteName);
INSTANTIATE_TEST_SUITE_P(Screens, PasteLong,
                         ::testing::Values(PasteScreen{"Title", Reliability::toTitle},
                                           PasteScreen{"AboutBox", Reliability::toAbout},
                                           PasteScreen{"OptionsDialog", Reliability::toOptions},
                                           PasteScreen{"ResultsWindow", Reliability::toResults},
                                           PasteScreen{"ExitPrompt", Reliability::toExitPrompt}),
                         pasteName);

}  // namespace
}  // namespace quindle::e2e
