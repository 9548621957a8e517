// The machine's rules, one set for every platform: the DOS key buffer and what waits behind it, when the screen is
// shown, waits chained from absolute deadlines, the plain console and the full screen, the 64 DAC registers, and
// one clock that the waits, the BIOS ticks and the speaker's stamps all read. A platform is a Backend under it.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/backend.h"
#include "platform/devices.h"
#include "platform/key_buffer.h"

namespace quindle::platform {

class MachineCore final : private Clock,
                          private Input,
                          private Display,
                          private Speaker,
                          private BiosData,
                          private Console {
 public:
  // A wait that starts this soon after the previous one's deadline counts from that deadline, so that a run of
  // short waits keeps time; a speaker change made this soon after a deadline is stamped at it.
  static constexpr std::uint64_t kChainUs = 5000;

  explicit MachineCore(Backend& backend);
  MachineCore(const MachineCore&) = delete;
  MachineCore& operator=(const MachineCore&) = delete;

  // The devices, as the program is given them.
  Machine& machine() { return machine_; }
  // Keys and mouse events the backend has handed over and the program has not read yet.
  std::size_t eventsWaiting() const { return keys_.waiting(); }

 private:
  // Clock.
  void waitMs(std::uint16_t ms) override;
  std::uint64_t monotonicMs() override;
  TimeOfDay timeOfDay() override { return backend_.timeOfDay(); }
  Date today() override { return backend_.today(); }

  // Input.
  bool keyWaiting() override;
  std::uint8_t readChar() override;
  void waitForKey() override;
  InputEvent readEvent() override;
  void discardUnfinished() override { backend_.discardUnfinished(); }
  bool mousePresent() override { return backend_.mousePresent(); }

  // Display.
  Frame& frame() override {
    inputTakenAtUs_.reset();
    return frame_;
  }
  void present() override;
  DacRegisters readDac() override { return dac_; }
  void writeDac(const DacRegisters& registers) override {
    inputTakenAtUs_.reset();
    dac_ = registers;
  }

  // Speaker.
  void tone(std::uint16_t hertz) override;
  void off() override;

  // BIOS data.
  std::uint8_t diskMotorStatus() override { return backend_.diskMotorStatus(); }
  std::uint32_t tickCount() override;

  // Console.
  void clear(std::uint8_t attribute) override;
  void writeLine(std::string_view text, std::uint8_t attribute) override;
  void showCursor() override;

  // Takes in what arrives until untilUs (none: until something does), as much as the key buffer has room for;
  // true when that was all the backend had.
  bool take(std::optional<std::uint64_t> untilUs);
  // Takes in what has arrived, without waiting.
  void look() { take(backend_.nowUs()); }
  // Whether the wait just ended took in all the backend had a moment ago, so that a look now would find nothing
  // more; asked once per wait.
  bool inputCurrent();
  // Whether now is within the chain of the last wait's deadline.
  bool chained(std::uint64_t nowUs) const;
  std::uint64_t stamp();
  // Brings the copy of what is shown up to the frame and the DAC; true when they differed.
  bool catchUpShown();
  // The console now holds the terminal: the screen stays off until the frame or the DAC change.
  void usedConsole();

  Backend& backend_;
  KeyBuffer keys_;
  Frame frame_;
  DacRegisters dac_;
  // What was shown last, or the frame and DAC as they were when the console was last used. The backend reads the
  // frame shown from here until the next show.
  Frame shownFrame_;
  DacRegisters shownDac_;
  std::uint64_t originUs_;
  std::optional<std::uint64_t> lastDeadlineUs_;
  std::uint64_t lastStampUs_ = 0;
  // When the last wait ended having taken in everything, until anything but the speaker is used.
  std::optional<std::uint64_t> inputTakenAtUs_;
  // When readEvent last waited for an event and took in everything with it: the next readEvent soon after needs no
  // look of its own.
  std::optional<std::uint64_t> eventTakenAtUs_;
  Machine machine_;
};

}  // namespace quindle::platform
