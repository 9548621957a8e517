// A machine for tests: the machine core on a virtual backend, whose time the waits advance at once, whose input the
// test scripts, and which records what the display, the DAC, the speaker and the console were given.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/devices.h"
#include "platform/machine_core.h"

namespace quindle::platform::virtual_machine {

// Thrown when the program blocks for input and nothing more is scripted: the test ends there instead of hanging.
class InputExhausted : public std::runtime_error {
 public:
  InputExhausted() : std::runtime_error("the program waits for input and the script has nothing more") {}
};

// Thrown when virtual time passes an hour: a program that only polls (the title tune, say) while the script waits
// for it to block would otherwise run a test for ever.
class RunawayProgram : public std::runtime_error {
 public:
  RunawayProgram() : std::runtime_error("the program ran for a virtual hour without taking what the script gives") {}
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
  void scrollIfBelow(std::uint8_t attribute);

  Frame screen_;
  int column_ = 1;
  int row_ = 1;
  bool cursorVisible_ = false;
  std::vector<std::string> lines_;
};

// The speaker's changes as the machine stamped them.
class VirtualSpeaker final : public SpeakerOutput {
 public:
  struct Change {
    std::uint64_t atMs;
    std::uint16_t hertz;  // 0 = off
    friend bool operator==(const Change&, const Change&) = default;
  };
  void change(std::uint16_t hertz, std::uint64_t atUs) override { changes_.push_back({atUs / 1000, hertz}); }
  const std::vector<Change>& changes() const { return changes_; }

 private:
  std::vector<Change> changes_;
};

// The platform under the core: virtual time, scripted input, and the records.
class VirtualBackend final : public Backend {
 public:
  struct Shown {
    std::uint64_t atMs;
    Frame frame;
    DacRegisters dac;
  };

  // The one way a test gives input. Without a time, the event is the user's reply to the screen: it arrives when
  // the program next blocks for input with nothing waiting, one such event at a time. With atMs it arrives at that
  // virtual time, whatever the program is doing (typed ahead). With heldMs as well, the platform holds it that long
  // after atMs before it is a key (a lone Esc in its timeout): a flush of the keyboard meanwhile drops it.
  void script(const InputEvent& event, std::optional<std::uint64_t> atMs = std::nullopt, std::uint64_t heldMs = 0);
  // Scripted events not yet handed to the machine.
  std::size_t scripted() const { return replies_.size() + timed_.size(); }

  std::uint64_t nowMs() const { return nowUs_ / 1000; }
  const std::vector<Shown>& shown() const { return shown_; }
  VirtualSpeaker& speakerLog() { return speaker_; }
  VirtualConsole& console() { return console_; }

  // The time of day at virtual time 0; it advances with the virtual time.
  void setTimeOfDay(TimeOfDay t) { startOfDay_ = t; }
  void setToday(Date d) { today_ = d; }
  // The motor status byte until virtual time untilMs, 0 afterwards.
  void setMotors(std::uint8_t status, std::uint64_t untilMs) {
    motorStatus_ = status;
    motorsUntilMs_ = untilMs;
  }
  void setStartTicks(std::uint32_t ticks) { startTicks_ = ticks; }
  void setMousePresent(bool present) { mousePresent_ = present; }

  // Backend.
  std::uint64_t nowUs() override { return nowUs_; }
  Arrived wait(std::optional<std::uint64_t> untilUs, std::size_t room) override;
  void discardUnfinished() override;
  void show(const Frame& frame, const DacRegisters& dac) override { shown_.push_back({nowMs(), frame, dac}); }
  void clearConsole(std::uint8_t attribute, const DacRegisters&) override { console_.clear(attribute); }
  void writeConsoleLine(std::string_view text, std::uint8_t attribute, const DacRegisters&) override {
    console_.writeLine(text, attribute);
  }
  void showConsoleCursor() override { console_.showCursor(); }
  SpeakerOutput& speaker() override { return speaker_; }
  TimeOfDay timeOfDay() override;
  Date today() override { return today_; }
  TickOrigin tickOrigin() override { return {0, startTicks_}; }
  std::uint8_t diskMotorStatus() override { return nowMs() < motorsUntilMs_ ? motorStatus_ : 0; }
  bool mousePresent() override { return mousePresent_; }

 private:
  struct Timed {
    InputEvent event;
    std::uint64_t atUs;
    std::uint64_t typedUs;  // before atUs: held by the platform until then
  };
  // Hands over the timed events that are due, as many as there is room for.
  void handOverDue(Arrived& arrived, std::size_t room);

  std::uint64_t nowUs_ = 0;
  std::deque<InputEvent> replies_;
  std::deque<Timed> timed_;  // in time order
  std::vector<Shown> shown_;
  VirtualSpeaker speaker_;
  VirtualConsole console_;
  TimeOfDay startOfDay_{10, 0, 0, 0};
  Date today_{2026, 12, 22};
  std::uint8_t motorStatus_ = 0;
  std::uint64_t motorsUntilMs_ = 0;
  std::uint32_t startTicks_ = 0;
  bool mousePresent_ = true;
};

// The read side of the display: what was shown, the live frame and DAC, and every DAC write. It stands between
// the program and the core's display to log the writes.
class VirtualDisplay final : public Display {
 public:
  struct DacWrite {
    std::uint64_t atMs;
    DacRegisters registers;
  };
  using Shown = VirtualBackend::Shown;

  VirtualDisplay(VirtualBackend& backend, Display& core) : backend_(backend), core_(core) {}
  Frame& frame() override { return core_.frame(); }
  void present() override { core_.present(); }
  DacRegisters readDac() override { return core_.readDac(); }
  void writeDac(const DacRegisters& registers) override;

  const std::vector<Shown>& shown() const { return backend_.shown(); }
  const std::vector<DacWrite>& dacWrites() const { return dacWrites_; }
  DacRegisters dac() const { return core_.readDac(); }

 private:
  VirtualBackend& backend_;
  Display& core_;
  std::vector<DacWrite> dacWrites_;
};

// The clock's settings, and a count of the program's waits on the way to the core's clock.
class VirtualClock final : public Clock {
 public:
  VirtualClock(VirtualBackend& backend, Clock& core) : backend_(backend), core_(core) {}
  void waitMs(std::uint16_t ms) override;
  std::uint64_t monotonicMs() override { return core_.monotonicMs(); }
  TimeOfDay timeOfDay() override { return core_.timeOfDay(); }
  Date today() override { return core_.today(); }

  void setTimeOfDay(TimeOfDay t) { backend_.setTimeOfDay(t); }
  void setToday(Date d) { backend_.setToday(d); }
  std::uint64_t waitedMs() const { return waitedMs_; }
  std::size_t waits() const { return waits_; }

 private:
  VirtualBackend& backend_;
  Clock& core_;
  std::uint64_t waitedMs_ = 0;
  std::size_t waits_ = 0;
};

// The script side of the keyboard and mouse.
class VirtualInput {
 public:
  VirtualInput(VirtualBackend& backend, const MachineCore& core) : backend_(backend), core_(core) {}
  // See VirtualBackend::script.
  void script(const InputEvent& event, std::optional<std::uint64_t> atMs = std::nullopt, std::uint64_t heldMs = 0) {
    backend_.script(event, atMs, heldMs);
  }
  void setMousePresent(bool present) { backend_.setMousePresent(present); }
  // Events scripted and not yet read by the program.
  std::size_t pending() const { return backend_.scripted() + core_.eventsWaiting(); }

 private:
  VirtualBackend& backend_;
  const MachineCore& core_;
};

// The BIOS data's settings.
class VirtualBios {
 public:
  explicit VirtualBios(VirtualBackend& backend) : backend_(backend) {}
  void setMotors(std::uint8_t status, std::uint64_t untilMs) { backend_.setMotors(status, untilMs); }
  void setStartTicks(std::uint32_t ticks) { backend_.setStartTicks(ticks); }

 private:
  VirtualBackend& backend_;
};

// All of it together; machine() hands the devices to the program.
class VirtualMachine {
 private:
  // Made first: the read sides below stand on them.
  VirtualBackend backend_;
  MachineCore core_{backend_};

 public:
  VirtualMachine();
  VirtualMachine(const VirtualMachine&) = delete;
  VirtualMachine& operator=(const VirtualMachine&) = delete;

  Machine& machine() { return machine_; }
  std::uint64_t now() const { return backend_.nowMs(); }

  VirtualDisplay display;
  VirtualClock clock;
  VirtualInput input;
  VirtualSpeaker& speaker;
  VirtualBios bios;
  VirtualConsole& console;

 private:
  Machine machine_;
};

}  // namespace quindle::platform::virtual_machine
