// A machine for tests: virtual time that waits advance at once, scripted keys and mouse events,
// and logs of what the display, the DAC, the speaker and the console were told.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/devices.h"
#include "platform/key_buffer.h"

namespace quindle::platform::virtual_machine {

// Thrown when the program blocks for input and nothing more is scripted: the test ends there instead of hanging.
class InputExhausted : public std::runtime_error {
 public:
  InputExhausted() : std::runtime_error("the program waits for input and the script has nothing more") {}
};

class VirtualDisplay final : public Display {
 public:
  struct Shown {
    std::uint64_t atMs;
    Frame frame;
  };
  struct DacWrite {
    std::uint64_t atMs;
    DacRegisters registers;
  };

  explicit VirtualDisplay(const std::uint64_t& now) : now_(now), dac_(vgaDefaultDac()) {}
  Frame& frame() override { return frame_; }
  void present() override;
  DacRegisters readDac() override { return dac_; }
  void writeDac(const DacRegisters& registers) override;

  const std::vector<Shown>& shown() const { return shown_; }
  const std::vector<DacWrite>& dacWrites() const { return dacWrites_; }
  const DacRegisters& dac() const { return dac_; }

 private:
  const std::uint64_t& now_;
  Frame frame_;
  DacRegisters dac_;
  std::vector<Shown> shown_;
  std::vector<DacWrite> dacWrites_;
};

class VirtualClock final : public Clock {
 public:
  VirtualClock(std::uint64_t& now, Display& display) : now_(now), display_(display) {}
  void waitMs(std::uint16_t ms) override;
  std::uint64_t monotonicMs() override { return now_; }
  TimeOfDay timeOfDay() override;
  Date today() override { return today_; }

  // The time of day at virtual time 0; it advances with the virtual time.
  void setTimeOfDay(TimeOfDay t) { startOfDay_ = t; }
  void setToday(Date d) { today_ = d; }
  std::uint64_t waitedMs() const { return waitedMs_; }
  std::size_t waits() const { return waits_; }

 private:
  std::uint64_t& now_;
  Display& display_;
  TimeOfDay startOfDay_{10, 0, 0, 0};
  Date today_{2026, 12, 22};
  std::uint64_t waitedMs_ = 0;
  std::size_t waits_ = 0;
};

class VirtualInput final : public Input {
 public:
  VirtualInput(std::uint64_t& now, Display& display) : now_(now), display_(display) {}

  // A key the user presses in reply to the screen: it arrives when the program next blocks for input
  // with nothing waiting, one scripted event at a time.
  void pressKey(KeyEvent key);
  // A key that arrives at virtual time atMs, whatever the program is doing (typed ahead).
  void pressKeyAt(KeyEvent key, std::uint64_t atMs);
  void mouse(MouseEvent event);
  void mouseAt(MouseEvent event, std::uint64_t atMs);
  void setMousePresent(bool present) { mousePresent_ = present; }

  // Scripted events not yet delivered, keys waiting in the buffer included.
  std::size_t pending() const { return replies_.size() + timed_.size() + buffer_.waiting(); }

  bool keyWaiting() override;
  std::uint8_t readChar() override;
  void waitForKey() override;
  InputEvent readEvent() override;
  bool mousePresent() override { return mousePresent_; }

 private:
  struct Scripted {
    InputEvent event;
    std::uint64_t atMs;
  };
  void arrive();  // moves timed events that are due into the buffer
  void block();   // nothing waits: deliver the next reply or advance time to the next timed event

  std::uint64_t& now_;
  Display& display_;
  std::deque<InputEvent> replies_;
  std::deque<Scripted> timed_;  // kept in time order
  KeyBuffer buffer_;
  bool mousePresent_ = true;
};

class VirtualSpeaker final : public Speaker {
 public:
  struct Change {
    std::uint64_t atMs;
    std::uint16_t hertz;  // 0 = off
    friend bool operator==(const Change&, const Change&) = default;
  };
  explicit VirtualSpeaker(const std::uint64_t& now) : now_(now) {}
  void tone(std::uint16_t hertz) override { changes_.push_back({now_, hertz}); }
  void off() override { changes_.push_back({now_, 0}); }
  const std::vector<Change>& changes() const { return changes_; }

 private:
  const std::uint64_t& now_;
  std::vector<Change> changes_;
};

class VirtualBios final : public BiosData {
 public:
  explicit VirtualBios(const std::uint64_t& now) : now_(now) {}
  std::uint8_t diskMotorStatus() override;
  std::uint32_t tickCount() override;
  // The motor status byte until virtual time untilMs, 0 afterwards.
  void setMotors(std::uint8_t status, std::uint64_t untilMs) {
    motorStatus_ = status;
    motorsUntilMs_ = untilMs;
  }
  void setStartTicks(std::uint32_t ticks) { startTicks_ = ticks; }

 private:
  const std::uint64_t& now_;
  std::uint8_t motorStatus_ = 0;
  std::uint64_t motorsUntilMs_ = 0;
  std::uint32_t startTicks_ = 0;
};

// A plain 80x25 console: what the program printed outside its full-screen display.
class VirtualConsole final : public Console {
 public:
  void clear(std::uint8_t attribute) override;
  void writeLine(std::string_view text, std::uint8_t attribute) override;
  void showCursor() override { cursorVisible_ = true; }

  const Frame& screen() const { return screen_; }
  // Row r's characters, trailing blanks removed.
  std::string rowText(int row) const;
  int cursorColumn() const { return column_; }
  int cursorRow() const { return row_; }
  bool cursorVisible() const { return cursorVisible_; }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  Frame screen_;
  int column_ = 1;
  int row_ = 1;
  bool cursorVisible_ = false;
  std::vector<std::string> lines_;
};

// All the devices together; machine() hands them to the program.
class VirtualMachine {
 public:
  VirtualMachine();
  VirtualMachine(const VirtualMachine&) = delete;
  VirtualMachine& operator=(const VirtualMachine&) = delete;

  Machine& machine() { return machine_; }
  std::uint64_t now() const { return now_; }

  std::uint64_t now_ = 0;
  VirtualDisplay display;
  VirtualClock clock;
  VirtualInput input;
  VirtualSpeaker speaker;
  VirtualBios bios;
  VirtualConsole console;

 private:
  Machine machine_;
};

}  // namespace quindle::platform::virtual_machine
