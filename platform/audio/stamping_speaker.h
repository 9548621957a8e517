// The speaker as the program drives it (tone, off), each call stamped with the monotonic clock on the way to a
// stamped output. Stands in until the machine core stamps the changes with its own clock.
#pragma once

#include <memory>
#include <utility>

#include "platform/audio/monotonic_clock.h"
#include "platform/devices.h"
#include "platform/speaker_output.h"

namespace quindle::platform::audio {

class StampingSpeaker final : public Speaker {
 public:
  explicit StampingSpeaker(std::unique_ptr<SpeakerOutput> output) : output_(std::move(output)) {}
  void tone(std::uint16_t hertz) override { output_->change(hertz, monotonicUs()); }
  void off() override { output_->change(0, monotonicUs()); }

 private:
  std::unique_ptr<SpeakerOutput> output_;
};

}  // namespace quindle::platform::audio
