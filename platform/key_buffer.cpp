/*
 * Keys enter keys_ directly or by way of behind_, from which settle() refills it in arrival order;
 * reads take keys before mouse events.
 */
#include "platform/key_buffer.h"

namespace quindle::platform {

void KeyBuffer::arrive(const InputEvent& event) {
  if (event.kind == InputEvent::Kind::mouse) {
    if (!hidden_ && mice_.size() < kMouseCapacity) mice_.push_back(event.mouse);
    return;
  }
  // With nothing held behind and room in the buffer the key goes straight in, as settling would put it.
  if (behind_.empty() && !hidden_ && keys_.size() < kKeyCapacity) {
    keys_.push_back(event.key);
    return;
  }
  // Joining the back of the queue keeps this key from overtaking those already held.
  behind_.push_back(event.key);
  settle();
}

std::size_t KeyBuffer::room() const {
  const std::size_t held = keys_.size() + behind_.size();
  // With 12 keys buffered and 3 behind, this gives 0; the test also keeps the unsigned subtraction
  // from wrapping.
  return held < kKeyCapacity ? kKeyCapacity - held : 0;
}

void KeyBuffer::setScreenHidden(bool hidden) {
  // Keys and mouse events already queued stay readable after hiding.
  hidden_ = hidden;
  settle();
}

void KeyBuffer::settle() {
  while (!hidden_ && !behind_.empty() && keys_.size() < kKeyCapacity) {
    keys_.push_back(behind_.front());
    behind_.pop_front();
  }
}

std::uint8_t KeyBuffer::readChar() {
  if (pendingScan_) {
    const std::uint8_t scan = *pendingScan_;
    pendingScan_.reset();
    return scan;
  }
  const KeyEvent key = keys_.front();
  keys_.pop_front();
  settle();
  // The key has already left keys_, so its second half takes up no room.
  if (key.character == 0) pendingScan_ = key.scanCode;
  return key.character;
}

InputEvent KeyBuffer::readEvent() {
  InputEvent event;
  if (pendingScan_) {
    event.key = {*pendingScan_, 0};
    pendingScan_.reset();
  } else if (!keys_.empty()) {
    event.key = keys_.front();
    keys_.pop_front();
    settle();
  } else {
    // Reached only with no key readable, so a click can come out after a key typed later.
    event = InputEvent(mice_.front());
    mice_.pop_front();
  }
  return event;
}

}  // namespace quindle::platform
