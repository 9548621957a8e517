// A pseudo-terminal for tests, and a child started on it as its controlling terminal: the one way the tests put
// the program, or a piece of the platform, on a terminal of their own.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quindle::test_support {

// How a child started on a pseudo-terminal finds its descriptors and limits.
struct ChildSetup {
  bool standardError = true;  // the terminal as descriptor 2 as well, else the test's own
  bool noCoreDumps = false;   // for children that are meant to crash
};

class PseudoTerminal {
 public:
  // Both ends opened, the terminal columns x rows; throws std::system_error where it cannot be had.
  explicit PseudoTerminal(int columns = 80, int rows = 25);
  // Kills a child still running and closes both ends.
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // The terminal's side stays open as long as this does, so that its settings can be read after the child's end.
  int master() const { return master_; }
  int slave() const { return slave_; }
  const std::string& slavePath() const { return slavePath_; }
  const termios& settingsAtOpen() const { return settingsAtOpen_; }
  termios settingsNow() const;

  // Forks a child in a session of its own, the terminal its controlling terminal and its standard input and output,
  // every signal the test runner ignored back to its default and none blocked; it runs inChild, then _exit(0).
  // What this process has buffered is flushed first, so that the child does not write it a second time. inChild
  // must not allocate where the program it starts must find the heap untouched (prepare what exec needs first).
  pid_t start(const std::function<void()>& inChild, ChildSetup setup = {});
  pid_t child() const { return child_; }
  // The child's wait status once it has ended: waiting for it, or only looking.
  std::optional<int> reap(bool wait);
  // One waitpid for the child with these flags (a stop too, under WUNTRACED or ptrace); false where it gave none.
  bool waitChild(int& status, int flags = 0);
  void signalChild(int signal);

  // Appends what the child has written, waiting up to `wait` for the first byte; how many bytes came.
  std::size_t read(std::string& into, std::chrono::milliseconds wait);
  // Writes all of bytes; false where the terminal took fewer.
  bool write(std::string_view bytes);
  // A new size, upon which the kernel sends SIGWINCH to the terminal's foreground job.
  void resize(int columns, int rows);
  // Closes the master end: to the child, the terminal hangs up.
  void hangUp();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  termios settingsAtOpen_{};
  pid_t child_ = -1;
  std::optional<int> status_;
};

// Whether two terminal settings are the same in every field a program may change.
bool sameSettings(const termios& a, const termios& b);

}  // namespace quindle::test_support
