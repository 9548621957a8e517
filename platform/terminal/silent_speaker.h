// The speaker's output when no sound device is used: changes are stamped and go nowhere; the timing stays the clock's.
#pragma once

#include "platform/speaker_output.h"

namespace quindle::platform::terminal {

class SilentSpeaker final : public SpeakerOutput {
 public:
  void change(std::uint16_t, std::uint64_t) override {}
};

}  // namespace quindle::platform::terminal
