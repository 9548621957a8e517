// The speaker when no sound device is used: tones are asked for and nothing is heard; the timing stays the clock's.
#pragma once

#include "platform/devices.h"

namespace quindle::platform::terminal {

class SilentSpeaker final : public Speaker {
 public:
  void tone(std::uint16_t) override {}
  void off() override {}
};

}  // namespace quindle::platform::terminal
