// The terminal's state while the program runs (raw input, the full-screen modes, the signal handlers), held by one
// object that gives all of it back on every way out: normal end, std::exit, a fatal signal, SIGTERM and friends.
#pragma once

#include <signal.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/terminal/renderer.h"

namespace quindle::platform::terminal {

// What the signal handlers asked for since the last look.
struct SignalRequests {
  int terminate = 0;     // any signal whose default ends the process (SIGTERM, SIGHUP, SIGPIPE, ...): end with it
  bool suspend = false;  // SIGTSTP, where a shell can resume the program (else it is dropped)
  bool resumed = false;  // SIGCONT
  bool resized = false;  // SIGWINCH
};

class TerminalSession {
 public:
  struct Started {
    std::unique_ptr<TerminalSession> session;
    std::string error;  // why there is no session, in one line (settings unreadable, no signal pipe, ...)
  };
  // Takes over the terminal, or says why it cannot, having touched nothing. inFd and outFd should be terminals;
  // only one session holds them at a time.
  static Started start(int inFd, int outFd);

  // Only start() can make the key, so only start() makes a session.
  class Key {
    friend class TerminalSession;
    Key() = default;
  };
  TerminalSession(Key, int inFd, int outFd) : inFd_(inFd), outFd_(outFd) {}
  ~TerminalSession() { restore(); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Alternate screen, hidden cursor, no autowrap, mouse reporting, Alt sent as Esc, bracketed paste; and back to
  // the normal screen (with the give-back bytes and the terminal's own cursor shape). What follows the modes (the
  // first frame) goes out in the same write.
  void enterFullScreen(std::string_view then = {});
  void leaveFullScreen();
  bool fullScreen() const { return fullScreen_; }

  // Written on every way out before the modes go off (leaving the full screen, restore, suspend, the fatal-signal
  // emergency restore): what undoes the renderer's changes to the terminal, such as its palette.
  static constexpr std::size_t kGiveBackCapacity = 2048;
  // Throws std::length_error beyond kGiveBackCapacity bytes.
  void setGiveBack(std::string bytes);
  // The terminal's own keypad mode (terminfo's smkx and rmkx), on with the full screen and off on every way out,
  // as the keys learned from its description are sent in it. Each at most kKeypadCapacity bytes, else none.
  static constexpr std::size_t kKeypadCapacity = 32;
  void setKeypadMode(std::string on, std::string off);
  // Leaves mouse reporting off in the full screen (switched off on the way out all the same).
  void withoutMouse() { mouse_ = false; }

  // Readable when a signal has arrived: the input loop polls it with the terminal.
  int signalFd() const { return signalRead_.fd; }
  // The terminal's output as the caller gave it (queries that wait for an answer write there).
  int outFd() const { return outFd_; }
  SignalRequests takeSignals();
  // SIGTSTP: gives the terminal back, stops, and takes it again once continued. Does nothing where no shell could
  // continue the program (jobControl() false).
  void suspend();
  // SIGCONT after a stop we did not bring about: whatever the stop lost (the raw settings, a mode a shell reset)
  // is taken again; nothing is saved a second time. A SIGCONT that followed no stop changes nothing.
  void resume();
  // Gives the terminal back and ends the program by the signal's default action, so the exit status tells it.
  [[noreturn]] void terminate(int signal);
  // Gives everything back, once; later calls do nothing. Settings first: nothing before them can block.
  void restore();

  // While a bracketed paste comes in the suspend character is off, so that the terminal driver passes the paste on
  // in bulk instead of looking at each byte of it for the character; back on when the paste has ended.
  void setPasting(bool pasting);

  TerminalSize size() const;
  // Writes all of it. Waiting for a terminal that takes no more gives way to a request to end the program (the
  // input loop then acts on it); a terminal that has gone away is not an error here.
  void write(std::string_view bytes);

  // Whether a stopped program could be continued by a shell: its process group is not orphaned (not a session
  // leader's group, as under setsid or a multiplexer's pane command).
  static bool jobControl();

 private:
  using SteadyClock = std::chrono::steady_clock;

  // A file descriptor closed with its owner.
  struct OwnedFd {
    int fd = -1;
    OwnedFd() = default;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd();
    void close();
  };

  // The set-up; an empty string when it is done, else why it could not be, with nothing changed.
  std::string takeOver();
  void giveBackSettings();
  void takeTerminal();
  void giveBackTerminal();
  void installHandlers(const std::vector<int>& ending);
  // While the terminal is held, what libraries write to standard error (where that is this terminal) is kept in
  // a pipe, not written over the screen; the way out writes it after the terminal is given back.
  void divertStderr();
  void publishEmergency();
  bool waitForRoom();
  [[noreturn]] static void endBy(int signal);

  int inFd_;
  int outFd_;
  // The terminal reopened without blocking, so a stalled link never holds a write (nor the fatal-signal handler)
  // for ever; the shell's own file description keeps its flags. Unset where it cannot be reopened.
  OwnedFd writer_;
  OwnedFd signalRead_;
  OwnedFd signalWrite_;
  OwnedFd stderrKept_;
  OwnedFd stderrPipe_;
  termios saved_{};
  termios raw_{};
  bool pasting_ = false;  // raw_ is in effect without ISIG
  std::unique_ptr<std::byte[]> signalStack_;
  std::string giveBack_;
  std::string keypadOn_;
  std::string keypadOff_;
  bool mouse_ = true;
  bool held_ = false;
  bool fullScreen_ = false;
  bool restoring_ = false;
  bool restored_ = false;
  bool ending_ = false;
  // Once set, writes and the drain wait no longer than this.
  std::optional<SteadyClock::time_point> giveUpAt_;
  // The set-up, undone in reverse on the way out.
  std::vector<std::pair<int, struct sigaction>> previousActions_;
  stack_t previousSignalStack_{};
  bool signalStackSet_ = false;
};

}  // namespace quindle::platform::terminal
