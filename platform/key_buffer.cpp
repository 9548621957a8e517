#include "platform/key_buffer.h"

namespace quindle::platform {

void KeyBuffer::add(const InputEvent& event) {
  if (event.kind == InputEvent::Kind::mouse) {
    if (mice_.size() < kMouseCapacity) mice_.push_back(event.mouse);
  } else if (keys_.size() < kKeyCapacity) {
    keys_.push_back(event.key);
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
  } else {
    event.kind = InputEvent::Kind::mouse;
    event.mouse = mice_.front();
    mice_.pop_front();
  }
  return event;
}

}  // namespace quindle::platform
