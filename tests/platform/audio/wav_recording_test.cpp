#include "platform/audio/wav_recording.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "platform/audio/monotonic_clock.h"
#include "support/temp_folder.h"
#include "tests/platform/audio/tone_analysis.h"

namespace quindle::platform::audio {
namespace {

constexpr int kFramesPerMs = kSampleRate / 1000;

// The notes as the audio thread renders them: each change on its frame.
std::vector<std::int16_t> rendered(const std::vector<Note>& notes) {
  SquareWave wave;
  std::vector<std::int16_t> samples;
  for (const Note& note : notes) {
    wave.setFrequency(note.hertz);
    const std::size_t from = samples.size();
    samples.resize(from + static_cast<std::size_t>(note.ms * kFramesPerMs));
    wave.render(std::span(samples).subspan(from));
  }
  // The last ramp and the DC blocker's tail.
  wave.setFrequency(0);
  while (!wave.silent()) {
    const std::size_t from = samples.size();
    samples.resize(from + kFramesPerMs);
    wave.render(std::span(samples).subspan(from));
  }
  return samples;
}

void append(WavRecording& wav, const std::vector<std::int16_t>& samples) {
  // In the audio thread's blocks of 5 ms.
  constexpr std::size_t kBlock = 240;
  for (std::size_t at = 0; at < samples.size(); at += kBlock) {
    wav.append(std::span(samples).subspan(at, std::min(kBlock, samples.size() - at)));
  }
}

void expectHeaderMatchesFile(const WavFile& wav) {
  EXPECT_EQ(wav.problem, "");
  EXPECT_EQ(wav.riffSize, wav.fileSize - 8);
  EXPECT_EQ(wav.dataSize, wav.fileSize - 44);
  EXPECT_EQ(wav.dataSize % 2, 0u) << "whole frames";
}

class WavRecordingTest : public ::testing::Test {
 protected:
  std::unique_ptr<WavRecording> create() {
    auto created = WavRecording::create(path().string());
    EXPECT_TRUE(created.recording) << created.error;
    return std::move(created.recording);
  }
  std::filesystem::path path() const { return directory_ / "speaker.wav"; }

  test_support::TempFolder folder_{"quindle-wav"};
  std::filesystem::path directory_ = folder_.path();
};

TEST_F(WavRecordingTest, HoldsEachNoteAtItsFrequencyForItsLength) {
  const std::vector<Note> notes = {{440, 12},  {0, 12},    {1000, 12}, {1500, 12}, {0, 24},   {175, 36},
                                   {0, 12},    {4699, 12}, {2637, 12}, {0, 12},    {65, 48},  {0, 12},
                                   {880, 100}, {0, 36},    {523, 12},  {587, 12},  {659, 12}, {0, 60}};
  auto wav = create();
  append(*wav, rendered(notes));
  ASSERT_EQ(wav->finish(0), "");
  const WavFile file = readWav(path());
  expectHeaderMatchesFile(file);
  expectNotes(file.samples, notes);
}

// The silence before the first sound is no part of the recording; one over a second is cut to a second, however
// it falls in the blocks; a long tone never.
TEST_F(WavRecordingTest, StartsWithTheFirstSoundAndCutsLongSilencesToASecond) {
  const std::vector<std::int16_t> first = rendered({{440, 3000}});
  const std::vector<std::int16_t> second = rendered({{880, 12}});
  const auto leading = [](const std::vector<std::int16_t>& v) {
    return static_cast<int>(std::find_if(v.begin(), v.end(), [](std::int16_t x) { return x != 0; }) - v.begin());
  };
  const auto trailing = [](const std::vector<std::int16_t>& v) {
    return static_cast<int>(std::find_if(v.rbegin(), v.rend(), [](std::int16_t x) { return x != 0; }) - v.rbegin());
  };
  const auto sounding = [&](const std::vector<std::int16_t>& v) {
    return std::vector<std::int16_t>(v.begin() + leading(v), v.end() - trailing(v));
  };
  const std::vector<std::int16_t> firstSound = sounding(first);
  const std::vector<std::int16_t> secondSound = sounding(second);
  // The zeros the renderer puts between the two sounds belong to the silence.
  const int around = trailing(first) + leading(second);
  struct Case {
    int leadFrames;
    int restFrames;  // added between the two sounds
  } cases[] = {{0, 0}, {17, 24'000}, {96'000, 48'000 - around}, {0, 48'001 - around}, {300, 240'000}, {1, 2'880'000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.restFrames);
    auto wav = create();
    std::vector<std::int16_t> played(static_cast<std::size_t>(c.leadFrames));
    played.insert(played.end(), first.begin(), first.end());
    played.resize(played.size() + static_cast<std::size_t>(c.restFrames));
    played.insert(played.end(), second.begin(), second.end());
    append(*wav, played);
    ASSERT_EQ(wav->finish(0), "");
    std::vector<std::int16_t> expected = firstSound;
    expected.resize(expected.size() + static_cast<std::size_t>(
                                          std::min<int>(c.restFrames + around, WavRecording::kLongestSilenceFrames)));
    expected.insert(expected.end(), secondSound.begin(), secondSound.end());
    const WavFile file = readWav(path());
    expectHeaderMatchesFile(file);
    ASSERT_GE(file.samples.size(), expected.size());
    EXPECT_EQ(std::vector<std::int16_t>(file.samples.begin(),
                                        file.samples.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected);
    EXPECT_EQ(file.samples.size() - expected.size(), static_cast<std::size_t>(trailing(second))) << "the last tail";
  }
}

// The header is brought up to date with every write: a run a signal ends leaves a file that plays.
TEST_F(WavRecordingTest, KeepsTheHeaderTrueWhileRecording) {
  auto wav = create();
  std::vector<Note> notes;
  for (int i = 0; i < 30; ++i) notes.push_back({static_cast<std::uint16_t>(i % 2 ? 660 : 440), 12});
  append(*wav, rendered(notes));
  const WavFile file = readWav(path());
  expectHeaderMatchesFile(file);
  EXPECT_GE(file.samples.size(), static_cast<std::size_t>(kSampleRate / 10)) << "written as the notes arrive";
}

TEST_F(WavRecordingTest, ReportsAFileThatCannotBeWritten) {
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {{(directory_ / "no-such-folder" / "speaker.wav").string(), "No such file or directory"},
               {"/dev/full", "No space left on device"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto created = WavRecording::create(c.path);
    EXPECT_FALSE(created.recording);
    EXPECT_FALSE(created.noReader);
    EXPECT_NE(created.error.find(c.reason), std::string::npos) << created.error;
  }
}

// A FIFO that no program reads yet is refused at once, not waited on: the program's start does not hang on it.
TEST_F(WavRecordingTest, RefusesAtOnceAFifoNobodyReads) {
  ASSERT_EQ(mkfifo(path().c_str(), 0600), 0);
  auto created = std::async(std::launch::async, [this] { return WavRecording::create(path().string()); });
  if (created.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Let the open go, or the test would hang in the future's destructor.
    const int reader = open(path().c_str(), O_RDONLY | O_NONBLOCK);
    FAIL() << "the open waited for a reader";
    close(reader);
  }
  const auto result = created.get();
  EXPECT_FALSE(result.recording);
  EXPECT_TRUE(result.noReader);
  EXPECT_NE(result.error.find("no program reads"), std::string::npos) << result.error;
}

// To a pipe the header cannot be gone back to: it says so with the sizes of a stream of unknown length.
TEST_F(WavRecordingTest, StreamsToAPipe) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    WavRecording wav(ends[1]);
    append(wav, rendered({{440, 12}, {0, 12}}));
    ASSERT_EQ(wav.finish(monotonicUs() + 1'000'000), "");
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
TEST_F(WavRecordingTest, StopsRecordingToAPipeNobodyReads) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  WavRecording wav(ends[1]);
  append(wav, rendered({{440, 200}}));
  EXPECT_NE(wav.finish(monotonicUs() + 1'000'000).find("Broken pipe"), std::string::npos);
}

// A reader that stops reading holds no write: what it leaves waits, and past two seconds of sound the recording
// stops with its reason; at the end the last bytes are waited for only until the deadline.
TEST_F(WavRecordingTest, NeverWaitsOnAReaderThatStopsReading) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::vector<Note> notes;
  for (int i = 0; i < 400; ++i) notes.push_back({static_cast<std::uint16_t>(i % 2 ? 660 : 440), 12});
  const std::vector<std::int16_t> samples = rendered(notes);
  WavRecording wav(ends[1]);
  auto recorded = std::async(std::launch::async, [&] {
    append(wav, samples);  // 4.8 s of sound, far more than the pipe holds
    return wav.problem();
  });
  const bool returned = recorded.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!returned) close(ends[0]);  // the write gets EPIPE and the test ends
  ASSERT_TRUE(returned) << "the recording waited on the pipe";
  EXPECT_NE(recorded.get().find("did not keep up"), std::string::npos);

  int again[2];
  ASSERT_EQ(pipe(again), 0);
  WavRecording last(again[1]);
  append(last, rendered({{440, 1000}}));  // more than the pipe holds, less than the recording lets wait
  EXPECT_EQ(last.problem(), "");
  const std::uint64_t before = monotonicUs();
  EXPECT_NE(last.finish(before + 100'000).find("stopped reading"), std::string::npos);
  EXPECT_LT(monotonicUs() - before, 5'000'000u) << "the end waited past its deadline";
  close(ends[0]);
  close(again[0]);
}

// A size limit (ulimit -f, with SIGXFSZ ignored as the program does) or a full disk stops the recording with its
// reason, and the header says what the file holds: whole frames, up to the last write that went through.
TEST_F(WavRecordingTest, KeepsTheHeaderTrueWhenTheFileCannotGrow) {
  struct Case {
    rlim_t limit;
    bool created;
  } cases[] = {{20, false}, {44, true}, {45, true}, {1000, true}, {9'601, true}, {100'000, true}};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    std::filesystem::remove(path());
    std::string problem;
    bool created = false;
    {
      rlimit limited = saved;
      limited.rlim_cur = c.limit;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
      auto made = WavRecording::create(path().string());
      created = made.recording != nullptr;
      if (created) {
        append(*made.recording, rendered({{440, 1500}}));
        problem = made.recording->problem();
        made.recording->finish(0);
      } else {
        problem = made.error;
      }
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    }
    EXPECT_EQ(created, c.created);
    EXPECT_NE(problem.find("File too large"), std::string::npos) << problem;
    if (!created) continue;
    const WavFile file = readWav(path());
    expectHeaderMatchesFile(file);
    EXPECT_LE(file.fileSize, c.limit);
    EXPECT_GE(file.fileSize + 1, c.limit) << "all that the limit let through is kept";
  }
  sigaction(SIGXFSZ, &previous, nullptr);
}

}  // namespace
}  // namespace quindle::platform::audio
