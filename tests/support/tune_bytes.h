// Small tunes for tests, laid out as the program stores them: a 36-byte header, then 4-byte notes.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/tune.h"

namespace quindle::test_support {

// The notes after a header whose fill and extra word hold the given bytes; the count is the number of notes
// unless one is given.
std::vector<std::uint8_t> tuneBytes(const std::vector<sound::TuneNote>& notes, int count = -1, std::uint8_t fill = 0xFF,
                                    std::uint16_t extra = 1);

// A 12 ms note of articulation 0.
inline sound::TuneNote shortNote(std::uint8_t octave, int pitch) {
  return {octave, static_cast<std::uint8_t>(pitch << 4), 12};
}

}  // namespace quindle::test_support
