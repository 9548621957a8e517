#include "sound/title_tune.h"

#include <array>
#include <cstddef>

namespace quindle::sound {

namespace {

constexpr std::size_t kTitleTuneSize = 39396;  // the 36-byte header and 9,840 notes of 4 bytes

// Written as a score in sound/title_tune.score; tools/tune_compiler turns it into these bytes at build time.
constexpr auto kTitleTune = std::to_array<std::uint8_t>({
#include "sound/title_tune.inc"
});
static_assert(kTitleTune.size() == kTitleTuneSize);

}  // namespace

std::span<const std::uint8_t> titleTuneBytes() { return kTitleTune; }

}  // namespace quindle::sound
