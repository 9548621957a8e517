// The real machine: every device of the program on the terminal it runs in (screen, keyboard and mouse, clock,
// plain console), with a silent speaker unless a sound backend is given.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/devices.h"
#include "platform/terminal/colour_mode.h"
#include "platform/terminal/input_decoder.h"
#include "platform/key_buffer.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal_session.h"

namespace quindle::platform::terminal {

class TerminalMachine final : public Clock, public Input, public Display, public BiosData, public Console {
 public:
  struct Options {
    int escapeTimeoutMs = 35;  // a lone Esc counts as the Esc key after this long
    ColourMode colourMode = ColourMode::ansi16;
    std::unique_ptr<Speaker> speaker;  // none: silent
  };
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
  // Gives the terminal back as it was found.
  ~TerminalMachine() override;
  TerminalMachine(const TerminalMachine&) = delete;
  TerminalMachine& operator=(const TerminalMachine&) = delete;

  platform::Machine& machine() { return machine_; }

  // Clock. Waits count from absolute deadlines; input is read and signals acted on while waiting.
  void waitMs(std::uint16_t ms) override;
  std::uint64_t monotonicMs() override;
  TimeOfDay timeOfDay() override;
  Date today() override;

  // Input.
  bool keyWaiting() override;
  std::uint8_t readChar() override;
  void waitForKey() override;
  InputEvent readEvent() override;
  bool mousePresent() override { return true; }

  // Display.
  Frame& frame() override { return frame_; }
  void present() override;
  DacRegisters readDac() override { return dac_; }
  void writeDac(const DacRegisters& registers) override { dac_ = registers; }

  // BIOS data: no diskette motors here.
  std::uint8_t diskMotorStatus() override { return 0; }
  std::uint32_t tickCount() override;

  // Console: the normal screen, outside the full-screen display.
  void clear(std::uint8_t attribute) override;
  void writeLine(std::string_view text, std::uint8_t attribute) override;
  void showCursor() override;

 private:
  using SteadyClock = std::chrono::steady_clock;

  // Reads the terminal and acts on signals until ready() holds or the deadline passes; blocks in ppoll only.
  void pump(std::optional<SteadyClock::time_point> until, const std::function<bool()>& ready);
  void pollOnce(std::optional<SteadyClock::time_point> until, bool wait);
  void actOnSignals();
  void useConsole();
  std::string consoleColours(std::uint8_t attribute) const;

  int inFd_;
  std::unique_ptr<Speaker> speaker_;
  std::unique_ptr<TerminalSession> session_;
  Renderer renderer_;
  InputDecoder decoder_;
  KeyBuffer keys_;
  Frame frame_;
  DacRegisters dac_;
  SteadyClock::time_point start_;
  std::optional<SteadyClock::time_point> lastDeadline_;
  // The console holds the terminal until the frame or the DAC differ from what they were at its last use.
  bool consoleMode_ = true;
  Frame consoleFrame_;
  DacRegisters consoleDac_;
  platform::Machine machine_;
};

}  // namespace quindle::platform::terminal
