#include "platform/audio/frame_clock.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/square_wave.h"

namespace quindle::platform::audio {

namespace {

constexpr double kUsPerFrame = 1e6 / kSampleRate;
// Each report moves the anchor a 32nd of the way: a card whose pointer moves a period at a time averages out.
constexpr double kSmoothing = 1.0 / 32.0;
// At most 1,000 ppm of correction: ten times the worst drift, and a 12 ms note changes by 12 us at most.
constexpr double kMaxSlew = 1e-3;
// Room between the end of the frames a change could still fall into and when they are heard.
constexpr double kMarginUs = 5'000.0;
constexpr std::uint64_t kMostCatchUpUs = 250'000;
// Reports this many in a row that far (beyond a block, which a card's coarse pointer may be off) from the anchor
// are a step, not a drift: a card that stopped for a while without a word (PulseAudio starting a stream, or
// starved under load) or skipped ahead. The anchor follows at once; slewed at 1,000 ppm, a 20 ms stop would keep
// the sound that much late for 20 s.
constexpr int kStepReports = 3;

}  // namespace

FrameClock::FrameClock(std::uint64_t blockFrames, std::uint64_t bufferFrames)
    : blockUs_(static_cast<double>(blockFrames) * kUsPerFrame) {
  lengthenLatency(static_cast<double>(bufferFrames) * kUsPerFrame + blockUs_ + kMarginUs);
}

void FrameClock::lengthenLatency(double neededUs) {
  if (neededUs > static_cast<double>(latencyUs_)) {
    latencyUs_ = std::min(kMaxLatencyUs, static_cast<std::uint64_t>(std::ceil(neededUs)));
  }
}

void FrameClock::start(std::int64_t frame, std::uint64_t nowUs) {
  originUs_ = static_cast<double>(nowUs) - static_cast<double>(frame) * kUsPerFrame;
  lastMeasureUs_ = nowUs;
  anchored_ = false;
  stepReports_ = 0;
  lateUs_ = 0;
}

void FrameClock::catchUp(std::uint64_t firstUs, std::uint64_t nowUs) {
  // Heard one block from now: the frames written at the start come first.
  const std::uint64_t wantedUs = nowUs + static_cast<std::uint64_t>(blockUs_);
  const std::uint64_t dueUs = firstUs + latencyUs_;
  lateUs_ = dueUs < wantedUs ? std::min(kMostCatchUpUs, wantedUs - dueUs) : 0;
}

std::uint64_t FrameClock::takeBack(std::uint64_t upToUs) {
  const std::uint64_t taken = std::min(upToUs, lateUs_);
  lateUs_ -= taken;
  return taken;
}

void FrameClock::measure(std::int64_t written, std::int64_t delayFrames, std::uint64_t nowUs) {
  const double origin = static_cast<double>(nowUs) - static_cast<double>(written - delayFrames) * kUsPerFrame;
  const bool far = std::abs(origin - originUs_) > blockUs_ + kMarginUs;
  stepReports_ = far ? stepReports_ + 1 : 0;
  if (!anchored_ || stepReports_ >= kStepReports) {
    originUs_ = origin;
    anchored_ = true;
    stepReports_ = 0;
  } else {
    const double most = kMaxSlew * static_cast<double>(nowUs - std::min(nowUs, lastMeasureUs_));
    originUs_ += std::clamp((origin - originUs_) * kSmoothing, -most, most);
  }
  lastMeasureUs_ = nowUs;
  // A change stamped now must fall after the frames written so far and the block about to be.
  lengthenLatency(heardAtUs(written) - static_cast<double>(nowUs) + blockUs_ + kMarginUs);
}

std::int64_t FrameClock::frameAt(std::uint64_t atUs) const {
  return std::llround((static_cast<double>(atUs + latencyUs_ + lateUs_) - originUs_) / kUsPerFrame);
}

double FrameClock::heardAtUs(std::int64_t frame) const { return originUs_ + static_cast<double>(frame) * kUsPerFrame; }

}  // namespace quindle::platform::audio
