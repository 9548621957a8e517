/*
 * Starts a program on a pseudo-terminal and keeps an emulated screen in step with its output.
 * Bytes come in through readAvailable or trickle, and feed passes them to the raw log, the mode
 * tracker and the emulator. The methods that wait keep reading meanwhile, because a program whose
 * output nobody takes would block. reap stores the exit status once, and kill, waitFor and
 * waitExit go by that stored value. The launch plan, environment and exec helpers do not depend on
 * the harness, so the pipe runner shares them.
 */
#include "tests/e2e/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "platform/cp437.h"

extern char** environ;

namespace quindle::e2e {

namespace {

using Clock = std::chrono::steady_clock;
// The longest single wait for output, so that the loops look at the deadline and at the child's
// end about every 20 ms even when the program is silent.
constexpr milliseconds kPollSlice{20};

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// The encoder fills the array and returns the length. Both arguments are evaluated before the
// string copies anything, so the bytes are in place by then.
std::string utf8(char32_t c) {
  char bytes[4];
  return std::string(bytes, platform::encodeUtf8(c, bytes));
}

bool inheritedVariableToDrop(std::string_view name) {
  return name == "TERM" || name == "COLORTERM" || name == "LINES" || name == "COLUMNS" || name == "TMUX" ||
         name == "STY" || name.rfind("QUINDLE_", 0) == 0;
}

// The child must not inherit what the test runner changed: ignored signals survive exec.
void resetSignals() {
  for (const int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGCHLD, SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU, SIGALRM})
    ::signal(s, SIG_DFL);
  // The mask of blocked signals survives exec too; a signal blocked in the test runner would
  // otherwise stay blocked in the program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// xterm's 256-colour palette past the 16 system colours: libvterm 0.1 has a different cube (steps of 0x33).
Rgb xtermPaletteColour(int index) {
  // Valid for indexes 16 to 255 only; rgbOf sends the lower ones elsewhere.
  static constexpr int kCubeLevels[] = {0, 95, 135, 175, 215, 255};
  // The grey ramp: 232 gives 8 and 255 gives 238 for each component.
  if (index >= 232) {
    const int grey = 8 + 10 * (index - 232);
    return {grey, grey, grey};
  }
  // The cube offset holds three base-6 digits, red first. Index 208 has offset 192, digits 5, 2
  // and 0, and so gives 255, 135, 0.
  const int cube = index - 16;
  return {kCubeLevels[cube / 36], kCubeLevels[(cube / 6) % 6], kCubeLevels[cube % 6]};
}

// The index must be tested first, because the conversion overwrites the colour in place. It is
// passed by value, so the caller's cell keeps its index.
Rgb rgbOf(const VTermScreen* screen, VTermColor colour) {
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx >= 16) return xtermPaletteColour(colour.indexed.idx);
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
}

}  // namespace

// argv and envp point into the plan's own strings, so both string lists must be complete before
// the pointers are taken; growing them later could leave the pointers dangling. A copy of a plan
// would still point into the original's strings. Exec needs the null pointer that ends each list.
ChildPlan::ChildPlan(const LaunchOptions& options) : argvStrings(options.argv) {
  if (argvStrings.empty()) throw std::invalid_argument("no program to start");
  envStrings = childEnvironment(options);
  for (auto& s : argvStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  workingDirectory = options.workingDirectory;
}

[[noreturn]] void execChild(const ChildPlan& plan) {
  resetSignals();
  // Exit code 126 means the working directory could not be entered, 127 that the exec failed.
  // _exit skips the exit handlers and stdio buffers that the fork copied from the test process.
  if (!plan.workingDirectory.empty() && chdir(plan.workingDirectory.c_str()) != 0) _exit(126);
  execvpe(plan.argv[0], plan.argv.data(), plan.envp.data());
  static constexpr char kMessage[] = "pty harness: exec failed\n";
  [[maybe_unused]] const auto written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  _exit(127);
}

std::vector<std::string> childEnvironment(const LaunchOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // For an entry without '=', find returns npos and the whole entry counts as the name.
    const std::string_view name = entry.substr(0, entry.find('='));
    bool drop = inheritedVariableToDrop(name);
    // An inherited variable that the options set again is left out; otherwise the name would
    // appear twice and a lookup could find the old value first.
    for (const auto& added : options.environment) drop = drop || name == added.first;
    if (!drop) env.emplace_back(entry);
  }
  for (const auto& [name, value] : options.environment) env.push_back(name + "=" + value);
  return env;
}

// libvterm hands back the harness given to vterm_screen_set_callbacks as user. The two flags
// change only here, while feed writes to the emulator or the constructor resets it.
struct ScreenCallbacks {
  static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<PtyHarness*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) self->alternateScreen_ = value->boolean != 0;
    return 1;  // 0 would make libvterm ignore the change
  }
  static void discardOutput(const char*, std::size_t, void*) {}
};

std::ostream& operator<<(std::ostream& out, const Rgb& colour) {
  return out << "rgb(" << colour.red << "," << colour.green << "," << colour.blue << ")";
}

bool near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
         std::abs(a.blue - b.blue) <= tolerance;
}

TerminalSettings TerminalSettings::of(const termios& t) {
  TerminalSettings s;
  s.input = t.c_iflag;
  s.output = t.c_oflag;
  s.control = t.c_cflag;
  s.local = t.c_lflag;
  std::copy(std::begin(t.c_cc), std::end(t.c_cc), s.controlChars.begin());
  return s;
}

std::ostream& operator<<(std::ostream& out, const TerminalSettings& s) {
  // Formatting into a separate stream keeps std::hex from sticking to the caller's stream.
  std::ostringstream text;
  text << std::hex << s.input << ":" << s.output << ":" << s.control << ":" << s.local;
  for (const cc_t c : s.controlChars) text << ":" << static_cast<unsigned>(c);  // hex, as stty -g prints
  return out << text.str();
}

// The code and the signal number have a meaning only for their own kind of ending, so the other
// one stays 0.
ExitStatus ExitStatus::of(int waitStatus) {
  ExitStatus s;
  s.exited = WIFEXITED(waitStatus);
  s.code = s.exited ? WEXITSTATUS(waitStatus) : 0;
  s.signal = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
  return s;
}

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
  if (status.exited) return out << "exit code " << status.code;
  return out << "killed by signal " << status.signal << " (" << strsignal(status.signal) << ")";
}

PtyHarness::PtyHarness(const LaunchOptions& options)
    : columns_(options.columns),
      rows_(options.rows),
      terminal_(options.columns, options.rows),
      vterm_(vterm_new(options.rows, options.columns), vterm_free) {
  if (!vterm_) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(vterm_.get(), 1);
  // Answers to the program's queries go nowhere: it must not depend on them.
  vterm_output_set_callback(vterm_.get(), &ScreenCallbacks::discardOutput, nullptr);
  screen_ = vterm_obtain_screen(vterm_.get());
  // libvterm keeps a pointer to this table instead of copying it, so it must outlive the emulator;
  // hence static.
  static const VTermScreenCallbacks callbacks = {nullptr, nullptr, nullptr, &ScreenCallbacks::setTermProp,
                                                 nullptr, nullptr, nullptr, nullptr};
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // Without this libvterm has no second buffer and refuses the switch to the alternate screen.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  const ChildPlan plan(options);
  // send counts on EAGAIN from a full pty, and trickle on a read that returns at once when nothing
  // is there; both need the master non-blocking.
  fcntl(terminal_.master(), F_SETFL, fcntl(terminal_.master(), F_GETFL) | O_NONBLOCK);
  // Taken before the program starts, so that nothing it changes can slip into the "before" side of
  // a comparison.
  settingsBefore_ = TerminalSettings::of(terminal_.settingsAtOpen());
  terminal_.start([&plan] { execChild(plan); });
}

PtyHarness::~PtyHarness() = default;

// The log and the mode tracker get the raw bytes, while the emulator gets what wholeCharacters_
// returns for them.
void PtyHarness::feed(const char* bytes, std::size_t length) {
  output_.append(bytes, length);
  modes_.feed(std::string_view(bytes, length));
  const std::string whole = wholeCharacters_.take(std::string_view(bytes, length));
  vterm_input_write(vterm_.get(), whole.data(), whole.size());
}

// The result tells whether bytes came: settle takes it as a sign of activity, waitFor and waitExit
// use it to drain the rest.
bool PtyHarness::readAvailable(milliseconds wait) {
  std::string arrived;
  if (terminal_.read(arrived, wait) == 0) return false;
  feed(arrived.data(), arrived.size());
  vterm_screen_flush_damage(screen_);
  return true;
}

// A child can be waited for successfully only once, so the status is kept and later calls answer
// from it.
bool PtyHarness::reap(bool wait) {
  if (exitStatus_) return true;
  const std::optional<int> status = terminal_.reap(wait);
  if (!status) return false;
  exitStatus_ = ExitStatus::of(*status);
  return true;
}

bool PtyHarness::running() { return !reap(false); }

void PtyHarness::pump(milliseconds duration) {
  const auto deadline = Clock::now() + duration;
  for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
    readAvailable(std::min(kPollSlice, std::chrono::duration_cast<milliseconds>(deadline - now)));
  }
  readAvailable(milliseconds{0});
}

// The allowance comes from the total time since the start, so rounding does not add up. At 1000
// bytes per second, 250 ms allow 250 bytes; with 200 taken, the next read asks for at most 50.
void PtyHarness::trickle(std::size_t bytesPerSecond, milliseconds duration) {
  const auto start = Clock::now();
  std::size_t taken = 0;
  char buffer[4096];
  for (auto now = start; now < start + duration; now = Clock::now()) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - start).count();
    const auto allowed = static_cast<std::size_t>(elapsed) * bytesPerSecond / 1'000'000;
    const ssize_t n = allowed > taken ? read(terminal_.master(), buffer, std::min(allowed - taken, sizeof buffer)) : 0;
    if (n > 0) {
      feed(buffer, static_cast<std::size_t>(n));
      taken += static_cast<std::size_t>(n);
    } else {
      std::this_thread::sleep_for(milliseconds{2});
    }
  }
  vterm_screen_flush_damage(screen_);
}

// Every arrival restarts the quiet period. The method does not report whether quiet or the timeout
// ended it, so a program that draws without pause simply uses up the timeout.
void PtyHarness::settle(milliseconds quiet, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  auto lastOutput = Clock::now();
  for (auto now = lastOutput; now < deadline && now - lastOutput < quiet; now = Clock::now()) {
    if (readAvailable(kPollSlice)) lastOutput = Clock::now();
  }
}

::testing::AssertionResult PtyHarness::waitFor(const std::function<bool(const PtyHarness&)>& predicate,
                                               milliseconds timeout, std::string_view what) {
  constexpr int kSynchronizedOutput = 2026;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Reading and asking come before the deadline check, so a screen that already fits succeeds
    // even with a timeout of zero.
    readAvailable(milliseconds{0});
    if (!modes_.isOn(kSynchronizedOutput) && predicate(*this)) return ::testing::AssertionSuccess();
    // The end is noticed first and the output read afterwards, since the program may have written
    // between the last read and its exit. The last look ignores synchronized output, because no
    // further bytes can close that frame.
    if (reap(false)) {
      // The program has ended: once its last bytes are read, the screen can no longer change.
      if (!readAvailable(milliseconds{0})) {
        if (predicate(*this)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the program ended (" << *exitStatus_ << ") without showing " << what << "\n"
               << dump();
      }
      continue;
    }
    const auto now = Clock::now();
    if (now >= deadline) {
      return ::testing::AssertionFailure()
             << "timed out after " << timeout.count() << " ms waiting for " << what << "\n"
             << dump();
    }
    readAvailable(std::min(kPollSlice, std::chrono::duration_cast<milliseconds>(deadline - now)));
  }
}

// A write may take only part of the bytes, so the rest is tried again. An interrupted write
// matches no branch and simply repeats.
void PtyHarness::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(terminal_.master(), bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      // The program is not reading; drain its output so that it can get on.
      readAvailable(kPollSlice);
    } else if (n < 0 && errno != EINTR) {
      fail("write to pty");
    }
  }
}

void PtyHarness::resize(int columns, int rows) {
  // Output drawn for the old size is taken in first. The emulator then changes before the pty, so
  // that the program's redraw meets a screen of the new size.
  readAvailable(milliseconds{0});
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(vterm_.get(), rows, columns);
  terminal_.resize(columns, rows);
}

void PtyHarness::kill(int signal) {
  // Once the child has been reaped its process id may belong to another process, so no signal is
  // sent.
  if (!exitStatus_) terminal_.signalChild(signal);
}

std::optional<ExitStatus> PtyHarness::waitExit(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Reading goes on during the wait, as a program blocked on a full pty could never reach its
  // exit. The loop after it collects what was written just before the end.
  while (!reap(false)) {
    const auto now = Clock::now();
    if (now >= deadline) return std::nullopt;
    readAvailable(std::min(kPollSlice, std::chrono::duration_cast<milliseconds>(deadline - now)));
  }
  while (readAvailable(milliseconds{0})) {
  }
  return exitStatus_;
}

TerminalSettings PtyHarness::settingsNow() const { return TerminalSettings::of(terminal_.settingsNow()); }

// Positions are 1-based here and 0-based in libvterm. A cell may hold a base character with
// combining marks: codePoint is the first of them, text has them all.
ScreenCell PtyHarness::cell(int column, int row) const {
  if (column < 1 || column > columns_ || row < 1 || row > rows_) throw std::out_of_range("cell outside the screen");
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
  ScreenCell out;
  out.codePoint = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) out.text += utf8(c.chars[i]);
  if (out.text.empty()) out.text = " ";
  if (VTERM_COLOR_IS_INDEXED(&c.fg)) out.foregroundIndex = c.fg.indexed.idx;
  if (VTERM_COLOR_IS_INDEXED(&c.bg)) out.backgroundIndex = c.bg.indexed.idx;
  out.defaultForeground = VTERM_COLOR_IS_DEFAULT_FG(&c.fg);
  out.defaultBackground = VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
  out.foreground = rgbOf(screen_, c.fg);
  out.background = rgbOf(screen_, c.bg);
  out.bold = c.attrs.bold != 0;
  out.reverse = c.attrs.reverse != 0;
  return out;
}

// length counts columns, not characters, so a wide character fills two but is added once. The text
// is cut at the right edge: 20 columns from column 75 of 80 give six.
std::string PtyHarness::text(int column, int row, int length) const {
  std::string s;
  for (int c = column; c < column + length && c <= columns_; ++c) {
    VTermScreenCell raw{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, c - 1}, &raw);
    if (raw.chars[0] == static_cast<uint32_t>(-1)) continue;  // right half of a wide character
    s += cell(c, row).text;
  }
  return s;
}

std::string PtyHarness::rowText(int row) const { return text(1, row, columns_); }

int PtyHarness::cursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_.get()), &pos);
  return pos.col + 1;
}

int PtyHarness::cursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_.get()), &pos);
  return pos.row + 1;
}

std::string PtyHarness::dump() const {
  std::ostringstream out;
  out << "screen " << columns_ << "x" << rows_ << (alternateScreen_ ? ", alternate screen" : ", normal screen")
      << ", cursor at column " << cursorColumn() << " row " << cursorRow()
      << (cursorVisible_ ? " (visible)" : " (hidden)") << ", " << output_.size() << " bytes read\n";
  for (int row = 1; row <= rows_; ++row) out << std::setw(2) << row << " |" << rowText(row) << "|\n";
  return out.str();
}

std::string quindleBinary() {
  // An empty variable counts as unset. The started program does not inherit it, as
  // childEnvironment drops names beginning with QUINDLE_.
  const char* other = std::getenv("QUINDLE_E2E_BINARY");
  return other != nullptr && *other != '\0' ? other : QUINDLE_BINARY;
}

long cpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may hold blanks: count fields from after its closing bracket.
  std::istringstream fields(all.substr(all.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  // Counting starts at 3 because the process id and the name have been cut off: in "42 (a b) S 1",
  // the first field read is S. Fields 14 and 15 are user and system time.
  for (int i = 3; fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stol(field);
    if (i == 15) break;
  }
  return ticks;
}

}  // namespace quindle::e2e
