// The terminal's state while the program runs (raw input, the full-screen modes, the signal handlers), held by one
// object that gives all of it back on every way out: normal end, std::exit, a fatal signal, SIGTERM and friends.
#pragma once

#include <termios.h>

#include <functional>
#include <string_view>
#include <vector>

#include "platform/terminal/renderer.h"

namespace quindle::platform::terminal {

// What the signal handlers asked for since the last look.
struct SignalRequests {
  int terminate = 0;     // SIGTERM, SIGHUP, SIGINT or SIGQUIT: the program ends with it
  bool suspend = false;  // SIGTSTP
  bool resumed = false;  // SIGCONT
  bool resized = false;  // SIGWINCH
};

class TerminalSession {
 public:
  // Takes over the terminal; inFd and outFd must be terminals (the caller checks).
  TerminalSession(int inFd, int outFd);
  ~TerminalSession() { restore(); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Alternate screen, hidden cursor, no autowrap, mouse reporting, Alt sent as Esc; and back to the normal screen.
  void enterFullScreen();
  void leaveFullScreen();
  bool fullScreen() const { return fullScreen_; }

  // Readable when a signal has arrived: the input loop polls it with the terminal.
  int signalFd() const { return signalPipe_[0]; }
  SignalRequests takeSignals();
  // SIGTSTP: gives the terminal back, stops, and takes it again once continued.
  void suspend();
  // SIGCONT after a stop we did not see coming: raw mode and the full-screen modes again.
  void resume();
  // Gives the terminal back and ends the program by the signal's default action, so the exit status tells it.
  [[noreturn]] void terminate(int signal);
  // Gives everything back, once; later calls do nothing.
  void restore();

  TerminalSize size() const;
  // Writes all of it; a terminal that has gone away is not an error here.
  void write(std::string_view bytes);

 private:
  void giveBackTerminal();
  void takeTerminal();
  void installHandlers();

  int inFd_;
  int outFd_;
  int signalPipe_[2] = {-1, -1};
  termios saved_{};
  bool fullScreen_ = false;
  bool restored_ = false;
  // Undone in reverse on the way out.
  std::vector<std::function<void()>> undo_;
};

}  // namespace quindle::platform::terminal
