// The keyboard as DOS programs read it: a BIOS buffer of 15 keys (more are dropped) read by the DOS rules, and
// the mouse's events beside it, each in arrival order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/devices.h"

namespace quindle::platform {

class KeyBuffer {
 public:
  static constexpr std::size_t kKeyCapacity = 15;
  static constexpr std::size_t kMouseCapacity = 64;

  void add(const InputEvent& event);
  // A key waits, also the second half of an extended key already half read.
  bool keyWaiting() const { return pendingScan_.has_value() || !keys_.empty(); }
  bool anyWaiting() const { return keyWaiting() || !mice_.empty(); }
  // Keys and mouse events waiting, a half-read key counted once.
  std::size_t waiting() const { return keys_.size() + mice_.size() + (pendingScan_ ? 1 : 0); }
  // DOS reading: an extended key gives 0, then its scan code. Only when keyWaiting().
  std::uint8_t readChar();
  // The next key taken whole (the rest of a half-read key as its scan code), else the next mouse event.
  // Only when anyWaiting().
  InputEvent readEvent();

 private:
  std::deque<KeyEvent> keys_;
  std::deque<MouseEvent> mice_;
  std::optional<std::uint8_t> pendingScan_;
};

}  // namespace quindle::platform
