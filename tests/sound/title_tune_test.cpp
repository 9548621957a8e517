/*
 * Checks the built-in title tune's bytes against known totals and passages. The bytes are decoded
 * here by separate code, not by the player, into records that most tests count or group, while the
 * header, opening and closing are compared byte for byte. Several totals depend on each other:
 * 7,421 tones and 2,419 rests make 9,840 notes, which form 2,460 steps of four. A change to the
 * tune data therefore usually means adjusting more than one expected value.
 */
#include "sound/title_tune.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <utility>
#include <vector>

namespace quindle::sound {
namespace {

constexpr std::size_t kHeaderSize = 36;
constexpr std::size_t kRecordSize = 4;
// Four consecutive notes form one step, the unit in which the tests below group the tune.
constexpr std::size_t kStepNotes = 4;
constexpr std::uint8_t kRestPitch = 13;

// One four-byte note after unpacking. Pitch codes 0, 14 and 15 are neither tone nor rest, so
// rest() and tone() can both be false.
struct Record {
  std::uint8_t octave = 0;
  std::uint8_t pitch = 0;
  std::uint8_t articulation = 0;
  std::int16_t durationMs = 0;
  bool rest() const { return pitch == kRestPitch; }
  bool tone() const { return pitch >= 1 && pitch <= 12; }
};

using Tone = std::pair<int, int>;  // octave, pitch code

// The notes as the player reads them: as many as bytes 20-21 say, back to back after the header.
std::vector<Record> notesOf(std::span<const std::uint8_t> bytes) {
  std::vector<Record> notes;
  // Must come before the count is read, as bytes 20 and 21 may not exist in a shorter image.
  if (bytes.size() < kHeaderSize) return notes;
  // Low byte first: 0x70 and 0x26 give 0x2670, which is 9,840.
  const std::size_t count = bytes[20] | (static_cast<std::size_t>(bytes[21]) << 8);
  // The second condition admits a note only if all four of its bytes are present. For the last
  // one, 36 + 9840 * 4 = 39396 just fits, and with one byte less the result would have 9,839
  // notes.
  for (std::size_t i = 0; i < count && kHeaderSize + (i + 1) * kRecordSize <= bytes.size(); ++i) {
    const std::uint8_t* r = bytes.data() + kHeaderSize + i * kRecordSize;
    // The second byte holds pitch above articulation: 0x50 is pitch 5 with articulation 0. The
    // duration follows with its low byte first.
    notes.push_back(Record{r[0], static_cast<std::uint8_t>(r[1] >> 4), static_cast<std::uint8_t>(r[1] & 0x0F),
                           static_cast<std::int16_t>(r[2] | (r[3] << 8))});
  }
  return notes;
}

const std::vector<Record>& titleNotes() {
  // Decoded once, on the first call, and kept until the program ends, so spans over the result
  // stay valid.
  static const std::vector<Record> notes = notesOf(titleTuneBytes());
  return notes;
}

std::vector<Tone> tonesOf(const std::vector<Record>& notes) {
  std::vector<Tone> tones;
  for (const Record& r : notes) {
    if (r.tone()) tones.emplace_back(r.octave, r.pitch);
  }
  return tones;
}

// Different tones of a step: the distinct (octave, pitch) among its sounding notes, so E5 E4 E4 E3 counts three.
std::size_t differentTones(std::span<const Record> step) {
  // The set drops repeats, and rests are left out, so a step of four rests counts 0.
  std::set<Tone> different;
  for (const Record& r : step) {
    if (r.tone()) different.emplace(r.octave, r.pitch);
  }
  return different.size();
}

// The player's frequency: C of octave 0 at 32.70319566 Hz doubled per octave, times the twelfth root of two per
// semitone, to the nearest hertz.
int hertz(Tone tone) {
  // Pitch 1 leaves the ratio at 1. For octave 2, pitch 6, five multiplications give about 1.3348,
  // the base is about 130.81, and the product 174.61 rounds to 175.
  double ratio = 1.0;
  for (int p = 2; p <= tone.second; ++p) ratio *= 1.059463094;
  double base = 32.70319566;
  for (int o = 1; o <= tone.first; ++o) base *= 2.0;
  return static_cast<int>(std::floor(ratio * base + 0.5));
}

// Does no bounds check, so callers must first make sure that the notes asked for lie inside the
// bytes.
std::vector<std::uint8_t> recordBytes(std::span<const std::uint8_t> bytes, std::size_t firstNote, std::size_t count) {
  const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + firstNote * kRecordSize);
  return {from, from + static_cast<std::ptrdiff_t>(count * kRecordSize)};
}

TEST(TitleTune, IsTheHeaderAnd9840NotesIn39396Bytes) {
  const auto bytes = titleTuneBytes();
  ASSERT_EQ(bytes.size(), 39396U);
  EXPECT_EQ(titleNotes().size(), 9840U);
  // Shows that no partial note or trailing byte follows the last counted one.
  EXPECT_EQ(kHeaderSize + kRecordSize * titleNotes().size(), bytes.size());
}

TEST(TitleTune, HeaderHoldsTheFillTheCountTheExtraWordAndZeros) {
  const auto bytes = titleTuneBytes();
  ASSERT_GE(bytes.size(), kHeaderSize);
  // Starts as all zeros, which covers bytes 24 to 35 without setting them below.
  std::array<std::uint8_t, kHeaderSize> expected{};
  std::fill_n(expected.begin(), 20, 0xFF);
  expected[20] = 0x70;  // 9,840
  expected[21] = 0x26;
  expected[22] = 0x01;  // the extra word, not part of the count
  expected[23] = 0x00;
  // Compares 36 bytes without knowing where the tune ends, so it relies on the size check above.
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));
}

TEST(TitleTune, EveryNoteLasts12MsWithArticulation0) {
  long totalMs = 0;
  for (const Record& r : titleNotes()) {
    ASSERT_EQ(r.durationMs, 12);
    ASSERT_EQ(r.articulation, 0);
    totalMs += r.durationMs;
  }
  EXPECT_EQ(totalMs, 118080);
}

TEST(TitleTune, Has7421TonesAnd2419RestsAndNoRecordThatIsSkipped) {
  std::size_t tones = 0;
  std::size_t rests = 0;
  for (const Record& r : titleNotes()) {
    // Without this check a skipped pitch code would show up just as a wrong total.
    EXPECT_TRUE(r.tone() || r.rest()) << "pitch code " << int{r.pitch};
    tones += r.tone();
    rests += r.rest();
  }
  EXPECT_EQ(tones, 7421U);
  EXPECT_EQ(rests, 2419U);
}

TEST(TitleTune, TonesPerOctave) {
  std::map<int, std::size_t> perOctave;
  for (const Tone& t : tonesOf(titleNotes())) ++perOctave[t.first];
  // The counts add up to the 7,421 tones of the previous test.
  const std::map<int, std::size_t> expected = {{2, 411}, {3, 2314}, {4, 2198}, {5, 1864}, {6, 605}, {7, 29}};
  EXPECT_EQ(perOctave, expected);
}

TEST(TitleTune, UsesAllTwelvePitchCodes) {
  std::set<int> codes;
  for (const Tone& t : tonesOf(titleNotes())) codes.insert(t.second);
  // tone() lets through codes 1 to 12 alone, so twelve different ones must be all of them.
  EXPECT_EQ(codes.size(), 12U);
}

TEST(TitleTune, Has56DifferentTonesFromFOfOctave2ToDOfOctave7) {
  const std::vector<Tone> tones = tonesOf(titleNotes());
  const std::set<Tone> different(tones.begin(), tones.end());
  ASSERT_EQ(different.size(), 56U);
  // Pairs are ordered by octave and then pitch, so the ends of the set are the lowest and highest
  // tones.
  EXPECT_EQ(*different.begin(), Tone(2, 6));
  EXPECT_EQ(*different.rbegin(), Tone(7, 3));
  EXPECT_EQ(hertz(*different.begin()), 175);
  EXPECT_EQ(hertz(*different.rbegin()), 4699);
}

TEST(TitleTune, StepsOfFourNotesSoundTheirShareOfDifferentTones) {
  const std::vector<Record>& notes = titleNotes();
  // subspan needs four notes left at every step, so a remainder has to stop the test here.
  ASSERT_EQ(notes.size() % kStepNotes, 0U);
  std::map<std::size_t, std::size_t> stepsByDifferentTones;
  for (std::size_t at = 0; at < notes.size(); at += kStepNotes) {
    ++stepsByDifferentTones[differentTones(std::span(notes).subspan(at, kStepNotes))];
  }
  // The steps add up to 2,460, a quarter of the 9,840 notes.
  const std::map<std::size_t, std::size_t> expected = {{4, 753}, {3, 726}, {2, 385}, {1, 381}, {0, 215}};
  EXPECT_EQ(stepsByDifferentTones, expected);
  // A step of no different tones is four rests.
  for (std::size_t at = 0; at < notes.size(); at += kStepNotes) {
    const auto step = std::span(notes).subspan(at, kStepNotes);
    // Needed as a separate check because differentTones also gives 0 for pitch codes that are
    // neither tone nor rest.
    if (differentTones(step) == 0) {
      EXPECT_TRUE(std::all_of(step.begin(), step.end(), [](const Record& r) { return r.rest(); })) << "step " << at;
    }
  }
}

TEST(TitleTune, RestsCarryOctaveBytes2To5) {
  std::set<int> octaves;
  for (const Record& r : titleNotes()) {
    if (r.rest()) octaves.insert(r.octave);
  }
  ASSERT_FALSE(octaves.empty());
  // Looks at the lowest and highest octave byte; the values between them are not checked.
  EXPECT_EQ(*octaves.begin(), 2);
  EXPECT_EQ(*octaves.rbegin(), 5);
}

TEST(TitleTune, OpensWithTenStepsOfTheECallThenTwoStepsOfRests) {
  const auto bytes = titleTuneBytes();
  // Twelve steps of four notes are read below, so 48 notes must be there.
  ASSERT_GE(bytes.size(), kHeaderSize + 48 * kRecordSize);
  // The notes are E in octaves 5, 4, 4 and 3, each 0x0C = 12 ms long. The repeated E4 is why the
  // step counts three different tones.
  const std::vector<std::uint8_t> call = {0x05, 0x50, 0x0C, 0x00, 0x04, 0x50, 0x0C, 0x00,
                                          0x04, 0x50, 0x0C, 0x00, 0x03, 0x50, 0x0C, 0x00};
  const std::vector<std::uint8_t> rests = {0x03, 0xD0, 0x0C, 0x00, 0x03, 0xD0, 0x0C, 0x00,
                                           0x02, 0xD0, 0x0C, 0x00, 0x02, 0xD0, 0x0C, 0x00};
  for (std::size_t step = 0; step < 10; ++step) {
    EXPECT_EQ(recordBytes(bytes, step * kStepNotes, kStepNotes), call) << "step " << step + 1;
  }
  for (std::size_t step = 10; step < 12; ++step) {
    EXPECT_EQ(recordBytes(bytes, step * kStepNotes, kStepNotes), rests) << "step " << step + 1;
  }
  EXPECT_EQ(differentTones(std::span(titleNotes()).first(kStepNotes)), 3U);
}

TEST(TitleTune, ClosesWithTwoStepsOfF6F4A5A4) {
  const auto bytes = titleTuneBytes();
  const std::size_t notes = titleNotes().size();
  // Keeps notes - 8 from wrapping around, since the count is unsigned.
  ASSERT_GE(notes, 8U);
  // 0x60 is pitch 6, F, and 0xA0 is pitch 10, A.
  const std::vector<std::uint8_t> last = {0x06, 0x60, 0x0C, 0x00, 0x04, 0x60, 0x0C, 0x00,
                                          0x05, 0xA0, 0x0C, 0x00, 0x04, 0xA0, 0x0C, 0x00};
  EXPECT_EQ(recordBytes(bytes, notes - 8, kStepNotes), last);
  EXPECT_EQ(recordBytes(bytes, notes - 4, kStepNotes), last);
  EXPECT_EQ(notes * kRecordSize + kHeaderSize, bytes.size()) << "nothing follows the last step";
}

}  // namespace
}  // namespace quindle::sound
