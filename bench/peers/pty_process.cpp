/*
 * Runs a program on a pseudo-terminal with libvterm as the terminal at its other end, and tells
 * when output came, what the screen shows and what the run cost. readAvailable is the hub: it
 * drains the master side, stamps lastByteAt_, keeps the raw bytes in output_ and feeds the
 * emulator, whose answers return to the program through emulatorSends. pump, settle,
 * waitForOutput, send and waitEnd all go through it, so delayed answers leave and the screen
 * advances while one of them runs. reap records the program's end once in ended_, which the other
 * methods consult before signalling or waiting.
 */
#include "bench/peers/pty_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

extern char** environ;

namespace quindle::bench {
namespace {

constexpr std::size_t kReadChunk = 65536;
// A UTF-8 character takes at most four bytes, so these 1024 hold a row of 256 cells with one
// character each.
constexpr int kRowTextBytes = 4 * 256;

// These describe the terminal the bench itself was started from; inherited, they could steer the
// program away from the emulator's real size and kind. A launch can still set any of them through
// its own environment.
bool dropped(std::string_view name) {
  return name == "TERM" || name == "COLORTERM" || name == "LINES" || name == "COLUMNS" || name == "TMUX" ||
         name.rfind("QUINDLE_", 0) == 0;
}

int msUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  // Rounds up: 1 µs left gives 1 ms and 1500 µs give 2. Rounded down, the last fraction of a
  // millisecond would become zero waits and a busy loop until the deadline.
  return static_cast<int>((left + 999) / 1000);
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

// The emulator's answers to the program's queries go back to it, at once or after the link's delay; keys are
// taken by keyBytes.
void emulatorSends(const char* bytes, std::size_t length, void* user) {
  auto* self = static_cast<PtyProcess*>(user);
  // Tested before the answer settings, so key bytes are captured at once even where answers are
  // off or delayed.
  if (self->capture_ != nullptr) {
    self->capture_->append(bytes, length);
    return;
  }
  if (self->answers_ == Answers::none) return;
  if (self->answerDelay_.count() > 0) {
    // Each answer waits the same delay, so appending keeps the queue in order of due time;
    // deliverAnswers and readAvailable look at its front and rely on that.
    self->answersDue_.emplace_back(Clock::now() + self->answerDelay_, std::string(bytes, length));
    return;
  }
  writeAll(self->master_, {bytes, length});
}

// libvterm leaves palette queries to its user: they are answered as xterm answers them.
int emulatorOsc(const char* command, std::size_t length, void* user) {
  const std::string_view text(command, length);
  // Returning 0 tells libvterm the sequence was not handled here, 1 that it was.
  if (!text.starts_with("4;")) return 0;
  std::string answer;
  std::string_view rest = text.substr(2);
  // What follows is pairs of index and colour: "4;1;?;7;?" yields two replies, sent as one string.
  // A pair that sets a colour instead of asking, or whose index is out of range, is passed over
  // and the next one read.
  while (!rest.empty()) {
    const std::size_t semicolon = rest.find(';');
    if (semicolon == std::string_view::npos) break;
    const std::string_view index = rest.substr(0, semicolon);
    rest.remove_prefix(semicolon + 1);
    const std::size_t next = rest.find(';');
    const std::string_view colour = rest.substr(0, next);
    rest.remove_prefix(next == std::string_view::npos ? rest.size() : next + 1);
    int n = -1;
    if (std::from_chars(index.data(), index.data() + index.size(), n).ptr != index.data() + index.size()) continue;
    if (colour != "?" || n < 0 || n >= static_cast<int>(kXtermPalette.size())) continue;
    const std::uint32_t rgb = kXtermPalette[static_cast<std::size_t>(n)];
    char reply[64];
    // Each 8-bit channel is written twice to make 16 bits, so 5f becomes 5f5f and ff becomes ffff,
    // full scale.
    std::snprintf(reply, sizeof reply, "\x1b]4;%d;rgb:%02x%02x/%02x%02x/%02x%02x\x1b\\", n, rgb >> 16, rgb >> 16,
                  (rgb >> 8) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, rgb & 0xFF);
    answer += reply;
  }
  // Goes through emulatorSends so that palette answers obey the same answer setting and delay as
  // libvterm's own.
  if (!answer.empty()) emulatorSends(answer.data(), answer.size(), user);
  return 1;
}

PtyProcess::PtyProcess(const Launch& launch, int columns, int rows)
    : vterm_(vterm_new(rows, columns), vterm_free), answers_(launch.answers), answerDelay_(launch.answerDelay) {
  if (launch.argv.empty()) throw std::invalid_argument("no program to start");
  // Everything the child needs, made before fork: nothing may allocate between fork and exec.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    bool drop = dropped(name);
    // Inherited entries that the launch sets itself are left out, so the launch's value is not
    // shadowed by an earlier entry of the same name.
    for (const auto& added : launch.environment) drop = drop || name == added.first;
    if (!drop) env.emplace_back(entry);
  }
  for (const auto& [name, value] : launch.environment) env.push_back(name + "=" + value);
  std::vector<std::string> argvStrings = launch.argv;
  std::vector<char*> argv;
  std::vector<char*> envp;
  // The pointers are taken once both string vectors are complete: a vector that grew afterwards
  // could move its strings and leave them dangling.
  for (auto& s : argvStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);

  vterm_set_utf8(vterm_.get(), 1);
  vterm_screen_reset(vterm_obtain_screen(vterm_.get()), 1);
  // libvterm keeps this pointer for its callbacks, so the object must stay at one address while
  // the emulator lives.
  vterm_output_set_callback(vterm_.get(), emulatorSends, this);
  static const VTermParserCallbacks fallbacks{.text = nullptr,
                                              .control = nullptr,
                                              .escape = nullptr,
                                              .csi = nullptr,
                                              .osc = emulatorOsc,
                                              .dcs = nullptr,
                                              .resize = nullptr};
  vterm_screen_set_unrecognised_fallbacks(vterm_obtain_screen(vterm_.get()), &fallbacks, this);

  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  // Taken before the fork, so times measured from it include starting the process and loading the
  // program.
  started_ = Clock::now();
  lastByteAt_ = started_;
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::system_error(errno, std::generic_category(), "forkpty");
  if (pid_ == 0) {
    // Ignored signals and the blocked mask survive exec; without this reset the program would
    // inherit the bench's.
    for (const int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGCHLD, SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU})
      ::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // 126 and 127 follow the shell's convention for a command that could not be run or was not
    // found.
    if (!launch.workingDirectory.empty() && chdir(launch.workingDirectory.c_str()) != 0) _exit(126);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
}

PtyProcess::~PtyProcess() {
  // stop still reads from the master while it waits, so the descriptor is closed after it.
  if (!ended_ && pid_ > 0) stop(SIGKILL, milliseconds{2000});
  if (master_ >= 0) ::close(master_);
}

void PtyProcess::deliverAnswers() {
  const auto now = Clock::now();
  std::size_t done = 0;
  while (done < answersDue_.size() && answersDue_[done].first <= now) writeAll(master_, answersDue_[done++].second);
  answersDue_.erase(answersDue_.begin(), answersDue_.begin() + static_cast<std::ptrdiff_t>(done));
}

bool PtyProcess::readAvailable(milliseconds wait) {
  deliverAnswers();
  // An answer due meanwhile cuts the wait short, so it goes back on time.
  if (!answersDue_.empty())
    wait = std::min(wait, std::chrono::ceil<milliseconds>(answersDue_.front().first - Clock::now()));
  pollfd p{master_, POLLIN, 0};
  // An answer already overdue makes the wait negative, which poll would take as no time limit at
  // all; hence the floor of zero.
  const int ready = ::poll(&p, 1, static_cast<int>(std::max<long>(0, wait.count())));
  deliverAnswers();
  // False can also mean that the wait was cut short for an answer, so callers check the clock
  // before they take it for silence.
  if (ready <= 0) return false;
  bool any = false;
  char buffer[kReadChunk];
  // The master is non-blocking: the loop ends when read has nothing more to give, or fails because
  // the program's side is closed.
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    lastByteAt_ = Clock::now();
    any = true;
    output_.append(buffer, static_cast<std::size_t>(n));
    const std::string whole = wholeCharacters_.take(std::string_view(buffer, static_cast<std::size_t>(n)));
    // The emulator calls emulatorSends from within this call, so undelayed answers are written
    // before the next read.
    vterm_input_write(vterm_.get(), whole.data(), whole.size());
  }
  return any;
}

void PtyProcess::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return;  // the program has gone
    // Its input is full: read its output until it takes more.
    pollfd p[1] = {{master_, POLLIN | POLLOUT, 0}};
    // Without reading here both sides could block, the program on its full output and this on its
    // full input. The 100 ms bound one round, not the whole send.
    if (::poll(p, 1, 100) > 0 && (p[0].revents & POLLIN)) readAvailable(milliseconds{0});
  }
}

// The bytes for a key depend on modes the program has set, such as application cursor keys, so the
// emulator is asked to encode them. They are returned, not sent.
std::string PtyProcess::keyBytes(Key key) {
  std::string bytes;
  capture_ = &bytes;
  switch (key) {
    case Key::up: vterm_keyboard_key(vterm_.get(), VTERM_KEY_UP, VTERM_MOD_NONE); break;
    case Key::down: vterm_keyboard_key(vterm_.get(), VTERM_KEY_DOWN, VTERM_MOD_NONE); break;
    case Key::enter: vterm_keyboard_key(vterm_.get(), VTERM_KEY_ENTER, VTERM_MOD_NONE); break;
    case Key::backspace: vterm_keyboard_key(vterm_.get(), VTERM_KEY_BACKSPACE, VTERM_MOD_NONE); break;
    case Key::escape: vterm_keyboard_key(vterm_.get(), VTERM_KEY_ESCAPE, VTERM_MOD_NONE); break;
    case Key::pasteStart: vterm_keyboard_start_paste(vterm_.get()); break;
    case Key::pasteEnd: vterm_keyboard_end_paste(vterm_.get()); break;
  }
  // Must be cleared before returning: later answers would otherwise be appended to a string that
  // is gone.
  capture_ = nullptr;
  return bytes;
}

void PtyProcess::pump(milliseconds duration) {
  const auto until = Clock::now() + duration;
  while (Clock::now() < until) readAvailable(milliseconds{msUntil(until)});
}

// Returns when the last byte read during this call came, or nothing if none did. With 50 ms of
// quiet and a last byte at 20 ms, it returns about 70 ms in and reports 20. Running into the
// timeout returns the same kind of value, so the result does not tell the two apart.
std::optional<Clock::time_point> PtyProcess::settle(milliseconds quiet, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::optional<Clock::time_point> last;
  auto quietUntil = Clock::now() + quiet;
  while (Clock::now() < deadline) {
    const auto until = std::min(quietUntil, deadline);
    if (readAvailable(milliseconds{msUntil(until)})) {
      last = lastByteAt_;
      quietUntil = lastByteAt_ + quiet;
    } else if (Clock::now() >= quietUntil) {
      break;
    }
  }
  return last;
}

bool PtyProcess::waitForOutput(std::string_view text, std::size_t from, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (output_.size() > from && output_.find(text, from) != std::string::npos) return true;
    if (Clock::now() >= deadline) return false;
    // Waits in slices of at most 50 ms, so that a program that ends without printing the text is
    // noticed long before the deadline.
    readAvailable(milliseconds{std::min(msUntil(deadline), 50)});
    // After the end, output may still be buffered: the loop goes on until a read brings nothing,
    // then searches a last time.
    if (reap(false) && !readAvailable(milliseconds{0})) return output_.find(text, from) != std::string::npos;
  }
}

std::string PtyProcess::rowText(int row) const {
  VTermScreen* screen = vterm_obtain_screen(vterm_.get());
  int rows = 0;
  int columns = 0;
  vterm_get_size(vterm_.get(), &rows, &columns);
  char buffer[kRowTextBytes];
  // Rows count from 1 here and from 0 in libvterm, whose end row and column are exclusive: row 1
  // becomes rows 0 to 1.
  const VTermRect rect{row - 1, row, 0, columns};
  const std::size_t n = vterm_screen_get_text(screen, buffer, sizeof buffer, rect);
  return std::string(buffer, n);
}

std::string PtyProcess::screenText() const {
  int rows = 0;
  int columns = 0;
  vterm_get_size(vterm_.get(), &rows, &columns);
  std::string all;
  for (int row = 1; row <= rows; ++row) all += rowText(row) + "\n";
  return all;
}

std::uint64_t PtyProcess::cpuNanoseconds() const {
  std::uint64_t total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (dir == nullptr) return 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
    std::uint64_t runNs = 0;
    // The first field of schedstat is time spent on the CPU in nanoseconds. The sum covers the
    // threads listed now; one that ends before its file is read adds nothing.
    if (stat >> runNs) total += runNs;
  }
  ::closedir(dir);
  return total;
}

// The kernel tells the program of a changed size with SIGWINCH; the emulator is then set to match,
// so both lay out the same grid.
void PtyProcess::resize(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ::ioctl(master_, TIOCSWINSZ, &size);
  vterm_set_size(vterm_.get(), rows, columns);
}

void PtyProcess::signal(int number) const {
  // Once reaped, the process number may belong to another process, so nothing is sent.
  if (!ended_) ::kill(pid_, number);
}

Memory PtyProcess::memory() const {
  Memory memory;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    long* field = line.starts_with("VmHWM:") ? &memory.peakKb : line.starts_with("VmRSS:") ? &memory.nowKb : nullptr;
    // strtol skips the padding after the colon and stops at the unit. A field that is absent keeps
    // its default.
    if (field != nullptr) *field = std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
  }
  return memory;
}

bool PtyProcess::translatesLineFeeds() const {
  termios t{};
  // On Linux the master reports the settings the program made on its own side. ONLCR has no effect
  // without OPOST, so both are required.
  return ::tcgetattr(master_, &t) == 0 && (t.c_oflag & OPOST) != 0 && (t.c_oflag & ONLCR) != 0;
}

bool PtyProcess::reap(bool block) {
  if (ended_) return true;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (r != pid_) return false;
  // The status can be collected once, so it is kept for later calls. The peak is the one waitEnd
  // has sampled so far, since it can no longer be read now.
  ended_ = Ended{status, lastPeakKb_};
  return true;
}

std::optional<Ended> PtyProcess::waitEnd(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Read while it still runs (a zombie has no memory left to tell).
    if (const long peak = memory().peakKb; peak > 0) lastPeakKb_ = std::max(lastPeakKb_, peak);
    if (reap(false)) break;
    if (Clock::now() >= deadline) return std::nullopt;
    // Reading keeps the program from blocking on full output before it can exit, and the 1 ms wait
    // paces the loop.
    readAvailable(milliseconds{1});
  }
  while (readAvailable(milliseconds{0})) {
  }
  return ended_;
}

Ended PtyProcess::stop(int signal, milliseconds timeout) {
  if (!reap(false)) ::kill(pid_, signal);
  if (std::optional<Ended> e = waitEnd(timeout)) return *e;
  ::kill(pid_, SIGKILL);
  // SIGKILL cannot be caught, so this blocking wait follows it; it fills ended_, which the return
  // below dereferences.
  reap(true);
  return *ended_;
}

}  // namespace quindle::bench
