#include "platform/audio/frame_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/audio/square_wave.h"

namespace quindle::platform::audio {
namespace {

// A simulated sound card next to the monotonic clock: it plays at its own rate, off by some ppm, and reports
// its position a granule at a time (some cards only move their pointer a period at a time).
struct Card {
  double ppm;
  std::int64_t granule;
};

constexpr std::int64_t kPeriod = 240;
constexpr std::int64_t kBuffer = 4 * kPeriod;
constexpr std::uint64_t kCardStartUs = 1'000'000;
constexpr std::uint64_t kNoteUs = 12'000;
constexpr std::int64_t kNoteFrames = 576;

double framesPerUs(const Card& card) { return kSampleRate * (1.0 + card.ppm * 1e-6) / 1e6; }
std::int64_t cardPointer(const Card& card, std::uint64_t nowUs) {
  const auto heard = static_cast<std::int64_t>(static_cast<double>(nowUs - kCardStartUs) * framesPerUs(card));
  return heard / card.granule * card.granule;
}
double cardHeardUs(const Card& card, std::int64_t frame) {
  return static_cast<double>(kCardStartUs) + static_cast<double>(frame) / framesPerUs(card);
}

// Ten minutes of 12 ms notes, the program stamping each at its time and the audio thread writing a period
// whenever the card has room. Each note keeps its 576 frames, none comes too late for its frame, and the time
// from stamp to sound stays put: without re-anchoring it would wander 48 ms at 80 ppm, and an anchor taken
// straight from coarse reports would move notes by up to a period.
TEST(FrameClock, KeepsNotesInPlaceOnACardThatDrifts) {
  const Card cards[] = {{0, 1}, {80, 1}, {-80, 1}, {80, kPeriod}, {-80, kPeriod}, {-20, 64}};
  for (const Card& card : cards) {
    SCOPED_TRACE("card at " + std::to_string(card.ppm) + " ppm, reporting every " + std::to_string(card.granule));
    FrameClock clock(kPeriod, kBuffer);
    clock.start(0, kCardStartUs);
    std::int64_t written = 0;
    std::uint64_t nextStamp = kCardStartUs + 100'000;
    std::int64_t previousFrame = -1;
    int late = 0;
    int uneven = 0;
    double firstDelayUs = 0.0;
    double widestDriftUs = 0.0;
    constexpr std::uint64_t kRunUs = 600'000'000;
    for (std::uint64_t now = kCardStartUs; now < kCardStartUs + kRunUs; now += 1000) {
      while (written + kPeriod <= cardPointer(card, now) + kBuffer) {
        while (nextStamp <= now && clock.frameAt(nextStamp) < written + kPeriod) {
          const std::int64_t wanted = clock.frameAt(nextStamp);
          // A note on the edge of a block may fall a frame behind it after the anchor moved a little.
          if (wanted < written - 2) ++late;
          const std::int64_t frame = std::max(wanted, written);
          if (previousFrame >= 0 && std::abs(frame - previousFrame - kNoteFrames) > 2) ++uneven;
          const double delayUs = cardHeardUs(card, frame) - static_cast<double>(nextStamp);
          if (previousFrame < 0) firstDelayUs = delayUs;
          widestDriftUs = std::max(widestDriftUs, std::abs(delayUs - firstDelayUs));
          previousFrame = frame;
          nextStamp += kNoteUs;
        }
        written += kPeriod;
        clock.measure(written, written - cardPointer(card, now), now);
      }
    }
    EXPECT_EQ(late, 0) << "notes placed too late for their frame";
    EXPECT_EQ(uneven, 0) << "notes not 576 frames apart";
    EXPECT_LT(widestDriftUs, 2'000.0) << "the time from stamp to sound wandered";
    EXPECT_GE(clock.latencyUs(), FrameClock::kMinLatencyUs);
    EXPECT_LE(clock.latencyUs(), 40'000u);
  }
}

// A card that stops for a while without reporting it (PulseAudio does, starting a stream or starved under load)
// hears everything written after that much later; one that skips, earlier. The clock follows such a step within
// a few reports instead of slewing after it for seconds, while a single stray report moves nothing.
TEST(FrameClock, FollowsACardThatStopsOrSkips) {
  struct Case {
    double stepUs;    // how much later the card's frames are heard from the step on
    int stepReports;  // how many reports in a row show it
    double movedUs;   // how far the clock's mapping follows within them
  } cases[] = {
      {20'000, 100, 20'000}, {1'858'000, 100, 1'858'000}, {-30'000, 100, -30'000}, {40'000, 1, 0}, {4'000, 100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stepUs) + " us in " + std::to_string(c.stepReports) + " reports");
    FrameClock clock(kPeriod, kBuffer);
    clock.start(0, kCardStartUs);
    // The card heard frame f at cardStart + f, plus the step while it shows.
    std::int64_t written = 0;
    std::uint64_t now = kCardStartUs;
    const auto report = [&](double offsetUs) {
      written += kPeriod;
      now += 5'000;
      const double heardUs = static_cast<double>(now - kCardStartUs) - offsetUs;
      const auto played = static_cast<std::int64_t>(heardUs * kSampleRate / 1e6);
      clock.measure(written, written - played, now);
    };
    for (int i = 0; i < 200; ++i) report(0.0);
    const double before = clock.heardAtUs(written);
    for (int i = 0; i < c.stepReports; ++i) report(c.stepUs);
    for (int i = 0; i < 3; ++i) report(c.stepReports >= 3 ? c.stepUs : 0.0);
    const double moved = clock.heardAtUs(written) - before - static_cast<double>(c.stepReports + 3) * 5'000.0;
    // Within the slew's 1,000 ppm of the time passed, and a frame's rounding.
    EXPECT_NEAR(moved, c.movedUs, 1e-3 * 5'000.0 * (c.stepReports + 3) + 50.0);
    EXPECT_EQ(clock.frameAt(now + kNoteUs) - clock.frameAt(now), kNoteFrames) << "notes keep their length";
  }
}

// A card that buffers more than the latency allows gets the latency it needs: changes still land ahead of the
// frames already written.
TEST(FrameClock, LengthensTheLatencyForADeepBuffer) {
  FrameClock clock(kPeriod, kBuffer);
  clock.start(0, kCardStartUs);
  constexpr std::int64_t kDeepDelay = 60 * kSampleRate / 1000;  // 60 ms still to be heard
  const std::uint64_t now = kCardStartUs + 500'000;
  const std::int64_t written = 500 * kSampleRate / 1000 + kDeepDelay;
  clock.measure(written, kDeepDelay, now);
  EXPECT_GT(clock.frameAt(now), written + kPeriod) << "a change stamped now falls after what is written";
  EXPECT_LE(clock.latencyUs(), 75'000u);
}

// Changes made while the card was still opening are heard late rather than cut: the first a block after the
// start, the others in step behind it; no more than a quarter of a second late, and on time again after a restart.
TEST(FrameClock, CatchesUpWithChangesMadeWhileTheCardOpened) {
  constexpr std::int64_t kFramesPerMs = kSampleRate / 1000;
  struct Case {
    std::uint64_t stampedAgoUs;  // the first change's stamp, before the stream starts
    std::int64_t firstFrame;
  } cases[] = {
      {0, 35 * kFramesPerMs},                         // on time: the latency after its stamp
      {120'000, kPeriod},                             // late: a block after the start
      {2'000'000, (35 + 250 - 2000) * kFramesPerMs},  // too late to wait for: at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stampedAgoUs);
    FrameClock clock(kPeriod, kBuffer);
    const std::uint64_t now = kCardStartUs + 5'000'000;
    const std::uint64_t first = now - c.stampedAgoUs;
    clock.start(0, now);
    clock.catchUp(first, now);
    EXPECT_NEAR(clock.frameAt(first), c.firstFrame, 1);
    EXPECT_EQ(clock.frameAt(first + kNoteUs) - clock.frameAt(first), kNoteFrames) << "the next in step";
    clock.start(0, now);
    EXPECT_EQ(clock.frameAt(now), 35 * kFramesPerMs) << "on time after a restart";
  }
}

}  // namespace
}  // namespace quindle::platform::audio
