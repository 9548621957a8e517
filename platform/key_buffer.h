// The keyboard as DOS programs read it: the BIOS buffer of 15 keys read by the DOS rules, the keys held behind it
// while the screen cannot be seen, and the mouse's events beside it, each in arrival order. No key is ever dropped:
// whoever fills the buffer takes in no more than room() allows, and the rest waits where it is.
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

  // A key goes into the buffer, or behind it while the screen is hidden or the buffer full; a mouse event is
  // dropped while the screen is hidden (it was aimed at a screen nobody sees) or when 64 wait already.
  void arrive(const InputEvent& event);
  // How many more events to take in: none once the buffer and the keys behind it hold 15.
  std::size_t room() const;
  // While the screen cannot be seen, keys wait behind the buffer and mouse events are dropped.
  void setScreenHidden(bool hidden);

  // A key waits, also the second half of an extended key already half read.
  bool keyWaiting() const { return pendingScan_.has_value() || !keys_.empty(); }
  bool anyWaiting() const { return keyWaiting() || !mice_.empty(); }
  // Keys and mouse events not yet read (those held behind the buffer too), a half-read key counted once.
  std::size_t waiting() const { return keys_.size() + behind_.size() + mice_.size() + (pendingScan_ ? 1 : 0); }
  // DOS reading: an extended key gives 0, then its scan code. Only when keyWaiting().
  std::uint8_t readChar();
  // The next key taken whole (the rest of a half-read key as its scan code), else the next mouse event.
  // Only when anyWaiting().
  InputEvent readEvent();

 private:
  // Keys held behind move into the buffer while it has room and the screen can be seen.
  void settle();

  std::deque<KeyEvent> keys_;
  std::deque<KeyEvent> behind_;
  std::deque<MouseEvent> mice_;
  std::optional<std::uint8_t> pendingScan_;
  bool hidden_ = false;
};

}  // namespace quindle::platform
