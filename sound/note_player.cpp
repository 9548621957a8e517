#include "sound/note_player.h"

#include <algorithm>
#include <cmath>

namespace quindle::sound {

namespace {

constexpr double kSemitone = 1.059463094;  // the twelfth root of two
constexpr double kLowC = 32.70319566;      // C one octave below the lowest playable octave, in hertz
constexpr int kLowestOctave = 1;
constexpr int kHighestOctave = 8;
constexpr int kAllSilent = 10;  // articulation in tenths: 11..15 count as 10

// duration x tenths / 10 to the nearest millisecond, halves upward. Whole numbers keep the halves exact (1 ms at
// articulation 5 is 1 ms on and 1 ms off); a negative duration waits nothing.
std::uint16_t partOf(std::int16_t duration, int tenths) {
  if (duration <= 0) return 0;
  return static_cast<std::uint16_t>((duration * tenths + 5) / 10);
}

}  // namespace

NoteTables buildNoteTables() {
  NoteTables t;
  t.pitchRatios[1] = 1.0;
  t.pitchRatios[2] = kSemitone;
  for (std::size_t p = 3; p <= 12; ++p) t.pitchRatios[p] = t.pitchRatios[p - 1] * t.pitchRatios[2];
  t.octaveBases[0] = kLowC;
  for (std::size_t o = 1; o <= 8; ++o) t.octaveBases[o] = t.octaveBases[o - 1] * 2.0;
  return t;
}

std::uint16_t noteFrequency(const NoteTables& tables, int pitch, int octave) {
  const double hertz =
      tables.pitchRatios[static_cast<std::size_t>(pitch)] * tables.octaveBases[static_cast<std::size_t>(octave)];
  return static_cast<std::uint16_t>(std::floor(hertz + 0.5));
}

void NotePlayer::playNote(std::uint8_t octave, std::uint8_t pitchAndArticulation, std::int16_t duration) {
  const int pitch = pitchAndArticulation >> 4;
  const int articulation = std::min(pitchAndArticulation & 0x0F, kAllSilent);
  const int playedOctave = std::clamp<int>(octave, kLowestOctave, kHighestOctave);

  if (pitch >= 1 && pitch <= 12) {
    speaker_.tone(noteFrequency(tables_, pitch, playedOctave));
    clock_.waitMs(partOf(duration, kAllSilent - articulation));
    // A tone of no length keeps sounding until a later note replaces or ends it.
    if (duration > 0) speaker_.off();
    clock_.waitMs(partOf(duration, articulation));
  } else if (pitch == kPitchRest) {
    speaker_.off();
    clock_.waitMs(partOf(duration, kAllSilent));
  }
}

void NotePlayer::playTune(const Tune& tune, bool stopOnKey, std::uint8_t& lastKey) {
  const std::size_t count = tune.playableNotes();
  for (std::size_t i = 0; i < count; ++i) {
    const TuneNote n = tune.note(i);
    playNote(n.octave, n.pitchAndArticulation, n.duration);
    // Between notes only, never during one: a key ends the tune at the end of the sounding note.
    if (stopOnKey && input_.keyWaiting()) {
      lastKey = input_.readChar();
      return;
    }
  }
}

}  // namespace quindle::sound
