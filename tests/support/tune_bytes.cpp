/*
 * Lays out a tune byte by byte: a header with the fill, the note count and the extra word, zero
 * elsewhere, then the notes. Words go low byte first, so a duration of 12 becomes 0x0C, 0x00.
 */
#include "support/tune_bytes.h"

namespace quindle::test_support {

std::vector<std::uint8_t> tuneBytes(const std::vector<sound::TuneNote>& notes, int count, std::uint8_t fill,
                                    std::uint16_t extra) {
  // Any count from 0 up is written as given, so a header can disagree with the notes that follow.
  const auto n = static_cast<std::uint16_t>(count < 0 ? notes.size() : static_cast<std::size_t>(count));
  std::vector<std::uint8_t> bytes(sound::kTuneHeaderSize, 0);
  for (std::size_t i = 0; i < sound::kNoteCountOffset; ++i) bytes[i] = fill;
  bytes[20] = static_cast<std::uint8_t>(n & 0xFF);
  bytes[21] = static_cast<std::uint8_t>(n >> 8);
  bytes[22] = static_cast<std::uint8_t>(extra & 0xFF);
  bytes[23] = static_cast<std::uint8_t>(extra >> 8);
  for (const sound::TuneNote& note : notes) {
    const auto duration = static_cast<std::uint16_t>(note.duration);
    bytes.insert(bytes.end(), {note.octave, note.pitchAndArticulation, static_cast<std::uint8_t>(duration & 0xFF),
                               static_cast<std::uint8_t>(duration >> 8)});
  }
  return bytes;
}

}  // namespace quindle::test_support
