/*
 * Decodes notes from the borrowed bytes on demand, low byte first, with playableNotes giving the
 * bound that keeps note's subspan inside them.
 */
#include "sound/tune.h"

#include <algorithm>

namespace quindle::sound {

std::uint16_t Tune::noteCount() const {
  if (bytes_.size() < kTuneHeaderSize) return 0;
  return static_cast<std::uint16_t>(bytes_[kNoteCountOffset] | bytes_[kNoteCountOffset + 1] << 8);
}

std::size_t Tune::playableNotes() const {
  if (bytes_.size() < kTuneHeaderSize) return 0;
  // 45 bytes hold (45 - 36) / 4 = 2 whole notes, whatever larger count the header claims.
  return std::min<std::size_t>(noteCount(), (bytes_.size() - kTuneHeaderSize) / kTuneNoteSize);
}

TuneNote Tune::note(std::size_t i) const {
  const std::span<const std::uint8_t> n = bytes_.subspan(kTuneHeaderSize + kTuneNoteSize * i, kTuneNoteSize);
  return {n[0], n[1], static_cast<std::int16_t>(static_cast<std::uint16_t>(n[2] | n[3] << 8))};
}

}  // namespace quindle::sound
