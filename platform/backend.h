// What a platform gives the machine core: its clock, a wait that hands back the input that arrived, the screen and
// the plain console, the speaker's output and the few device readings. The machine's rules live in the core.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/cell.h"
#include "platform/devices.h"
#include "platform/palette.h"
#include "platform/speaker_output.h"

namespace quindle::platform {

// The events one wait hands over, held in place: a wait allocates nothing. A wait is given room for at most the
// key buffer's 15 keys.
class ArrivedEvents {
 public:
  static constexpr std::size_t kCapacity = 15;
  // Backends hand over no more than the room they were given, so this is never full.
  void push_back(const InputEvent& event) {
    if (size_ < kCapacity) events_[size_++] = event;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const InputEvent& operator[](std::size_t i) const { return events_[i]; }
  const InputEvent* begin() const { return events_.data(); }
  const InputEvent* end() const { return events_.data() + size_; }

 private:
  std::array<InputEvent, kCapacity> events_;
  std::size_t size_ = 0;
};

// What arrived during a wait.
struct Arrived {
  ArrivedEvents events;       // oldest first, never more than the room the wait was given
  bool screenVisible = true;  // false while the screen cannot be seen (a terminal too small for 80x25)
};

// The BIOS timer: 0x1800B0 ticks a day, about 18.2 a second; the count starts again at midnight.
inline constexpr std::uint64_t kTicksPerDay = 0x1800B0;
inline constexpr std::uint64_t kMsPerDay = 24ULL * 60 * 60 * 1000;
// The ticks the timer counts in that many milliseconds.
constexpr std::uint64_t ticksIn(std::uint64_t ms) { return ms * kTicksPerDay / kMsPerDay; }

// The BIOS tick count at one instant of the machine clock; the core counts on from there.
struct TickOrigin {
  std::uint64_t atUs = 0;
  std::uint32_t ticks = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Microseconds on the machine clock, which never goes back (CLOCK_MONOTONIC on the terminal).
  virtual std::uint64_t nowUs() = 0;
  // Waits until untilUs (none: for ever) or until input arrives, whichever comes first, and hands back at most room
  // events (room is never more than ArrivedEvents::kCapacity); with room 0 it reads no input at all, so that it stays
  // in the platform's own queue. A deadline already passed still takes one look at the input without waiting. May
  // return early with nothing (a signal acted on).
  virtual Arrived wait(std::optional<std::uint64_t> untilUs, std::size_t room) = 0;
  // Whatever input the platform holds unfinished (a lone Esc in its timeout, a sequence cut short) gives no key.
  // A platform that hands over whole events only holds nothing.
  virtual void discardUnfinished() {}

  // Shows the frame through the DAC registers, in full-screen mode. Both stay as they are until the next show (the
  // caller holds them: the core shows its own copy of what is shown), so a backend that paints the screen again
  // later (after a resize) may keep a reference to them instead of a copy. A use of the console ends that.
  virtual void show(const Frame& frame, const DacRegisters& dac) = 0;
  // The plain console; using it leaves full-screen mode until the next frame is shown. The DAC gives its colours.
  virtual void clearConsole(std::uint8_t attribute, const DacRegisters& dac) = 0;
  virtual void writeConsoleLine(std::string_view text, std::uint8_t attribute, const DacRegisters& dac) = 0;
  virtual void showConsoleCursor() = 0;

  // Where the speaker's changes go, stamped on the machine clock.
  virtual SpeakerOutput& speaker() = 0;

  // Device readings, as they are now.
  virtual TimeOfDay timeOfDay() = 0;
  virtual Date today() = 0;
  virtual TickOrigin tickOrigin() = 0;
  virtual std::uint8_t diskMotorStatus() = 0;
  virtual bool mousePresent() = 0;
};

}  // namespace quindle::platform
