// The real machine: the machine core on the terminal it runs in (screen, keyboard and mouse, clock, plain console),
// with a silent speaker unless a sound output is given.
#pragma once

#include <memory>
#include <string>

#include "platform/devices.h"
#include "platform/machine_core.h"
#include "platform/terminal/terminal_backend.h"

namespace quindle::platform::terminal {

class TerminalMachine {
 public:
  using Options = TerminalBackend::Options;
  // Esc timeout from QUINDLE_ESC_TIMEOUT_MS, colour mode from COLORTERM and TERM.
  static Options optionsFromEnvironment();

  struct Opened {
    std::unique_ptr<TerminalMachine> machine;
    std::string error;  // why there is no machine
  };
  // Takes over the terminal on standard input and output. Fails, touching nothing, unless both are a terminal.
  static Opened open(Options options);
  static Opened open() { return open(optionsFromEnvironment()); }

  // Only open() can make the key, so only open() makes a machine.
  class Key {
    friend class TerminalMachine;
    Key() = default;
  };
  TerminalMachine(Key, std::unique_ptr<TerminalSession> session, int inFd, Options options);
  TerminalMachine(const TerminalMachine&) = delete;
  TerminalMachine& operator=(const TerminalMachine&) = delete;
  // The terminal is given back as it was found when the machine goes.

  platform::Machine& machine() { return core_.machine(); }

 private:
  TerminalBackend backend_;
  MachineCore core_;
};

}  // namespace quindle::platform::terminal
