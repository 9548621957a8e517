// The speaker when no sound is wanted or no card opens: every change is taken and nothing is heard.
#pragma once

#include "platform/speaker_output.h"

namespace quindle::platform::audio {

class NullOutput final : public SpeakerOutput {
 public:
  void change(std::uint16_t, std::uint64_t) override {}
};

}  // namespace quindle::platform::audio
