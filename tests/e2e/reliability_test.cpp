// Whole runs of the built program under rough treatment: every signal whose default ends a process, on each
// screen and in the middle of a write the terminal does not take; suspend and resume beyond the menu; the terminal
// going away; a storm of resizes.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.h"
#include "tests/e2e/terminal_keys.h"

namespace quindle::e2e {
namespace {

constexpr milliseconds kWait{15000};
// The program's own screen, read where a title, box or menu stands.
constexpr int kTitleColumn = 22;
constexpr int kTitleRow = 7;
const std::string kTitleText = "Greyhollow's Lottery Number Generator";
const std::string kAboutDescription = "Show version and copyright information";
constexpr std::size_t kProfileSize = 72;
constexpr std::size_t kMusicAtStart = 71;
constexpr std::size_t kHighNumber = 69;

std::string binary() {
  const char* other = std::getenv("QUINDLE_E2E_BINARY");
  return other != nullptr && *other != '\0' ? other : QUINDLE_BINARY;
}

bool titleShown(const PtyHarness& h) { return h.text(kTitleColumn, kTitleRow, 37) == kTitleText; }
bool menuShown(const PtyHarness& h) {
  return h.text(18, 25, 38) == kAboutDescription && h.text(2, 3, 10) == " About... ";
}
bool aboutShown(const PtyHarness& h) {
  for (int row = 1; row <= 25; ++row)
    if (h.rowText(row).find(" About Quindle ") != std::string::npos) return true;
  return false;
}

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

// User and system time in clock ticks.
long cpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(all.substr(all.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stol(field);
    if (i == 15) break;
  }
  return ticks;
}

// The system call the process is blocked in (its number, from /proc), or -1 while it runs.
long blockedSyscall(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  if (!(in >> first) || first == "running") return -1;
  return std::stol(first);
}

class Reliability : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quindle-reliability-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    // Signals such as SIGQUIT and SIGSEGV would leave core files behind.
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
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
    options.argv = {binary()};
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
    auto shown = h.waitFor([](const PtyHarness& t) { return titleShown(t) || menuShown(t); }, kWait,
                           "the title window or the menu");
    if (shown && !menuShown(h)) {
      h.send(" ");
      shown = h.waitFor(menuShown, kWait, "the first menu");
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
  // Leaves from the menu: Exit, its prompt, the closing message; the exit code.
  static std::optional<ExitStatus> leaveFromMenu(PtyHarness& h) {
    h.send(keys::kAltX);
    h.settle();
    h.send(keys::kEnter);
    h.settle();
    h.send(keys::kEnter);
    return h.waitExit(kWait);
  }

  static void expectTerminalGivenBack(PtyHarness& h) {
    EXPECT_EQ(h.settingsNow(), h.settingsBefore()) << "terminal settings (stty -g) not restored";
    EXPECT_TRUE(h.modes().modesChanged().empty())
        << "private modes left changed: " << describeModes(h.modes().modesChanged());
    EXPECT_FALSE(h.alternateScreen());
    EXPECT_TRUE(h.cursorVisible());
  }

  std::filesystem::path directory_;
};

// ---- signals ----

struct SignalCase {
  const char* name;
  int number;
};

// Every signal whose default action ends the process and that a process can catch.
const std::vector<SignalCase>& endingSignals() {
  static const std::vector<SignalCase> all{
      {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}, {"SIGQUIT", SIGQUIT}, {"SIGILL", SIGILL},   {"SIGABRT", SIGABRT},
      {"SIGBUS", SIGBUS}, {"SIGFPE", SIGFPE}, {"SIGSEGV", SIGSEGV}, {"SIGTERM", SIGTERM},
  };
  return all;
}

enum class Moment { title, menu, box, blockedWrite };
struct SignalScenario {
  Moment moment;
  SignalCase signal;
};
void PrintTo(const SignalScenario& s, std::ostream* out) { *out << s.signal.name; }

std::string momentName(Moment m) {
  switch (m) {
    case Moment::title: return "Title";
    case Moment::menu: return "Menu";
    case Moment::box: return "Box";
    case Moment::blockedWrite: return "BlockedWrite";
  }
  return "?";
}

class SignalOnEveryScreen : public Reliability, public ::testing::WithParamInterface<SignalScenario> {};

// Output the terminal does not read piles up until the program's write blocks: each resize repaints the whole
// screen. The size is set through the program's own end of the terminal, so that the harness reads nothing.
::testing::AssertionResult blockInWrite(PtyHarness& h) {
  constexpr long kWriteSyscall = 1;  // x86-64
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
    usleep(2000);
    // Still blocked a moment later: not just passing through.
    blocked = blockedSyscall(h.pid()) == kWriteSyscall && (usleep(20000), blockedSyscall(h.pid()) == kWriteSyscall);
  }
  // Back to the size the harness's emulator has.
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  ioctl(fd, TIOCSWINSZ, &size);
  close(fd);
  if (!blocked) return ::testing::AssertionFailure() << "the program's writes never blocked";
  return ::testing::AssertionSuccess();
}

TEST_P(SignalOnEveryScreen, GivesTheTerminalBackAndEndsWithTheSignal) {
  const SignalScenario& scenario = GetParam();
  PtyHarness h(program());
  switch (scenario.moment) {
    case Moment::title: ASSERT_TRUE(toTitle(h)); break;
    case Moment::menu: ASSERT_TRUE(toMenu(h)); break;
    case Moment::box: ASSERT_TRUE(toAbout(h)); break;
    case Moment::blockedWrite:
      ASSERT_TRUE(toMenu(h));
      ASSERT_TRUE(blockInWrite(h));
      break;
  }
  h.kill(scenario.signal.number);
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value()) << "still running after " << scenario.signal.name << "\n" << h.dump();
  // The shell's $? is 128 + the signal either way: ended by the signal itself, or by an exit with that code.
  const bool bySignal = !status->exited && status->signal == scenario.signal.number;
  const bool byCode = status->exited && status->code == 128 + scenario.signal.number;
  EXPECT_TRUE(bySignal || byCode) << *status;
  expectTerminalGivenBack(h);
}

std::string scenarioName(const ::testing::TestParamInfo<SignalScenario>& info) {
  return momentName(info.param.moment) + "_" + std::string(info.param.signal.name);
}

// A few in every test run, one signal of each kind on each screen: a request to end, a hang-up, a fault.
const std::vector<SignalScenario>& quickScenarios() {
  static const std::vector<SignalScenario> some{
      {Moment::title, {"SIGTERM", SIGTERM}},
      {Moment::menu, {"SIGINT", SIGINT}},
      {Moment::box, {"SIGHUP", SIGHUP}},
      {Moment::blockedWrite, {"SIGTERM", SIGTERM}},
      {Moment::blockedWrite, {"SIGSEGV", SIGSEGV}},
      {Moment::title, {"SIGQUIT", SIGQUIT}},
  };
  return some;
}

// All the others, under the long label.
std::vector<SignalScenario> remainingScenarios() {
  std::vector<SignalScenario> all;
  for (Moment m : {Moment::title, Moment::menu, Moment::box, Moment::blockedWrite}) {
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
INSTANTIATE_TEST_SUITE_P(LongScreens, SignalOnEveryScreen, ::testing::ValuesIn(remainingScenarios()), scenarioName);

// ---- suspend and resume beyond the menu ----

class SuspendOnScreen : public Reliability, public ::testing::WithParamInterface<Moment> {};

TEST_P(SuspendOnScreen, CtrlZThenFgRepaintsTheScreen) {
  const std::string script = "set -m; '" + binary() + "'; printf '\\033[2J\\033[Hshell was here'; fg; exit $?";
  LaunchOptions options = program();
  options.argv = {"/bin/bash", "-c", script};
  PtyHarness h(options);
  if (GetParam() == Moment::title) {
    ASSERT_TRUE(toTitle(h));
  } else {
    ASSERT_TRUE(toAbout(h));
  }
  const std::vector<std::string> before = screenImage(h);
  h.send("\x1a");
  ASSERT_TRUE(h.waitFor([](const PtyHarness& t) { return t.output().find("shell was here") != std::string::npos; },
                        kWait, "the shell's turn"));
  h.settle(milliseconds{300});
  EXPECT_TRUE(sameScreen(before, h)) << "the screen after fg";
  if (GetParam() == Moment::title) {
    h.send(" ");
    ASSERT_TRUE(h.waitFor(menuShown, kWait, "the menu after the title"));
  } else {
    h.send(keys::kEnter);
    ASSERT_TRUE(h.waitFor(menuShown, kWait, "the menu after the box"));
  }
  h.settle();
  const auto status = leaveFromMenu(h);
  ASSERT_TRUE(status.has_value()) << h.dump();
  EXPECT_EQ(status->code, 0) << *status;
  EXPECT_EQ(h.settingsNow(), h.settingsBefore());
}

INSTANTIATE_TEST_SUITE_P(Screens, SuspendOnScreen, ::testing::Values(Moment::title, Moment::box),
                         [](const auto& info) { return momentName(info.param); });

// ---- the terminal going away ----

// A program on a pseudo-terminal whose other end this test holds alone, so closing it hangs the terminal up.
class Hangable {
 public:
  Hangable(const LaunchOptions& options, bool ignoreHangUp) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.columns);
    size.ws_row = static_cast<unsigned short>(options.rows);
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
    std::vector<std::string> env = childEnvironment(options);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = options.argv.front();
    pid_ = fork();
    if (pid_ == 0) {
      ::close(master_);
      if (login_tty(slave) != 0) _exit(125);
      // As under nohup: the hang-up signal ignored, so only the terminal's end of file can tell.
      ::signal(SIGHUP, ignoreHangUp ? SIG_IGN : SIG_DFL);
      if (chdir(options.workingDirectory.c_str()) != 0) _exit(126);
      char* argv[] = {program.data(), nullptr};
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
    ::close(slave);
  }
  ~Hangable() {
    if (master_ >= 0) ::close(master_);
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Hangable(const Hangable&) = delete;
  Hangable& operator=(const Hangable&) = delete;

  pid_t pid() const { return pid_; }
  // Reads what it writes until its screen holds the text, answering the start-up questions as a terminal would.
  bool waitForText(const std::string& text, milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buffer[65536];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;
        output_.append(buffer, static_cast<std::size_t>(n));
        if (output_.find("\x1b[c") != std::string::npos && !answered_) {
          answered_ = true;
          const std::string answer = "\x1b[?62;22c";
          [[maybe_unused]] const ssize_t w = write(master_, answer.data(), answer.size());
        }
        if (output_.find(text) != std::string::npos) return true;
      }
    }
    return false;
  }
  void send(const std::string& bytes) { [[maybe_unused]] const ssize_t w = write(master_, bytes.data(), bytes.size()); }
  void hangUp() {
    ::close(master_);
    master_ = -1;
  }
  // The end, if it comes within the timeout.
  std::optional<int> waitEnd(milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return status;
      }
      usleep(5000);
    }
    return std::nullopt;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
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

}  // namespace
}  // namespace quindle::e2e
