#include "platform/audio/wav_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/audio/tone_analysis.h"

namespace quindle::platform::audio {
namespace {

// Where the program's clock happens to stand when the first note plays.
constexpr std::uint64_t kFirstStampUs = 7'000'123;

class WavOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quindle-wav-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  std::unique_ptr<WavOutput> create() {
    auto created = WavOutput::create(path().string());
    EXPECT_TRUE(created.output) << created.error;
    return std::move(created.output);
  }
  // Each note's change at its stamp, one after the other; the last change is an off.
  static void play(WavOutput& wav, const std::vector<Note>& notes) {
    std::uint64_t at = kFirstStampUs;
    for (const Note& note : notes) {
      wav.change(note.hertz, at);
      at += static_cast<std::uint64_t>(note.ms) * 1000;
    }
    wav.change(0, at);
  }
  std::filesystem::path path() const { return directory_ / "speaker.wav"; }

  std::filesystem::path directory_;
};

void expectHeaderMatchesFile(const WavFile& wav) {
  EXPECT_EQ(wav.problem, "");
  EXPECT_EQ(wav.riffSize, wav.fileSize - 8);
  EXPECT_EQ(wav.dataSize, wav.fileSize - 44);
}

TEST_F(WavOutputTest, HoldsEachNoteAtItsFrequencyForItsLength) {
  const std::vector<Note> notes = {{440, 12},  {0, 12},    {1000, 12}, {1500, 12}, {0, 24},   {175, 36},
                                   {0, 12},    {4699, 12}, {2637, 12}, {0, 12},    {65, 48},  {0, 12},
                                   {880, 100}, {0, 36},    {523, 12},  {587, 12},  {659, 12}, {0, 60}};
  auto wav = create();
  play(*wav, notes);
  ASSERT_EQ(wav->finish(), "");
  const WavFile file = readWav(path());
  expectHeaderMatchesFile(file);
  expectNotes(file.samples, notes);
}

// Changes that repeat the frequency sounding move nothing; the offs before the first tone are no part of it.
TEST_F(WavOutputTest, StartsWithTheFirstToneAndIgnoresRepeats) {
  auto wav = create();
  wav->change(0, 1'000'000);
  wav->change(0, 2'000'000);
  wav->change(440, kFirstStampUs);
  wav->change(440, kFirstStampUs + 5'000);
  wav->change(0, kFirstStampUs + 12'000);
  wav->change(0, kFirstStampUs + 20'000);
  wav->change(1000, kFirstStampUs + 24'000);
  wav->change(0, kFirstStampUs + 36'000);
  ASSERT_EQ(wav->finish(), "");
  expectNotes(readWav(path()).samples, {{440, 12}, {0, 12}, {1000, 12}, {0, 12}});
}

// A silence over a second is cut to one; a long tone is never cut.
TEST_F(WavOutputTest, CutsLongSilencesToASecond) {
  struct Case {
    int restMs;
    int heardRestMs;
  } cases[] = {{500, 500}, {1000, 1000}, {5000, 1000}, {600'000, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.restMs);
    auto wav = create();
    play(*wav, {{440, 3000}, {0, c.restMs}, {880, 12}, {0, 12}});
    ASSERT_EQ(wav->finish(), "");
    expectNotes(readWav(path()).samples, {{440, 3000}, {0, c.heardRestMs}, {880, 12}, {0, 12}});
  }
}

// The header is brought up to date with every write: a run ended by a signal leaves a file that plays.
TEST_F(WavOutputTest, KeepsTheHeaderTrueWhileRecording) {
  auto wav = create();
  std::vector<Note> notes;
  for (int i = 0; i < 30; ++i) notes.push_back({static_cast<std::uint16_t>(i % 2 ? 660 : 440), 12});
  play(*wav, notes);
  const WavFile file = readWav(path());
  expectHeaderMatchesFile(file);
  EXPECT_GE(file.samples.size(), static_cast<std::size_t>(kSampleRate / 10)) << "written as the notes arrive";
}

TEST_F(WavOutputTest, ReportsAFileThatCannotBeWritten) {
  const auto missing = WavOutput::create((directory_ / "no-such-folder" / "speaker.wav").string());
  EXPECT_FALSE(missing.output);
  EXPECT_NE(missing.error.find("No such file or directory"), std::string::npos) << missing.error;
  const auto full = WavOutput::create("/dev/full");
  EXPECT_FALSE(full.output);
  EXPECT_NE(full.error.find("No space left on device"), std::string::npos) << full.error;
}

// To a pipe the header cannot be gone back to: it says so with the sizes of a stream of unknown length.
TEST_F(WavOutputTest, StreamsToAPipe) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    WavOutput wav(ends[1]);
    play(wav, {{440, 12}, {0, 12}});
    ASSERT_EQ(wav.finish(), "");
  }
  std::vector<std::uint8_t> bytes(1 << 16);
  const ssize_t n = read(ends[0], bytes.data(), bytes.size());
  close(ends[0]);
  ASSERT_GT(n, 44);
  for (const std::size_t at : {4u, 40u}) {
    EXPECT_EQ(bytes[at] & bytes[at + 1] & bytes[at + 2] & bytes[at + 3], 0xFF) << "size at " << at;
  }
}

// A pipe whose reader has gone ends the recording with a reason, not the program with SIGPIPE.
TEST_F(WavOutputTest, StopsRecordingToAPipeNobodyReads) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  WavOutput wav(ends[1]);
  play(wav, {{440, 200}, {0, 12}});
  EXPECT_NE(wav.finish().find("Broken pipe"), std::string::npos);
}

}  // namespace
}  // namespace quindle::platform::audio
