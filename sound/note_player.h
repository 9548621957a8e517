// The note player: the equal-temperament tables built once at start-up, and one note or a whole tune played on the
// speaker with millisecond waits, a tune stopping at the end of the note during which a key was pressed.
#pragma once

#include <array>
#include <cstdint>

#include "platform/devices.h"
#include "sound/tune.h"

namespace quindle::sound {

inline constexpr int kPitchRest = 13;

struct NoteTables {
  std::array<double, 13> pitchRatios{};  // 1..12: C to B, entry 1 = 1.0
  std::array<double, 9> octaveBases{};   // 0..8: the frequency of C, entry 0 an octave below the lowest played
};

NoteTables buildNoteTables();

// Hertz of pitch code 1..12 in octave 1..8, to the nearest integer, halves upward.
std::uint16_t noteFrequency(const NoteTables& tables, int pitch, int octave);

class NotePlayer {
 public:
  NotePlayer(const NoteTables& tables, platform::Speaker& speaker, platform::Clock& clock, platform::Input& input)
      : tables_(tables), speaker_(speaker), clock_(clock), input_(input) {}

  // Returns when the note's whole time has passed; pitch codes 0, 14 and 15 are no note and take no time.
  void playNote(std::uint8_t octave, std::uint8_t pitchAndArticulation, std::int16_t duration);
  // Plays every note of the tune. With stopOnKey, a key waiting after a note stops it there: one character of the
  // key is read into lastKey (0 for a key with a two-character code, whose scan code stays waiting).
  void playTune(const Tune& tune, bool stopOnKey, std::uint8_t& lastKey);

 private:
  const NoteTables& tables_;
  platform::Speaker& speaker_;
  platform::Clock& clock_;
  platform::Input& input_;
};

}  // namespace quindle::sound
