// The built program in a pseudo-terminal against signals and the terminal's own moods: every signal that ends a
// process ends it by that signal with the terminal given back, a stalled link does not keep it alive, a SIGCONT
// out of the blue or a Ctrl-Z where no shell can resume it changes nothing, and a start it cannot make is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/screen_predicates.h"
#include "support/temp_folder.h"
#include "tests/e2e/pty_harness.h"
#include "tests/e2e/terminal_keys.h"

namespace quindle::e2e {
namespace {

using test_support::exitPromptShown;
using test_support::firstMenuShown;
using test_support::profileShown;
using test_support::questionShown;
using test_support::titleShown;

// Generous: the tests share the machine with whole builds.
constexpr milliseconds kWait{15000};
// How long a program asked to end may take when its terminal has stopped reading.
constexpr milliseconds kPromptly{1500};

constexpr std::string_view kFrameStart = "\x1b[?2026h";
constexpr std::string_view kNormalScreen = "\x1b[?1049l";
constexpr std::string_view kTerminalsCursorShape = "\x1b[0 q";
constexpr int kBracketedPaste = 2004;

std::size_t count(std::string_view haystack, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// The program's own terminal, opened through the program, for what a terminal's user or line can do to it.
class TheirTerminal {
 public:
  explicit TheirTerminal(pid_t pid)
      : fd_(open(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~TheirTerminal() {
    if (fd_ >= 0) close(fd_);
  }
  TheirTerminal(const TheirTerminal&) = delete;
  TheirTerminal& operator=(const TheirTerminal&) = delete;
  bool ok() const { return fd_ >= 0; }
  // A stalled link: the terminal takes no more output until resumed (what XOFF does on a serial line).
  bool stopOutput() { return tcflow(fd_, TCOOFF) == 0; }
  bool resumeOutput() { return tcflow(fd_, TCOON) == 0; }
  std::optional<termios> settings() const {
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return std::nullopt;
    return t;
  }
  bool set(const termios& t) { return tcsetattr(fd_, TCSANOW, &t) == 0; }

 private:
  int fd_;
};

// The program has left its wait for input (ppoll) and sits in another call for a while: what it has to say does
// not get through.
bool heldUpOnOutput(pid_t pid) {
  for (int look = 0; look < 10; ++look) {
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    if (!(syscall >> number) || number == SYS_ppoll) return false;
    std::this_thread::sleep_for(milliseconds{10});
  }
  return true;
}

bool waitUntil(const std::function<bool()>& condition, milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds{5});
  }
  return true;
}

class SessionRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Signals such as SIGQUIT and SIGSEGV dump core by default: not into the test machine.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
  }
  // The program, or a shell line that ends by running it (`exec quindle`).
  LaunchOptions program(const std::string& shellLine = {}) const {
    LaunchOptions options;
    options.argv = shellLine.empty() ? std::vector<std::string>{quindleBinary(), "--no-sound"}
                                     : std::vector<std::string>{"/bin/bash", "-c",
                                                                shellLine + " '" + quindleBinary() + "' --no-sound"};
    options.environment = {{"TERM", "xterm-256color"}, {"QUINDLE_ESC_TIMEOUT_MS", "25"}};
    options.workingDirectory = directory_.string();
    return options;
  }

  static ::testing::AssertionResult startToMenu(PtyHarness& h) {
    auto shown = h.waitFor([](const PtyHarness& t) { return firstMenuShown(t) || titleShown(t); }, kWait,
                           "the title window or the first menu");
    if (shown && !firstMenuShown(h)) {
      h.send(" ");
      shown = h.waitFor(firstMenuShown, kWait, "the first menu");
    }
    h.settle();
    return shown;
  }

  static void leaveByAltX(PtyHarness& h) {
    h.send(keys::kAltX);
    ASSERT_TRUE(h.waitFor(exitPromptShown, kWait, "the exit prompt"));
    h.send(keys::kEnter);
    // The environmental message, where there is one, goes at a key.
    for (int i = 0; i < 3 && h.running(); ++i) {
      h.settle();
      if (h.running()) h.send(keys::kEnter);
    }
  }

  // Settings, every private mode, the normal screen and the terminal's own cursor shape after the last frame.
  static void expectGivenBack(const PtyHarness& h) {
    EXPECT_EQ(h.settingsNow(), h.settingsBefore()) << "terminal settings (stty -g) not restored";
    EXPECT_TRUE(h.modes().modesChanged().empty())
        << "private modes left changed: " << describeModes(h.modes().modesChanged());
    EXPECT_FALSE(h.alternateScreen());
    const std::size_t shape = h.output().rfind(kTerminalsCursorShape);
    EXPECT_TRUE(shape != std::string::npos && shape > h.output().rfind(kFrameStart))
        << "the terminal's cursor shape is not given back after the last frame";
  }

  test_support::TempFolder folder_{"quindle-signals"};
  std::filesystem::path directory_ = folder_.path();
};

// ---- every signal whose default ends a process

struct EndingSignal {
  const char* name;
  int number;
};
void PrintTo(const EndingSignal& s, std::ostream* out) { *out << s.name; }

class SignalEnd : public SessionRun, public ::testing::WithParamInterface<EndingSignal> {};

TEST_P(SignalEnd, GivesTheTerminalBackAndEndsByTheSignal) {
  const int signal = GetParam().number;
  PtyHarness h(program());
  ASSERT_TRUE(startToMenu(h));
  EXPECT_TRUE(h.modes().isOn(kBracketedPaste)) << "bracketed paste is off in the full screen";
  h.kill(signal);
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value()) << "the program went on after the signal\n" << h.dump();
  EXPECT_FALSE(status->exited) << *status;
  EXPECT_EQ(status->signal, signal) << *status;
  expectGivenBack(h);
}

const EndingSignal kEndingSignals[] = {
    {"TERM", SIGTERM}, {"HUP", SIGHUP},   {"INT", SIGINT},   {"QUIT", SIGQUIT},     {"PIPE", SIGPIPE},
    {"USR1", SIGUSR1}, {"USR2", SIGUSR2}, {"ALRM", SIGALRM}, {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF},
    {"XCPU", SIGXCPU}, {"SYS", SIGSYS},   {"TRAP", SIGTRAP}, {"PWR", SIGPWR},       {"STKFLT", SIGSTKFLT},
    {"IO", SIGIO},     {"SEGV", SIGSEGV}, {"BUS", SIGBUS},   {"FPE", SIGFPE},       {"ILL", SIGILL},
    {"ABRT", SIGABRT}, {"RTMIN", 0},      {"RTMAX", 0},
};

std::vector<EndingSignal> endingSignals() {
  std::vector<EndingSignal> all(std::begin(kEndingSignals), std::end(kEndingSignals));
  for (EndingSignal& s : all) {
    if (std::string_view(s.name) == "RTMIN") s.number = SIGRTMIN;
    if (std::string_view(s.name) == "RTMAX") s.number = SIGRTMAX;
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalEnd, ::testing::ValuesIn(endingSignals()),
                         [](const auto& info) { return std::string(info.param.name); });

// The real-time signals between the first and the last, one run each: some seconds, hence the label `long`.
using SessionRunLong = SessionRun;
TEST_F(SessionRunLong, EveryRealTimeSignalEndsIt) {
  for (int signal = SIGRTMIN + 1; signal < SIGRTMAX; ++signal) {
    SCOPED_TRACE("SIGRTMIN+" + std::to_string(signal - SIGRTMIN));
    PtyHarness h(program());
    ASSERT_TRUE(startToMenu(h));
    h.kill(signal);
    const auto status = h.waitExit(kWait);
    ASSERT_TRUE(status.has_value()) << h.dump();
    EXPECT_EQ(status->signal, signal) << *status;
    expectGivenBack(h);
  }
}

TEST_F(SessionRun, SignalsIgnoredByWhoStartedItStayIgnored) {
  PtyHarness h(program("trap '' USR1 PIPE ALRM RTMIN; exec"));
  ASSERT_TRUE(startToMenu(h));
  for (const int signal : {SIGUSR1, SIGPIPE, SIGALRM, SIGRTMIN}) h.kill(signal);
  h.settle();
  ASSERT_TRUE(h.running()) << "an ignored signal ended the program\n" << h.dump();
  leaveByAltX(h);
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0) << *status;
  expectGivenBack(h);
}

// ---- a file-size limit

bool fileErrorShown(const PtyHarness& h) { return h.rowText(8).find(" File Error ") != std::string::npos; }

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Under a file-size limit (ulimit -f) a write past it fails: Save says so and keeps the old file, and SIGXFSZ,
// whoever sends it, ends nothing.
TEST_F(SessionRun, ASizeLimitIsAnErrorNotASignal) {
  // A record of the program's: "Anne", highest number 48, music off.
  std::string record(72, '\0');
  record.replace(0, 5,
                 "\x04"
                 "Anne");
  record[69] = 48;
  const std::filesystem::path profile = directory_ / "QUINDLE.PRF";
  std::ofstream(profile, std::ios::binary) << record;

  PtyHarness h(program("ulimit -f 0; exec"));
  ASSERT_TRUE(startToMenu(h));
  h.send(keys::alt('o') + "d");
  ASSERT_TRUE(h.waitFor(profileShown, kWait, "the profile dialog"));
  h.settle();
  h.send(keys::functionKey(10));
  ASSERT_TRUE(h.waitFor(questionShown, kWait, "the save question"));
  h.settle();
  h.send(keys::kEnter);
  ASSERT_TRUE(h.waitFor(fileErrorShown, kWait, "the File Error notice")) << h.dump();
  EXPECT_TRUE(h.running());
  EXPECT_EQ(fileBytes(profile), record) << "the old file was not kept";

  h.kill(SIGXFSZ);
  h.settle();
  ASSERT_TRUE(h.running()) << "SIGXFSZ ended the program\n" << h.dump();
  h.send(keys::kEnter);
  ASSERT_TRUE(
      h.waitFor([](const PtyHarness& t) { return !fileErrorShown(t) && !profileShown(t); }, kWait, "the menu again"));
  h.settle();
  leaveByAltX(h);
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value()) << h.dump();
  EXPECT_EQ(status->code, 0) << *status;
  EXPECT_EQ(fileBytes(profile), record);
  expectGivenBack(h);
}

// ---- a stalled link

struct Stall {
  const char* name;
  int signal;
  bool onTheWayOut;  // stalled while leaving (the farewell), else while drawing a menu
};
void PrintTo(const Stall& s, std::ostream* out) { *out << s.name; }

class StalledLink : public SessionRun, public ::testing::WithParamInterface<Stall> {};

TEST_P(StalledLink, ASignalStillEndsTheProgramPromptly) {
  const Stall& stall = GetParam();
  PtyHarness h(program());
  ASSERT_TRUE(startToMenu(h));
  TheirTerminal terminal(h.pid());
  ASSERT_TRUE(terminal.ok());
  if (stall.onTheWayOut) {
    h.send(keys::kAltX);
    ASSERT_TRUE(h.waitFor(exitPromptShown, kWait, "the exit prompt"));
    h.settle();
  }
  ASSERT_TRUE(terminal.stopOutput());
  h.send(stall.onTheWayOut ? keys::kEnter : keys::kRight);
  ASSERT_TRUE(waitUntil([&] { return heldUpOnOutput(h.pid()); }, kWait)) << "the program never waited on its output";

  h.kill(stall.signal);
  // Not a byte read meanwhile: the link stays stalled.
  const bool gone = waitUntil([&] { return !h.running(); }, kPromptly);
  terminal.resumeOutput();
  EXPECT_TRUE(gone) << "still running " << kPromptly.count() << " ms after the signal, with its output stalled";
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->signal, stall.signal) << *status;
  EXPECT_EQ(h.settingsNow(), h.settingsBefore()) << "terminal settings (stty -g) not restored";
}

INSTANTIATE_TEST_SUITE_P(Ways, StalledLink,
                         ::testing::Values(Stall{"TermInAMenu", SIGTERM, false}, Stall{"HupInAMenu", SIGHUP, false},
                                           Stall{"TermOnTheWayOut", SIGTERM, true},
                                           Stall{"HupOnTheWayOut", SIGHUP, true}, Stall{"SegvInAMenu", SIGSEGV, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the final drain

TEST_F(SessionRun, TheSettingsComeBackBeforeTheFinalDrain) {
  PtyHarness h(program());
  ASSERT_TRUE(startToMenu(h));
  const std::size_t before = h.output().size();
  h.kill(SIGTERM);
  ASSERT_TRUE(
      h.waitFor([&](const PtyHarness& t) { return t.output().find(kNormalScreen, before) != std::string::npos; }, kWait,
                "the normal screen"));
  // The modes go off after the settings are back, so a fatal signal in the drain that follows cannot leave them.
  EXPECT_EQ(h.settingsNow(), h.settingsBefore()) << "the terminal was still raw when its modes went off";
  h.kill(SIGSEGV);
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->signal == SIGTERM || status->signal == SIGSEGV) << *status;
  EXPECT_EQ(h.settingsNow(), h.settingsBefore()) << "terminal settings (stty -g) not restored";
}

// ---- SIGCONT, and stops nobody can end

TEST_F(SessionRun, ASigcontWithoutAStopChangesNothing) {
  PtyHarness h(program());
  ASSERT_TRUE(startToMenu(h));
  h.kill(SIGCONT);
  h.settle();
  ASSERT_TRUE(firstMenuShown(h)) << h.dump();
  leaveByAltX(h);
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0) << *status;
  // Saving metaSendsEscape a second time would save the program's own value over the user's.
  EXPECT_EQ(count(h.output(), "\x1b[?1036s"), 1u);
  EXPECT_EQ(count(h.output(), "\x1b[?1049h"), 1u);
  expectGivenBack(h);
}

TEST_F(SessionRun, AStopItDidNotSeeComingIsResumed) {
  PtyHarness h(program());
  ASSERT_TRUE(startToMenu(h));
  TheirTerminal terminal(h.pid());
  ASSERT_TRUE(terminal.ok());
  h.kill(SIGSTOP);
  // While it is stopped, a shell puts its own settings back and prints on the screen.
  const auto raw = terminal.settings();
  ASSERT_TRUE(raw.has_value());
  termios shells = *raw;
  shells.c_lflag |= ICANON | ECHO;
  ASSERT_TRUE(terminal.set(shells));
  h.kill(SIGCONT);
  h.settle();
  ASSERT_TRUE(firstMenuShown(h)) << h.dump();
  const auto again = terminal.settings();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(TerminalSettings::of(*again), TerminalSettings::of(*raw)) << "the raw settings are not taken again";
  leaveByAltX(h);
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value()) << h.dump();
  EXPECT_EQ(status->code, 0) << *status;
  EXPECT_EQ(count(h.output(), "\x1b[?1036s"), 1u);
  expectGivenBack(h);
}

// Started as a session of its own (setsid, a multiplexer's pane): no shell could bring a stopped program back.
TEST_F(SessionRun, WithoutJobControlCtrlZAndCtrlCDoNothing) {
  PtyHarness h(program());
  ASSERT_TRUE(startToMenu(h));
  TheirTerminal terminal(h.pid());
  ASSERT_TRUE(terminal.ok());
  const auto raw = terminal.settings();
  ASSERT_TRUE(raw.has_value());

  const std::size_t before = h.output().size();
  h.send("\x1a");
  h.settle(milliseconds{300});
  EXPECT_TRUE(h.running());
  EXPECT_EQ(h.output().find(kNormalScreen, before), std::string::npos) << "Ctrl-Z left the full screen";
  EXPECT_TRUE(firstMenuShown(h)) << h.dump();

  // A Ctrl-C typed while the terminal has its user's settings (as in a suspend's moment) is still no end.
  termios users = *raw;
  users.c_lflag |= ISIG;
  users.c_cc[VINTR] = 0x03;
  users.c_cc[VQUIT] = 0x1C;
  ASSERT_TRUE(terminal.set(users));
  h.send("\x03");
  h.send("\x1c");
  h.settle(milliseconds{300});
  ASSERT_TRUE(terminal.set(*raw));
  ASSERT_TRUE(h.running()) << "a Ctrl-C from the terminal ended the program";

  leaveByAltX(h);
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value()) << h.dump();
  EXPECT_EQ(status->code, 0) << *status;
  expectGivenBack(h);
}

// While a bracketed paste comes in, the driver is not asked to look for the suspend character in every byte of it;
// the settings are the raw ones again once the paste has ended, by its end marker or by its pause.
TEST_F(SessionRun, APasteComesInWithoutTheSuspendCharacter) {
  PtyHarness h(program());
  ASSERT_TRUE(startToMenu(h));
  TheirTerminal terminal(h.pid());
  ASSERT_TRUE(terminal.ok());
  const auto raw = terminal.settings();
  ASSERT_TRUE(raw.has_value());
  ASSERT_NE(raw->c_lflag & ISIG, 0u);
  const struct {
    const char* what;
    std::string rest;  // after the paste's first bytes
    milliseconds pause;
  } endings[] = {{"its end marker", "def\x1b[201~", milliseconds{200}}, {"its pause", "", milliseconds{1500}}};
  for (const auto& ending : endings) {
    h.send("\x1b[200~abc");
    h.settle(milliseconds{200});
    const auto pasting = terminal.settings();
    ASSERT_TRUE(pasting.has_value());
    EXPECT_EQ(pasting->c_lflag & ISIG, 0u) << ending.what;
    h.send(ending.rest);
    h.settle(ending.pause);
    const auto after = terminal.settings();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(TerminalSettings::of(*after), TerminalSettings::of(*raw)) << "after " << ending.what;
  }
  ASSERT_TRUE(firstMenuShown(h)) << h.dump();
  leaveByAltX(h);
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value()) << h.dump();
  EXPECT_EQ(status->code, 0) << *status;
  expectGivenBack(h);
}

// Under a job-control shell, a suspend gives back every mode the full screen switched on.
TEST_F(SessionRun, ASuspendGivesBackEveryMode) {
  const std::string script = "set -m; '" + quindleBinary() + "' --no-sound; printf 'shell was here'; fg; exit $?";
  LaunchOptions options = program();
  options.argv = {"/bin/bash", "-c", script};
  PtyHarness h(options);
  ASSERT_TRUE(startToMenu(h));
  ASSERT_TRUE(h.modes().isOn(kBracketedPaste));
  h.send("\x1a");
  ASSERT_TRUE(h.waitFor([](const PtyHarness& t) { return t.output().find("shell was here") != std::string::npos; },
                        kWait, "the shell's turn"));
  // Read up to the shell's words only: by now fg may have brought the program back.
  const std::string untilStopped = h.output().substr(0, h.output().find("shell was here"));
  PrivateModeTracker whileStopped;
  whileStopped.feed(untilStopped);
  EXPECT_TRUE(whileStopped.modesChanged().empty())
      << "modes on while stopped: " << describeModes(whileStopped.modesChanged());
  EXPECT_GT(untilStopped.rfind(kTerminalsCursorShape) + 1, untilStopped.rfind(kFrameStart) + 1)
      << "the cursor shape is not given back on suspend";
  ASSERT_TRUE(h.waitFor(firstMenuShown, kWait, "the menu again after fg"));
  h.settle();
  EXPECT_TRUE(h.modes().isOn(kBracketedPaste)) << "bracketed paste is off after the resume";
  leaveByAltX(h);
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value()) << h.dump();
  EXPECT_EQ(status->code, 0) << *status;
  expectGivenBack(h);
}

// ---- a start it cannot make

TEST_F(SessionRun, RefusesToStartWithoutRoomForItsSignalPipe) {
#ifdef QUINDLE_SANITIZED
  // The undefined-behaviour sanitizer checks memory through a pipe of its own, which this run leaves no room for.
  GTEST_SKIP() << "not under the sanitizers";
#endif
  // Room for the dynamic loader's one file at a time beside the three standard ones, not for a pipe's two ends
  // (with whatever the test runner left open closed first).
  PtyHarness h(
      program("for fd in /proc/$$/fd/*; do fd=${fd##*/}; [ \"$fd\" -gt 2 ] && eval \"exec $fd>&-\" 2>/dev/null; done; "
              "ulimit -n 4; exec"));
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value()) << "the program started without its signal pipe\n" << h.dump();
  EXPECT_TRUE(status->exited) << *status;
  EXPECT_EQ(status->code, 1);
  EXPECT_EQ(h.output().find('\x1b'), std::string::npos) << "it touched the terminal";
  EXPECT_EQ(count(h.output(), "\n"), 1u) << h.output();
  EXPECT_EQ(h.output().rfind("quindle: ", 0), 0u) << h.output();
  EXPECT_EQ(h.settingsNow(), h.settingsBefore());
}

}  // namespace
}  // namespace quindle::e2e
