// Runs a program in a pseudo-terminal and reads what it draws through libvterm, a real terminal emulator, so
// end-to-end tests can look at cells, colours, the cursor and the terminal state the program leaves behind.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/pseudo_terminal.h"
#include "tests/e2e/private_modes.h"
#include "tests/support/whole_characters.h"

struct VTerm;
struct VTermScreen;

namespace quindle::e2e {

using std::chrono::milliseconds;

struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& colour);
// Each component within tolerance of the other's.
bool near(const Rgb& a, const Rgb& b, int tolerance);

// One cell as the emulator holds it. Palette colours 16-255 come out as xterm shows them; the 16 system
// colours as libvterm's own palette has them (terminals differ there: compare their indexes instead).
struct ScreenCell {
  char32_t codePoint = U' ';  // an empty cell reads as a blank
  std::string text;           // the cell's characters in UTF-8
  Rgb foreground;
  Rgb background;
  std::optional<int> foregroundIndex;  // where the program chose a palette colour (SGR 30-37, 38;5;n ...)
  std::optional<int> backgroundIndex;
  bool defaultForeground = false;  // no colour was ever chosen for it
  bool defaultBackground = false;
  bool bold = false;
  bool reverse = false;
};

// The terminal settings that matter when comparing before and after; printed as `stty -g` prints them.
struct TerminalSettings {
  tcflag_t input = 0;
  tcflag_t output = 0;
  tcflag_t control = 0;
  tcflag_t local = 0;
  std::array<cc_t, NCCS> controlChars{};
  static TerminalSettings of(const termios& t);
  friend bool operator==(const TerminalSettings&, const TerminalSettings&) = default;
};
std::ostream& operator<<(std::ostream& out, const TerminalSettings& settings);

struct ExitStatus {
  bool exited = false;  // ended by exit(); else killed by a signal
  int code = 0;
  int signal = 0;
  static ExitStatus of(int waitStatus);
};
std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

struct LaunchOptions {
  std::vector<std::string> argv;
  // Set in the child over the test's environment, from which TERM, COLORTERM, LINES, COLUMNS, TMUX, STY and every
  // QUINDLE_ variable are removed first, so a test never inherits the terminal it runs in.
  std::vector<std::pair<std::string, std::string>> environment;
  int columns = 80;
  int rows = 25;
  std::string workingDirectory;  // empty: the test's own
};

// The child's environment: the test's own less the variables named above, plus the additions.
std::vector<std::string> childEnvironment(const LaunchOptions& options);

// Everything a child needs to start the program, made before fork so that nothing allocates between fork and exec.
struct ChildPlan {
  explicit ChildPlan(const LaunchOptions& options);  // throws std::invalid_argument without a program
  std::vector<std::string> argvStrings;
  std::vector<std::string> envStrings;
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string workingDirectory;
};
// In the child: signals as a program started from a shell finds them, the working directory, and the program.
[[noreturn]] void execChild(const ChildPlan& plan);

class PtyHarness {
 public:
  explicit PtyHarness(const LaunchOptions& options);
  ~PtyHarness();
  PtyHarness(const PtyHarness&) = delete;
  PtyHarness& operator=(const PtyHarness&) = delete;

  // Screen, 1-based like the program's positions.
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  ScreenCell cell(int column, int row) const;
  std::string text(int column, int row, int length) const;
  std::string rowText(int row) const;
  // Every row, numbered, with the cursor and screen state: the message of a failed wait.
  std::string dump() const;
  int cursorColumn() const;
  int cursorRow() const;
  bool cursorVisible() const { return cursorVisible_; }
  bool alternateScreen() const { return alternateScreen_; }

  // Reads output until the predicate holds on the screen, the timeout passes or the program has ended and
  // written everything; only the first gives success. Inside synchronized output (mode 2026) a frame is not
  // finished, so the predicate is only asked outside it, as such a terminal would show the screen.
  ::testing::AssertionResult waitFor(const std::function<bool(const PtyHarness&)>& predicate, milliseconds timeout,
                                     std::string_view what = "the expected screen");
  // Reads whatever arrives during the given time.
  void pump(milliseconds duration);
  // Reads no faster than bytesPerSecond during the given time, as a slow link would take the output.
  void trickle(std::size_t bytesPerSecond, milliseconds duration);
  // Reads until nothing has arrived for `quiet` (or the timeout passes): the program is waiting.
  void settle(milliseconds quiet = milliseconds{100}, milliseconds timeout = milliseconds{5000});

  void send(std::string_view bytes);
  // New size for the pty (TIOCSWINSZ, upon which the kernel sends SIGWINCH to the program) and the emulator.
  void resize(int columns, int rows);
  void kill(int signal);
  // The program started in the pseudo-terminal (a shell, where a test starts one).
  pid_t pid() const { return terminal_.child(); }

  // The program's end, read to its last byte; nullopt when it still runs after the timeout.
  std::optional<ExitStatus> waitExit(milliseconds timeout);
  bool running();

  TerminalSettings settingsBefore() const { return settingsBefore_; }
  TerminalSettings settingsNow() const;
  const PrivateModeTracker& modes() const { return modes_; }
  const std::string& output() const { return output_; }

 private:
  bool readAvailable(milliseconds wait);
  bool reap(bool wait);
  void feed(const char* bytes, std::size_t length);

  friend struct ScreenCallbacks;

  int columns_;
  int rows_;
  test_support::PseudoTerminal terminal_;
  std::optional<ExitStatus> exitStatus_;
  TerminalSettings settingsBefore_;
  std::unique_ptr<VTerm, void (*)(VTerm*)> vterm_;
  VTermScreen* screen_ = nullptr;
  bool cursorVisible_ = true;
  bool alternateScreen_ = false;
  PrivateModeTracker modes_;
  std::string output_;
  test_support::WholeCharacters wholeCharacters_;
};

// The program the scenarios run: this build's quindle, or another build named by QUINDLE_E2E_BINARY.
std::string quindleBinary();
// User and system time a process has used so far, in clock ticks.
long cpuTicks(pid_t pid);

}  // namespace quindle::e2e
