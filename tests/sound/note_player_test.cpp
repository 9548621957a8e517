/*
 * Plays notes and whole tunes on a virtual machine, then compares the speaker's recorded changes
 * and the clock with exact values. A change is a time in milliseconds and a frequency, where 0
 * means silence, so both pitch and timing can be checked. The tune tests go through Tune, which
 * reads a byte image with a header and four-byte notes, and cover the note count and stopping on a
 * key. Cases in a table use a new machine each, because the changes and the clock accumulate.
 */
#include "sound/note_player.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/virtual/virtual_machine.h"
#include "support/tune_bytes.h"
#include "ui/keys.h"

namespace quindle::sound {
namespace {

using platform::virtual_machine::VirtualMachine;
using Change = platform::virtual_machine::VirtualSpeaker::Change;
using test_support::shortNote;
using test_support::tuneBytes;

class NotePlayerTest : public ::testing::Test {
 protected:
  // The player is built from the machine and the tables, so it has to be declared after both.
  VirtualMachine vm;
  NoteTables tables = buildNoteTables();
  NotePlayer player{tables, vm.machine().speaker, vm.machine().clock, vm.machine().input};
};

TEST_F(NotePlayerTest, FrequenciesAreEqualTemperamentWithA440InOctaveThree) {
  // Pitch codes 1 to 12 run from C to B, so code 10 in octave 3 is the A at 440 Hz. One octave
  // down halves the frequency: F is 349 in octave 3 and 175 in octave 2.
  struct Case {
    std::uint8_t octave;
    int pitch;
    std::uint16_t hertz;
  } cases[] = {
      {3, 1, 262},
      {3, 2, 277},
      {3, 3, 294},
      {3, 4, 311},
      {3, 5, 330},
      {3, 6, 349},
      {3, 7, 370},
      {3, 8, 392},
      {3, 9, 415},
      {3, 10, 440},
      {3, 11, 466},
      {3, 12, 494},
      {1, 1, 65},
      {8, 12, 15804},
      {2, 6, 175},
      {7, 3, 4699},
      // Octaves outside 1..8 are brought into range.
      {0, 1, 65},
      {9, 12, 15804},
      {255, 12, 15804},
  };
  for (const Case& c : cases) {
    VirtualMachine machine;
    NotePlayer p{tables, machine.machine().speaker, machine.machine().clock, machine.machine().input};
    // The pitch code goes in the upper four bits and leaves articulation 0 in the lower four: 10
    // becomes 0xA0.
    p.playNote(c.octave, static_cast<std::uint8_t>(c.pitch << 4), 12);
    ASSERT_FALSE(machine.speaker.changes().empty());
    // The first change is the tone being switched on, and the one after it is the silence.
    EXPECT_EQ(machine.speaker.changes().front().hertz, c.hertz) << "octave " << int{c.octave} << ", pitch " << c.pitch;
  }
}

TEST_F(NotePlayerTest, ArticulationSplitsANoteIntoSoundAndSilence) {
  // Articulation is the number of tenths of the note that are silent. 100 ms at 3 sounds for 70
  // and rests for 30, and 10 leaves no sounding time. The parts are rounded separately, so 1 ms at
  // 5 gives two halves of 0.5, each rounded up to 1, and the note lasts 2 ms. With duration 0 or
  // less no switch-off is recorded, and an invalid pitch takes no time.
  struct Case {
    const char* what;
    std::uint8_t octave;
    std::uint8_t pitchAndArticulation;
    std::int16_t duration;
    std::vector<Change> changes;
    std::uint64_t lasts;
  } cases[] = {
      {"12 ms legato", 3, 0xA0, 12, {{0, 440}, {12, 0}}, 12},
      {"100 ms at articulation 3", 3, 0xA3, 100, {{0, 440}, {70, 0}}, 100},
      {"articulation 10: on and at once off", 3, 0xAA, 100, {{0, 440}, {0, 0}}, 100},
      {"articulation 15 counts as 10", 3, 0xAF, 100, {{0, 440}, {0, 0}}, 100},
      {"1 ms at articulation 5: each half rounds up", 3, 0xA5, 1, {{0, 440}, {1, 0}}, 2},
      {"a rest, whatever its octave byte", 5, 0xD0, 12, {{0, 0}}, 12},
      {"a rest ignores articulation", 5, 0xD7, 12, {{0, 0}}, 12},
      {"duration 0 leaves the tone sounding", 3, 0xA0, 0, {{0, 440}}, 0},
      {"a negative duration sounds and waits nothing", 3, 0xA0, -5, {{0, 440}}, 0},
      {"pitch 0 is no note", 3, 0x00, 100, {}, 0},
      {"pitch 14 is no note", 3, 0xE0, 100, {}, 0},
      {"pitch 15 is no note", 3, 0xF3, 100, {}, 0},
  };
  for (const Case& c : cases) {
    VirtualMachine machine;
    NotePlayer p{tables, machine.machine().speaker, machine.machine().clock, machine.machine().input};
    p.playNote(c.octave, c.pitchAndArticulation, c.duration);
    EXPECT_EQ(machine.speaker.changes(), c.changes) << c.what;
    EXPECT_EQ(machine.now(), c.lasts) << c.what;
  }
}

TEST_F(NotePlayerTest, TheNoteCountComesFromBytesTwentyAndTwentyOneOnly) {
  // Bytes 20-23 read 70 26 01 00: 9,840 notes, not the 75,376 a 32-bit count would make. Notes stored after
  // the last counted one are not played.
  const std::vector<TuneNote> notes(9840 + 100, shortNote(4, 5));
  const std::vector<std::uint8_t> bytes = tuneBytes(notes, 9840, 0xFF, 1);
  ASSERT_EQ(bytes[20], 0x70);
  ASSERT_EQ(bytes[21], 0x26);
  ASSERT_EQ(bytes[22], 0x01);
  ASSERT_EQ(bytes[23], 0x00);
  std::uint8_t lastKey = 0;
  player.playTune(Tune(bytes), true, lastKey);
  // 9,840 notes of 12 ms each. The 100 further notes would add 1,200 ms if they were played.
  EXPECT_EQ(vm.now(), 118080U);
  // Every note here is a tone, giving one change to switch it on and one to switch it off.
  EXPECT_EQ(vm.speaker.changes().size(), 2U * 9840);

  // Fill and extra word change nothing.
  struct Case {
    std::uint8_t fill;
    std::uint16_t extra;
  } headers[] = {{0x00, 0}, {0xFF, 0xFFFF}, {0x5A, 0x1234}};
  for (const Case& h : headers) {
    VirtualMachine machine;
    NotePlayer p{tables, machine.machine().speaker, machine.machine().clock, machine.machine().input};
    p.playTune(Tune(tuneBytes({shortNote(3, 10), shortNote(4, 1), shortNote(5, 13)}, -1, h.fill, h.extra)), false,
               lastKey);
    // The rest at 24 ms adds a second change to 0 at that moment, directly after the previous
    // note's switch-off.
    EXPECT_EQ(machine.speaker.changes(), (std::vector<Change>{{0, 440}, {12, 0}, {12, 523}, {24, 0}, {24, 0}}));
    EXPECT_EQ(machine.now(), 36U);
  }
}

TEST_F(NotePlayerTest, AnEmptyTunePlaysNothingAndReadsNoKey) {
  // The key is already waiting when the tune starts, so a check for keys before the first note
  // would consume it.
  vm.input.script(ui::keyEventOf('k'), 0);
  std::uint8_t lastKey = 0;
  // The count of 0 wins over the note whose bytes do follow the header.
  player.playTune(Tune(tuneBytes({shortNote(3, 10)}, 0)), true, lastKey);
  EXPECT_TRUE(vm.speaker.changes().empty());
  EXPECT_EQ(vm.now(), 0U);
  EXPECT_EQ(lastKey, 0);
  EXPECT_TRUE(vm.machine().input.keyWaiting());
}

TEST_F(NotePlayerTest, ACountPastTheEndOfTheBytesPlaysTheNotesThereAre) {
  std::uint8_t lastKey = 0;
  player.playTune(Tune(tuneBytes({shortNote(3, 10), shortNote(3, 12)}, 500)), true, lastKey);
  // Two notes of 12 ms, although the header claims 500.
  EXPECT_EQ(vm.now(), 24U);
  // Too short for a header: no notes at all.
  const std::vector<std::uint8_t> stub(20, 0xFF);
  EXPECT_EQ(Tune(stub).playableNotes(), 0U);
}

TEST_F(NotePlayerTest, AKeyDuringTheThirdNoteStopsTheTuneAfterIt) {
  struct Case {
    const char* what;
    ui::KeyCode key;
    std::uint8_t lastKey;
    bool scanCodeWaiting;
  } cases[] = {
      {"a letter", 'q', 'q', false},
      {"a cursor key reads as 0 first", ui::kUp, 0, true},
  };
  const std::vector<std::uint8_t> bytes =
      tuneBytes({shortNote(3, 1), shortNote(3, 3), shortNote(3, 5), shortNote(3, 6), shortNote(3, 8)});
  for (const Case& c : cases) {
    VirtualMachine machine;
    NotePlayer p{tables, machine.machine().speaker, machine.machine().clock, machine.machine().input};
    machine.input.script(ui::keyEventOf(c.key), 30);  // the third note sounds from 24 to 36 ms
    // A value that neither case expects, so lastKey must really be written.
    std::uint8_t lastKey = 0x7F;
    p.playTune(Tune(bytes), true, lastKey);
    // The key arrives at 30 ms but the third note still runs to its end at 36 ms. Three notes make
    // the six changes counted next, and the last two notes are not played.
    EXPECT_EQ(machine.now(), 36U) << c.what;
    EXPECT_EQ(machine.speaker.changes().size(), 6U) << c.what;
    EXPECT_EQ(lastKey, c.lastKey) << c.what;
    EXPECT_EQ(machine.machine().input.keyWaiting(), c.scanCodeWaiting) << c.what;
    if (c.scanCodeWaiting) {
      // A cursor key arrives as two characters, 0 and then the scan code. Stopping the tune reads
      // just the first, so the second is left for the next reader.
      EXPECT_EQ(machine.machine().input.readChar(), 0x48) << c.what;
    }
  }
}

TEST_F(NotePlayerTest, WithoutStopOnKeyTheWholeTunePlaysAndTheKeyStaysWaiting) {
  vm.input.script(ui::keyEventOf('q'), 5);
  std::uint8_t lastKey = 0x7F;
  player.playTune(Tune(tuneBytes({shortNote(3, 1), shortNote(3, 3), shortNote(3, 5)})), false, lastKey);
  EXPECT_EQ(vm.now(), 36U);
  // Without stopping on a key the player leaves both lastKey and the waiting key alone.
  EXPECT_EQ(lastKey, 0x7F);
  ASSERT_TRUE(vm.machine().input.keyWaiting());
  EXPECT_EQ(vm.machine().input.readChar(), 'q');
}

}  // namespace
}  // namespace quindle::sound
