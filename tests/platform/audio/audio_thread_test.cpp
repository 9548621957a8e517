#include "platform/audio/audio_thread.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/alsa_library.h"
#include "platform/audio/monotonic_clock.h"
#include "platform/audio/square_wave.h"
#include "support/temp_folder.h"
#include "tests/platform/audio/tone_analysis.h"
#include "tests/support/growth_log.h"

namespace quindle::platform::audio {
namespace {

using namespace std::chrono_literals;

constexpr int kFramesPerMs = kSampleRate / 1000;
// Above hearing: rendered as silence, yet a tone, which starts the thread and opens the card.
constexpr std::uint16_t kInaudible = 30000;

// Generous: the tests share the machine with whole builds.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

bool alsaLoads() {
#if QUINDLE_HAVE_ALSA
  return AlsaLibrary::get() != nullptr;
#else
  return false;
#endif
}

void sleepUntil(std::uint64_t atUs) {
  const timespec deadline{static_cast<time_t>(atUs / 1'000'000), static_cast<long>(atUs % 1'000'000) * 1000};
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
}

// As the program plays: each change made at its time, stamped with its deadline so that the lengths are exact.
// The first notes may be due backMs before the call: they are all made at once, as if they had waited in the queue
// so long for the card. Returns each change's stamp.
std::vector<std::uint64_t> playInTime(SpeakerOutput& output, const std::vector<Note>& notes, int backMs = 0) {
  std::vector<std::uint64_t> stamps;
  std::uint64_t at = monotonicUs() + 2'000 - static_cast<std::uint64_t>(backMs) * 1000;
  for (const Note& note : notes) {
    sleepUntil(at);
    output.change(note.hertz, at);
    stamps.push_back(at);
    at += static_cast<std::uint64_t>(note.ms) * 1000;
  }
  return stamps;
}

std::size_t threadsOfThisProcess() {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++n;
  }
  return n;
}

// A speaker that never sounded starts nothing when switched off, however late: no thread, no library, no card.
TEST(AudioThread, StartsNothingUntilTheFirstTone) {
  const std::size_t before = threadsOfThisProcess();
  AudioThread output;
  std::this_thread::sleep_for(150ms);  // the program's end comes long after its start
  output.change(0, monotonicUs());
  output.change(0, monotonicUs());
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(threadsOfThisProcess(), before);
  EXPECT_EQ(output.status(), AudioThread::Status::opening) << "the card was looked for";
  EXPECT_EQ(output.finish(), "");
}

// No card by that name: the output goes silent, and ALSA's complaint never reaches the screen.
TEST(AudioThread, FallsSilentWithoutAWordWhereNoCardOpens) {
  ::testing::internal::CaptureStderr();
  {
    AudioThread output(AudioThread::Options{.device = "quindle-no-such-card", .recording = {}});
    output.change(440, monotonicUs());
    output.change(0, monotonicUs() + 12'000);
    EXPECT_TRUE(eventually([&] { return output.status() != AudioThread::Status::opening; }));
    EXPECT_EQ(output.status(), AudioThread::Status::unavailable);
    output.change(440, monotonicUs());
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

class AudioThreadTest : public ::testing::Test {
 protected:
  std::filesystem::path played() const { return directory_ / "played.raw"; }
  // ALSA's file device writes what it is given to a file and takes it as fast as it comes, like no card does:
  // the thread must keep the clock's time by itself.
  AudioThread::Options fileDevice() const {
    return {.device = "file:'" + played().string() + "',raw", .idleAfterMs = 50, .recording = {}};
  }
  void needAlsa() const {
    if (!alsaLoads()) GTEST_SKIP() << "libasound cannot be loaded";
  }

  test_support::TempFolder folder_{"quindle-audio"};
  std::filesystem::path directory_ = folder_.path();
};

// Each change lands on the frame of its stamp, whatever the thread's blocks: 12 ms notes stay 576 frames.
TEST_F(AudioThreadTest, PlaysEachNoteForItsLengthOnTheCard) {
  needAlsa();
  const std::vector<Note> notes = {{440, 12},  {0, 12}, {1000, 12}, {1500, 12}, {0, 24},
                                   {2637, 36}, {0, 12}, {523, 12},  {587, 12},  {0, 60}};
  {
    AudioThread output(fileDevice());
    output.change(kInaudible, monotonicUs());
    output.change(0, monotonicUs());
    ASSERT_TRUE(eventually([&] { return output.status() != AudioThread::Status::opening; }));
    ASSERT_EQ(output.status(), AudioThread::Status::open);
    ASSERT_TRUE(eventually([&] { return output.changesPlayed() == 2 && !output.streaming(); }));
    playInTime(output, notes);
    // Everything placed and rendered: the stream has gone quiet and the thread sleeps.
    EXPECT_TRUE(eventually([&] { return output.changesPlayed() == notes.size() + 2 && !output.streaming(); }));
  }
  const std::vector<std::int16_t> samples = readRaw(played());
  const std::vector<double> flat = beforeDcBlocker(samples, SquareWave::kDcCutoffHertz);
  double level = 0.0;
  for (const double x : flat) level = std::max(level, std::abs(x));
  const auto onset = firstReaching(flat, level / 2);
  ASSERT_TRUE(onset.has_value()) << samples.size() << " frames, all silent";
  expectNotes(samples, notes, static_cast<int>(*onset) - SquareWave::kRampFrames / 2);
}

using test_support::GrowthLog;

// The tones of the raw stream: where each starts (its rising edge) and how many frames it lasts.
struct Tone {
  std::size_t onset;
  std::size_t frames;
};
std::vector<Tone> tonesOf(const std::vector<std::int16_t>& samples) {
  const std::vector<double> flat = beforeDcBlocker(samples, SquareWave::kDcCutoffHertz);
  double level = 0.0;
  for (const double x : flat) level = std::max(level, std::abs(x));
  std::vector<Tone> tones;
  // Between two tones the level falls through half; within a tone it stays above it but at the wave's edges.
  constexpr std::size_t kWithinTone = 8;
  std::size_t quiet = kWithinTone;
  for (std::size_t i = 0; i < flat.size(); ++i) {
    if (std::abs(flat[i]) >= level / 2) {
      if (quiet >= kWithinTone) tones.push_back({i, 0});
      tones.back().frames = i + 1 - tones.back().onset;
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return tones;
}

// The title tune's way: turns of 12 ms, some of them silent. The first notes came while the card was opening and
// are heard late, and whole; the lateness is given back in the rests that follow, and from then on every note
// reaches the card within 40 ms of its stamp: the tune keeps with the screen.
TEST_F(AudioThreadTest, BringsTheNotesBackWithinFortyMillisecondsOfTheirStamps) {
  needAlsa();
  constexpr int kLateMs = 150;  // what a slow card takes to open
  std::vector<Note> notes;
  const std::uint16_t turn[] = {1047, 523, 659, 0, 988, 494, 587, 784, 880, 0, 698, 349};
  for (int i = 0; i < 240; ++i) notes.push_back({turn[i % std::size(turn)], 12});
  notes.push_back({0, 12});
  std::vector<std::uint64_t> stamps;
  GrowthLog growth(played());
  {
    AudioThread output(fileDevice());
    stamps = playInTime(output, notes, kLateMs);
    EXPECT_TRUE(eventually([&] { return output.changesPlayed() == notes.size() && !output.streaming(); }));
  }
  growth.stop();
  const std::vector<Tone> tones = tonesOf(readRaw(played()));
  // A tone followed by a tone is one stretch of sound between two rests.
  std::vector<std::size_t> runStarts;
  std::vector<int> runMs;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (notes[i].hertz == 0) continue;
    if (i == 0 || notes[i - 1].hertz == 0) {
      runStarts.push_back(i);
      runMs.push_back(0);
    }
    runMs.back() += notes[i].ms;
  }
  ASSERT_EQ(tones.size(), runStarts.size());
  double firstMs = 0.0;
  std::vector<double> settled;
  for (std::size_t r = 0; r < tones.size(); ++r) {
    SCOPED_TRACE("the run of tones from note " + std::to_string(runStarts[r]));
    // Whole: between the half-level edges of its ramps, the run lasts its own length, to a frame or two.
    EXPECT_NEAR(static_cast<double>(tones[r].frames), runMs[r] * kFramesPerMs, 3.0);
    const std::uint64_t reached = growth.reachedUs(tones[r].onset);
    ASSERT_NE(reached, 0u);
    // The rising edge is half a ramp into the note.
    const double latencyMs = (static_cast<double>(reached) - static_cast<double>(stamps[runStarts[r]])) / 1000.0 -
                             SquareWave::kRampFrames / 2.0 / kFramesPerMs;
    if (r == 0) firstMs = latencyMs;
    if (2 * r < tones.size()) continue;
    settled.push_back(latencyMs);
    // The watch looks every 200 us and, on a busy machine, may look late.
    EXPECT_LE(latencyMs, 50.0);
  }
  EXPECT_GT(firstMs, kLateMs) << "the first notes were heard late, not cut";
  std::sort(settled.begin(), settled.end());
  ASSERT_FALSE(settled.empty());
  EXPECT_LE(settled[settled.size() / 2], 40.0) << "the median of the second half";
}

// Destroyed with a change still far ahead, the output does not wait for it: the program's end never hangs.
TEST_F(AudioThreadTest, EndsWithChangesStillAhead) {
  needAlsa();
  AudioThread output(fileDevice());
  output.change(440, monotonicUs());
  output.change(0, monotonicUs() + 3'600'000'000);
  EXPECT_TRUE(eventually([&] { return output.changesPlayed() == 1; }));
  const std::uint64_t before = monotonicUs();
  EXPECT_EQ(output.finish(), "");
  EXPECT_LT(monotonicUs() - before, 2'000'000u);
}

// Without a card the thread renders the recording on the clock: the notes keep their lengths in the file.
TEST_F(AudioThreadTest, RecordsWhatItPlaysWithoutACard) {
  const std::vector<Note> notes = {{440, 12},  {0, 12},    {1000, 12}, {1500, 12}, {0, 24},   {175, 36}, {0, 12},
                                   {4699, 12}, {2637, 12}, {0, 36},    {523, 12},  {587, 12}, {0, 60}};
  const auto path = directory_ / "speaker.wav";
  auto created = WavRecording::create(path.string());
  ASSERT_TRUE(created.recording) << created.error;
  {
    AudioThread output(AudioThread::Options{.soundCard = false, .recording = std::move(created.recording)});
    playInTime(output, notes);
    EXPECT_EQ(output.finish(), "");
  }
  const WavFile file = readWav(path);
  EXPECT_EQ(file.problem, "");
  EXPECT_EQ(file.dataSize, file.fileSize - 44);
  expectNotes(file.samples, notes);
}

// A recording into a pipe whose reader stopped reading holds nothing: the changes go on being taken at once, and
// the end comes within its second with the reason.
TEST_F(AudioThreadTest, ARecordingThatCannotKeepUpHoldsNothing) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    AudioThread output(AudioThread::Options{.soundCard = false, .recording = std::make_unique<WavRecording>(ends[1])});
    std::vector<Note> notes;
    for (int i = 0; i < 300; ++i) notes.push_back({static_cast<std::uint16_t>(i % 2 ? 660 : 440), 12});
    playInTime(output, notes);
    const std::uint64_t before = monotonicUs();
    const std::string problem = output.finish();
    EXPECT_NE(problem.find("did not keep up"), std::string::npos) << problem;
    EXPECT_LT(monotonicUs() - before, 1'500'000u);
  }
  close(ends[0]);
}

}  // namespace
}  // namespace quindle::platform::audio
