#include "platform/audio/square_wave.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quindle::platform::audio {

namespace {

// A third of full scale: loud enough, with room for the DC blocker's overshoot on low notes.
constexpr double kPeak = 1.0 / 3.0;
constexpr double kFullScale = 32767.0;
const double kDcPole = std::exp(-2.0 * std::numbers::pi * SquareWave::kDcCutoffHertz / kSampleRate);
// Below half a step of the last bit the blocker's tail is over.
constexpr double kTailEnd = 0.25 / kFullScale;

// PolyBLEP: the residual of a band-limited step, over one frame each side of an edge at phase 0.
double polyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// Smoothstep along the ramp: no corner where the fade begins or ends.
double gain(double level) { return level * level * (3.0 - 2.0 * level); }

}  // namespace

void SquareWave::setFrequency(std::uint16_t hertz) {
  if (hertz > kHighestHertz) hertz = 0;
  if (hertz == 0) {
    on_ = false;  // the last frequency goes on sounding through the ramp down
    return;
  }
  if (level_ == 0.0) phase_ = 0.0;  // a fresh start, from silence
  increment_ = static_cast<double>(hertz) / kSampleRate;
  on_ = true;
}

double SquareWave::nextSample() {
  constexpr double kStep = 1.0 / kRampFrames;
  level_ = on_ ? std::min(1.0, level_ + kStep) : std::max(0.0, level_ - kStep);
  double x = 0.0;
  if (level_ > 0.0) {
    const double dt = increment_;
    const double half = phase_ + 0.5 < 1.0 ? phase_ + 0.5 : phase_ - 0.5;
    const double square = (phase_ < 0.5 ? 1.0 : -1.0) + polyBlep(phase_, dt) - polyBlep(half, dt);
    x = square * kPeak * gain(level_);
    phase_ += dt;
    if (phase_ >= 1.0) phase_ -= 1.0;
  }
  double y = x - dcIn_ + kDcPole * dcOut_;
  dcIn_ = x;
  if (x == 0.0 && std::abs(y) < kTailEnd) y = 0.0;
  dcOut_ = y;
  return y;
}

void SquareWave::render(std::span<std::int16_t> out) {
  if (silent()) {
    std::fill(out.begin(), out.end(), std::int16_t{0});
    return;
  }
  for (std::int16_t& sample : out) {
    const double scaled = std::round(nextSample() * kFullScale);
    sample = static_cast<std::int16_t>(std::clamp(scaled, -kFullScale, kFullScale));
  }
}

}  // namespace quindle::platform::audio
