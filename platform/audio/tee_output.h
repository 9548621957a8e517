// One speaker heard on several outputs at once: the sound card and a recording of it.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/speaker_output.h"

namespace quindle::platform::audio {

class TeeOutput final : public SpeakerOutput {
 public:
  // The outputs are not owned: they must outlive this one.
  explicit TeeOutput(std::vector<std::reference_wrapper<SpeakerOutput>> outputs) : outputs_(std::move(outputs)) {}
  void change(std::uint16_t hertz, std::uint64_t atUs) override {
    for (SpeakerOutput& output : outputs_) output.change(hertz, atUs);
  }

 private:
  std::vector<std::reference_wrapper<SpeakerOutput>> outputs_;
};

}  // namespace quindle::platform::audio
