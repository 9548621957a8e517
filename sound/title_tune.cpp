#include "sound/title_tune.h"

#include <array>

#include "sound/tune.h"

namespace quindle::sound {

namespace {

// The opening of the title tune until its whole score is in: ten steps of E in octaves 5, 4, 4 and 3, then two
// steps of rests, every note 12 ms with articulation 0.
constexpr std::size_t kSteps = 12;
constexpr std::size_t kNotes = 4 * kSteps;
constexpr std::uint8_t kNoteMs = 12;

constexpr std::array<std::uint8_t, kTuneHeaderSize + kTuneNoteSize* kNotes> kTitleTune = [] {
  std::array<std::uint8_t, kTuneHeaderSize + kTuneNoteSize * kNotes> bytes{};
  for (std::size_t i = 0; i < kNoteCountOffset; ++i) bytes[i] = 0xFF;
  bytes[kNoteCountOffset] = kNotes;
  bytes[kNoteCountOffset + 2] = 1;  // the word after the count
  constexpr std::array<std::uint8_t, 4> eOctaves{5, 4, 4, 3};
  constexpr std::array<std::uint8_t, 4> restOctaves{3, 3, 2, 2};
  for (std::size_t n = 0; n < kNotes; ++n) {
    const bool rest = n >= 40;
    std::uint8_t* note = &bytes[kTuneHeaderSize + kTuneNoteSize * n];
    note[0] = rest ? restOctaves[n % 4] : eOctaves[n % 4];
    note[1] = rest ? 0xD0 : 0x50;
    note[2] = kNoteMs;
  }
  return bytes;
}();

}  // namespace

std::span<const std::uint8_t> titleTuneBytes() { return kTitleTune; }

}  // namespace quindle::sound
