#include "platform/audio/square_wave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "tests/platform/audio/tone_analysis.h"

namespace quindle::platform::audio {
namespace {

constexpr int kFramesPerMs = kSampleRate / 1000;

// A run of the wave: each step sets a frequency and renders that many frames.
struct Step {
  std::uint16_t hertz;
  int frames;
};

std::vector<std::int16_t> render(SquareWave& wave, const std::vector<Step>& steps) {
  std::vector<std::int16_t> out;
  for (const Step& step : steps) {
    wave.setFrequency(step.hertz);
    const std::size_t from = out.size();
    out.resize(from + static_cast<std::size_t>(step.frames));
    wave.render(std::span(out).subspan(from));
  }
  return out;
}

std::vector<std::int16_t> render(const std::vector<Step>& steps) {
  SquareWave wave;
  return render(wave, steps);
}

std::span<const std::int16_t> frames(const std::vector<std::int16_t>& samples, int from, int to) {
  return std::span(samples).subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

// The pitches the program plays, its lowest and highest among them; the level stays near a third of full
// scale, the DC blocker's overshoot on low notes included, and nothing clips.
TEST(SquareWave, SoundsEachPitchAtAThirdOfFullScale) {
  for (const std::uint16_t hertz : {65, 175, 440, 2000, 4699, 15804}) {
    SCOPED_TRACE(hertz);
    const auto out = render({{hertz, 500 * kFramesPerMs}});
    const auto steady = frames(out, 100 * kFramesPerMs, 500 * kFramesPerMs);
    const auto measured = measuredHertz(steady);
    ASSERT_TRUE(measured.has_value());
    EXPECT_NEAR(*measured, hertz, hertz * 0.002);
    const double peak = peakOf(steady) / 32767.0;
    EXPECT_GT(peak, 0.25);
    EXPECT_LT(peak, 0.6);
  }
}

// Half-periods lengths on each side of a change of frequency: a phase that restarted would leave one shorter
// than either frequency's.
TEST(SquareWave, KeepsThePhaseThroughAChangeOfFrequency) {
  constexpr std::uint16_t kFrom = 1000;  // half-period 24 frames
  constexpr std::uint16_t kTo = 1500;    // 16 frames
  for (const int at : {240, 250, 257, 263, 271}) {
    SCOPED_TRACE(at);
    const auto out = render({{kFrom, at}, {kTo, 480}});
    std::vector<double> crossings;
    for (std::size_t i = 1; i < out.size(); ++i) {
      const double a = out[i - 1];
      const double b = out[i];
      if ((a < 0) != (b < 0)) crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
    }
    for (std::size_t i = 1; i < crossings.size(); ++i) {
      if (crossings[i] < at - 60 || crossings[i - 1] > at + 60) continue;
      const double half = crossings[i] - crossings[i - 1];
      EXPECT_GE(half, 16.0 - 0.5) << "half-period ending at " << crossings[i];
      EXPECT_LE(half, 24.0 + 0.5) << "half-period ending at " << crossings[i];
    }
  }
}

// A naive square at 4,699 Hz folds its harmonics back below 24 kHz: the 7th lands on 15,107 Hz and the 9th on
// 5,709 Hz at a seventh and a ninth of the fundamental. Band-limited edges leave them far lower.
TEST(SquareWave, EdgesAreBandLimited) {
  const auto out = render({{4699, 600 * kFramesPerMs}});
  const auto steady = frames(out, 100 * kFramesPerMs, 600 * kFramesPerMs);
  const double fundamental = levelAt(steady, 4699);
  for (const double alias : {15107.0, 5709.0}) {
    SCOPED_TRACE(alias);
    EXPECT_LT(levelAt(steady, alias), fundamental * 0.03);  // below -30 dB
  }
}

// Notes that end in mid-period leave an offset behind without a DC blocker; with one the sound returns to an
// exact zero and, taken whole, has no DC.
TEST(SquareWave, LeavesNoOffsetBehind) {
  SquareWave wave;
  const auto out = render(wave, {{175, 576}, {0, 576}, {175, 300}, {233, 400}, {0, 1200 * kFramesPerMs}});
  const double sum = std::accumulate(out.begin(), out.end(), 0.0);
  const double magnitude =
      std::accumulate(out.begin(), out.end(), 0.0, [](double a, std::int16_t s) { return a + std::abs(s); });
  EXPECT_LT(std::abs(sum), magnitude * 0.002);
  EXPECT_EQ(peakOf(frames(out, static_cast<int>(out.size()) - 100 * kFramesPerMs, static_cast<int>(out.size()))), 0);
  EXPECT_TRUE(wave.silent());
}

// A start and a stop fade over a couple of milliseconds: no click at either end.
TEST(SquareWave, RampsAtStartAndStop) {
  const int ramp = SquareWave::kRampFrames;
  const auto out = render({{440, 50 * kFramesPerMs}, {0, 50 * kFramesPerMs}});
  const int full = peakOf(frames(out, 20 * kFramesPerMs, 50 * kFramesPerMs));
  const int stop = 50 * kFramesPerMs;
  EXPECT_LT(peakOf(frames(out, 0, ramp / 8)), full / 10) << "at the start";
  EXPECT_GT(peakOf(frames(out, ramp, ramp + 2 * 55)), full * 8 / 10) << "full once the ramp is over";
  EXPECT_GT(peakOf(frames(out, stop, stop + ramp / 8)), full * 8 / 10) << "the stop fades, not cuts";
  EXPECT_LT(peakOf(frames(out, stop + ramp, stop + ramp + 2 * 55)), full / 10) << "after the stop";
}

}  // namespace
}  // namespace quindle::platform::audio
