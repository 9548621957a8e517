/*
 * Opens a pseudo-terminal pair and runs a forked child on the slave end, while the test reads,
 * types and resizes at the master end. The calls that signal or wait for the child do nothing
 * until start has forked one. waitChild alone records how the child ended, and once status_ is set
 * no signal or wait goes to that pid again, since the system may have given it to another process.
 */
#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace quindle::test_support {

namespace {

// Reads errno, so it must be called straight after the call that failed, with nothing between that
// could change it.
[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

winsize sizeOf(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  return size;
}

// Signals as a program started from a terminal finds them, whoever started the tests (a background job of a
// script has SIGINT and SIGQUIT ignored, and an ignored signal stays ignored across exec).
void defaultSignals() {
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action {};
    // With a null new action sigaction only queries, and it fails for numbers that cannot be used,
    // which are skipped. Caught signals are left alone here, as exec resets those itself.
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) std::signal(signal, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  // The blocked mask is kept across exec just as ignored signals are, so it is emptied too.
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

bool sameSettings(const termios& a, const termios& b) {
  // Compared field by field, because a memcmp of the whole structure would also compare padding
  // bytes.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

PseudoTerminal::PseudoTerminal(int columns, int rows) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) fail("posix_openpt");
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) fail("unlockpt");
  slavePath_ = ptsname(master_);
  const winsize size = sizeOf(columns, rows);
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
  // O_NOCTTY keeps the terminal from becoming the test process's own controlling terminal, and
  // O_CLOEXEC keeps this descriptor out of programs that are started.
  slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) fail("open the terminal");
  if (tcgetattr(slave_, &settingsAtOpen_) != 0) fail("tcgetattr");
}

PseudoTerminal::~PseudoTerminal() {
  // The kill has to come first, since reap(true) blocks until the child has ended.
  if (child_ > 0 && !status_) {
    ::kill(child_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

termios PseudoTerminal::settingsNow() const {
  termios now{};
  if (tcgetattr(slave_, &now) != 0) fail("tcgetattr");
  return now;
}

pid_t PseudoTerminal::start(const std::function<void()>& inChild, ChildSetup setup) {
  std::fflush(nullptr);
  child_ = fork();
  if (child_ < 0) fail("fork");
  if (child_ > 0) return child_;
  // The first terminal a session leader opens becomes its controlling terminal.
  setsid();
  // Opened without O_NOCTTY, unlike in the constructor, and after setsid, so that this open gives
  // the child its controlling terminal.
  const int tty = ::open(slavePath_.c_str(), O_RDWR);
  if (tty < 0) _exit(125);
  dup2(tty, STDIN_FILENO);
  dup2(tty, STDOUT_FILENO);
  if (setup.standardError) dup2(tty, STDERR_FILENO);
  // If the runner had a standard descriptor closed, tty may itself be 0, 1 or 2, and closing it
  // would undo the set-up above.
  if (tty > STDERR_FILENO) ::close(tty);
  ::close(master_);
  ::close(slave_);
  if (setup.noCoreDumps) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
  }
  defaultSignals();
  // An exception must not climb back into the test framework of the parent's copy: it ends the child.
  [&inChild]() noexcept { inChild(); }();
  // Skips the exit handlers and stdio flush inherited from the test process; output inChild leaves
  // in a stdio buffer is lost.
  _exit(0);
}

std::optional<int> PseudoTerminal::reap(bool wait) {
  int status = 0;
  // waitChild also returns true for a traced child's stop, which leaves status_ empty, so the loop
  // goes on until the end is recorded or there is nothing to report.
  while (!status_ && child_ > 0 && waitChild(status, wait ? 0 : WNOHANG)) {
  }
  return status_;
}

bool PseudoTerminal::waitChild(int& status, int flags) {
  if (status_ || child_ <= 0) return false;
  pid_t r;
  while ((r = waitpid(child_, &status, flags)) < 0 && errno == EINTR) {
  }
  if (r != child_) return false;
  if (WIFEXITED(status) || WIFSIGNALED(status)) status_ = status;
  return true;
}

void PseudoTerminal::signalChild(int signal) {
  if (child_ > 0 && !status_ && ::kill(child_, signal) != 0) fail("kill");
}

std::size_t PseudoTerminal::read(std::string& into, std::chrono::milliseconds wait) {
  std::size_t taken = 0;
  // Only the first poll may wait; the later ones have a timeout of 0 and just drain what is
  // already there.
  for (int timeout = static_cast<int>(wait.count());; timeout = 0) {
    pollfd in{master_, POLLIN, 0};
    const int ready = poll(&in, 1, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (in.revents & POLLIN) == 0) return taken;
    char buffer[16384];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return taken;  // EAGAIN, or EIO once the child's side is closed
    into.append(buffer, static_cast<std::size_t>(n));
    taken += static_cast<std::size_t>(n);
  }
}

bool PseudoTerminal::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void PseudoTerminal::resize(int columns, int rows) {
  const winsize size = sizeOf(columns, rows);
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
}

void PseudoTerminal::hangUp() {
  if (master_ >= 0) ::close(master_);
  // Keeps the destructor from closing the same number again, which by then may belong to another
  // file.
  master_ = -1;
}

}  // namespace quindle::test_support
