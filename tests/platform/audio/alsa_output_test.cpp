#include "platform/audio/alsa_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/alsa_library.h"
#include "platform/audio/monotonic_clock.h"
#include "platform/audio/square_wave.h"
#include "tests/platform/audio/tone_analysis.h"

namespace quindle::platform::audio {
namespace {

using namespace std::chrono_literals;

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

// No card by that name: the output goes silent, and ALSA's complaint never reaches the screen.
TEST(AlsaOutput, FallsSilentWithoutAWordWhereNoCardOpens) {
  ::testing::internal::CaptureStderr();
  {
    AlsaOutput output(AlsaOutput::Options{.device = "quindle-no-such-card", .quietStartMs = 0});
    EXPECT_TRUE(eventually([&] { return output.status() != AlsaOutput::Status::opening; }));
    EXPECT_EQ(output.status(), AlsaOutput::Status::unavailable);
    output.change(440, monotonicUs());
    output.change(0, monotonicUs() + 12'000);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

class AlsaFileOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!alsaLoads()) GTEST_SKIP() << "libasound cannot be loaded";
    std::string pattern = (std::filesystem::temp_directory_path() / "quindle-alsa-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
  }
  // ALSA's file device writes what it is given to a file and takes it as fast as it comes, like no card does:
  // the output must keep the clock's time by itself.
  AlsaOutput::Options fileDevice(std::uint32_t quietStartMs = 0) const {
    return {.device = "file:'" + (directory_ / "played.raw").string() + "',raw",
            .idleAfterMs = 50,
            .quietStartMs = quietStartMs};
  }
  std::filesystem::path directory_;
};

// Each change lands on the frame of its stamp, whatever the thread's blocks: 12 ms notes stay 576 frames. Also
// the notes played from the output's start on, before its thread and the card are there: late, and whole.
class AlsaFileOutputPlays : public AlsaFileOutput, public ::testing::WithParamInterface<bool> {};

TEST_P(AlsaFileOutputPlays, EachNoteForItsLength) {
  const bool waitForTheCard = GetParam();
  const std::vector<Note> notes = {{440, 12},  {0, 12}, {1000, 12}, {1500, 12}, {0, 24},
                                   {2637, 36}, {0, 12}, {523, 12},  {587, 12},  {0, 60}};
  {
    AlsaOutput output(fileDevice(waitForTheCard ? 0 : AlsaOutput::Options{}.quietStartMs));
    if (waitForTheCard) {
      ASSERT_TRUE(eventually([&] { return output.status() != AlsaOutput::Status::opening; }));
      ASSERT_EQ(output.status(), AlsaOutput::Status::open);
    }
    // As the program plays: each change made at its time, stamped with its deadline so that the lengths are
    // exact. The thread must not render a block before the changes that fall into it have come.
    std::uint64_t at = monotonicUs() + 20'000;
    for (const Note& note : notes) {
      const timespec deadline{static_cast<time_t>(at / 1'000'000), static_cast<long>(at % 1'000'000) * 1000};
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
      output.change(note.hertz, at);
      at += static_cast<std::uint64_t>(note.ms) * 1000;
    }
    // Everything placed and rendered: the stream has gone quiet and the thread sleeps.
    EXPECT_TRUE(eventually([&] { return output.changesPlayed() == notes.size() && !output.streaming(); }));
  }
  const std::vector<std::int16_t> samples = readRaw(directory_ / "played.raw");
  const std::vector<double> flat = beforeDcBlocker(samples, SquareWave::kDcCutoffHertz);
  double level = 0.0;
  for (const double x : flat) level = std::max(level, std::abs(x));
  const auto onset = firstReaching(flat, level / 2);
  ASSERT_TRUE(onset.has_value()) << samples.size() << " frames, all silent";
  expectNotes(samples, notes, static_cast<int>(*onset) - SquareWave::kRampFrames / 2);
}

INSTANTIATE_TEST_SUITE_P(Card, AlsaFileOutputPlays, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Open" : "FromTheStart"); });

// Destroyed with a change still far ahead, the output does not wait for it: the program's end never hangs.
TEST_F(AlsaFileOutput, EndsWithChangesStillAhead) {
  AlsaOutput output(fileDevice());
  ASSERT_TRUE(eventually([&] { return output.status() != AlsaOutput::Status::opening; }));
  output.change(440, monotonicUs());
  output.change(0, monotonicUs() + 3'600'000'000);
  EXPECT_TRUE(eventually([&] { return output.changesPlayed() == 1; }));
}

}  // namespace
}  // namespace quindle::platform::audio
