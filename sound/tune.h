// A stored melody read in place: a 36-byte header whose bytes 20-21 give the note count, then 4-byte notes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quindle::sound {

inline constexpr std::size_t kTuneHeaderSize = 36;
inline constexpr std::size_t kTuneNoteSize = 4;
inline constexpr std::size_t kNoteCountOffset = 20;

// One note as stored: octave, pitch code (high four bits) with articulation (low four bits), and the duration in
// milliseconds, little-endian and signed.
struct TuneNote {
  std::uint8_t octave = 0;
  std::uint8_t pitchAndArticulation = 0;
  std::int16_t duration = 0;
  friend bool operator==(const TuneNote&, const TuneNote&) = default;
};

class Tune {
 public:
  // The bytes are not copied: they must outlive the tune.
  explicit Tune(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // The header's count, bytes 20-21 only: bytes 22-23 are a word of their own.
  std::uint16_t noteCount() const;
  // The notes there are bytes for: the count, or fewer when the bytes end before the count does.
  std::size_t playableNotes() const;
  // Note i, counting from 0; i < playableNotes().
  TuneNote note(std::size_t i) const;
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace quindle::sound
