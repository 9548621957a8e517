// Where the speaker's changes go: a sound card, a WAV file or nowhere. Each change is stamped with the machine
// clock's time, so an output that plays ahead of the program (a sound card's buffer) keeps every note's length.
#pragma once

#include <cstdint>

namespace quindle::platform {

class SpeakerOutput {
 public:
  virtual ~SpeakerOutput() = default;
  // The speaker sounds hertz (0: silent) from atUs on, microseconds on the machine's clock (CLOCK_MONOTONIC on
  // the terminal). Changes arrive in time order; the call never blocks for long.
  virtual void change(std::uint16_t hertz, std::uint64_t atUs) = 0;
};

}  // namespace quindle::platform
