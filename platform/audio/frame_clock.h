// Where on a sound card's stream of frames a stamped speaker change is heard: the change's time on the monotonic
// clock plus a fixed latency, mapped to a frame. Cards drift from that clock by tens of ppm, so the mapping is
// re-anchored from the delay the card reports, smoothed and slew-limited so that coarse reports move no note; a
// card that stops or skips is followed at once.
#pragma once

#include <cstdint>

namespace quindle::platform::audio {

class FrameClock {
 public:
  // The shortest latency between a change's stamp and its sound; more where the card buffers more.
  static constexpr std::uint64_t kMinLatencyUs = 35'000;
  static constexpr std::uint64_t kMaxLatencyUs = 250'000;

  // blockFrames: frames rendered at a time (the card's period): a change must arrive before its whole block is.
  // bufferFrames: how far ahead of the sound the frames are written, at most.
  FrameClock(std::uint64_t blockFrames, std::uint64_t bufferFrames);

  // The stream (re)starts: frame is heard at nowUs. The next measure() anchors the clock on the card.
  void start(std::int64_t frame, std::uint64_t nowUs);
  // The first change of the stream, stamped firstUs, came later than the latency allows (the card was still
  // opening): it and the changes after it are heard that much later, until the next start, rather than cut short.
  // By a quarter of a second at most.
  void catchUp(std::uint64_t firstUs, std::uint64_t nowUs);
  // Takes back up to upToUs of the catch-up, at a moment the speaker is silent: the rest that is sounding is
  // shortened by as much and the notes after it come that much closer to their stamps. Returns what it took.
  std::uint64_t takeBack(std::uint64_t upToUs);
  std::uint64_t lateUs() const { return lateUs_; }
  // The card reports, at nowUs, that delayFrames of the frames written before frame `written` are still to be heard.
  void measure(std::int64_t written, std::int64_t delayFrames, std::uint64_t nowUs);

  // The frame at which a change stamped atUs is heard.
  std::int64_t frameAt(std::uint64_t atUs) const;
  // When frame is heard, in microseconds on the monotonic clock.
  double heardAtUs(std::int64_t frame) const;
  std::uint64_t latencyUs() const { return latencyUs_; }
  bool anchored() const { return anchored_; }

 private:
  void lengthenLatency(double neededUs);

  double blockUs_;
  double originUs_ = 0.0;  // when frame 0 is heard
  std::uint64_t latencyUs_ = kMinLatencyUs;
  std::uint64_t lateUs_ = 0;  // the catch-up
  std::uint64_t lastMeasureUs_ = 0;
  int stepReports_ = 0;  // reports in a row far from the anchor
  bool anchored_ = false;
};

}  // namespace quindle::platform::audio
