// A program in an 80x25 pseudo-terminal for the benchmarks: the bytes it writes with the time each arrived, a real
// terminal emulator (libvterm) that answers its queries and holds the screen, its processor time and its end.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/whole_characters.h"

struct VTerm;

namespace quindle::bench {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How the emulated terminal answers the program's queries (cursor and device reports, palette colours).
enum class Answers {
  xterm,  // as xterm does: cursor reports, device attributes and each palette colour asked for (OSC 4)
  none,   // not at all, as behind a link or multiplexer that passes no answer on
};

struct Launch {
  std::vector<std::string> argv;
  // Set over the bench's environment, from which TERM, COLORTERM, LINES, COLUMNS and QUINDLE_* are removed.
  std::vector<std::pair<std::string, std::string>> environment;
  std::string workingDirectory;  // empty: the bench's own
  std::vector<int> keepFds;      // descriptors the program inherits (control pipes)
  Answers answers = Answers::xterm;
  milliseconds answerDelay{0};  // how long the answers take to come back (a link's round trip)
};

// xterm's own 16 colours (0xRRGGBB by ANSI index), which it reports until a program changes them.
inline constexpr std::array<std::uint32_t, 16> kXtermPalette{0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd,
                                                             0x00cdcd, 0xe5e5e5, 0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00,
                                                             0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff};

// The high-water mark and the present size of a process's resident set, from /proc (0 once it has gone).
struct Memory {
  long peakKb = 0;  // VmHWM
  long nowKb = 0;   // VmRSS
};

// Keys as the emulated terminal sends them, which depends on the modes the program has set (cursor keys are
// CSI A..D, or SS3 A..D in the application mode ncurses programs switch on).
enum class Key { up, down, enter, backspace, escape, pasteStart, pasteEnd };

struct Ended {
  int waitStatus = 0;
  // The high-water mark of its resident memory (VmHWM) as last read before it went, when waitEnd saw it go. Not
  // ru_maxrss: that keeps the resident size of the forked bench from before the exec.
  long peakKb = 0;
};

class PtyProcess {
 public:
  explicit PtyProcess(const Launch& launch, int columns = 80, int rows = 25);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  pid_t pid() const { return pid_; }
  Clock::time_point started() const { return started_; }
  int master() const { return master_; }

  // Writes all of it, reading the program's output meanwhile so neither side can block the other.
  void send(std::string_view bytes);
  // What the terminal sends for the key now.
  std::string keyBytes(Key key);
  // Reads what arrives for the given time.
  void pump(milliseconds duration);
  // Reads until nothing has arrived for `quiet`, or until `timeout`: the time the last byte came, if any did.
  std::optional<Clock::time_point> settle(milliseconds quiet, milliseconds timeout);
  // Reads until the bytes read so far contain `text` after position `from`, or the timeout passes.
  bool waitForOutput(std::string_view text, std::size_t from, milliseconds timeout);
  // A new size, for the program (TIOCSWINSZ, which signals it only when the size changes) and the emulator.
  void resize(int columns, int rows);
  void signal(int number) const;
  Memory memory() const;
  // Whether the terminal turns each line feed the program writes into CR LF (OPOST and ONLCR), as it stands now.
  bool translatesLineFeeds() const;

  // Reads whatever is readable now, waiting at most `wait` for the first byte; whether anything came.
  bool readAvailable(milliseconds wait);

  std::uint64_t bytesRead() const { return output_.size(); }
  const std::string& output() const { return output_; }
  Clock::time_point lastByteAt() const { return lastByteAt_; }
  // A row of the emulated screen (1-based), as UTF-8.
  std::string rowText(int row) const;
  std::string screenText() const;

  // User and system time of all its threads so far, in nanoseconds (the scheduler's own count).
  std::uint64_t cpuNanoseconds() const;
  // Ends it by the signal if it still runs, then reaps it.
  Ended stop(int signal, milliseconds timeout);
  // Waits for its end, reading its output to the last byte; nothing if it still runs after the timeout.
  std::optional<Ended> waitEnd(milliseconds timeout);

 private:
  bool reap(bool block);
  // The emulator's answers whose time has come go to the program; the time the next one is due, if any.
  void deliverAnswers();

  int master_ = -1;
  pid_t pid_ = -1;
  Clock::time_point started_;
  Clock::time_point lastByteAt_;
  std::string output_;
  test_support::WholeCharacters wholeCharacters_;  // libvterm is given whole characters only
  std::unique_ptr<VTerm, void (*)(VTerm*)> vterm_;
  std::optional<Ended> ended_;
  long lastPeakKb_ = 0;
  // While set, what the emulator sends goes here instead of to the program.
  std::string* capture_ = nullptr;
  Answers answers_;
  milliseconds answerDelay_;
  // Answers on their way back, each with the time it arrives.
  std::vector<std::pair<Clock::time_point, std::string>> answersDue_;

  friend void emulatorSends(const char* bytes, std::size_t length, void* user);
  friend int emulatorOsc(const char* command, std::size_t length, void* user);
};

}  // namespace quindle::bench
