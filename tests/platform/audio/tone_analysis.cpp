/*
 * Turns recorded 16-bit samples into measurements and checks them against a list of notes. Bytes
 * from a raw or WAV file become samples; pitch comes from their zero crossings, while edges are
 * read from a copy with the DC blocker undone. The note check brings these together, adding up
 * note lengths to know which frames to look at. The helpers keep no state between calls and return
 * an empty optional when there is nothing to measure, which the note check turns into a test
 * failure.
 */
#include "tests/platform/audio/tone_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

#include "platform/audio/square_wave.h"

namespace quindle::platform::audio {

namespace {

constexpr double kFullScale = 32767.0;
constexpr int kFramesPerMs = kSampleRate / 1000;
constexpr int kRamp = SquareWave::kRampFrames;

template <typename Sample>
std::span<const Sample> frames(const std::vector<Sample>& samples, int from, int to) {
  // Windows may reach past either end of the recording, so both bounds are clamped; one wholly
  // outside, or reversed, becomes an empty span.
  from = std::clamp(from, 0, static_cast<int>(samples.size()));
  to = std::clamp(to, from, static_cast<int>(samples.size()));
  return std::span(samples).subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

std::uint32_t little(const std::vector<std::uint8_t>& bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  // Starts at the highest byte so that each shift makes room for the next lower one: bytes 80 BB
  // give 0xBB80, 48000. The caller makes sure the bytes exist.
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::int16_t> samplesOf(const std::vector<std::uint8_t>& bytes, std::size_t from) {
  std::vector<std::int16_t> samples;
  // An odd byte at the end is dropped rather than read as half a sample.
  for (std::size_t i = from; i + 1 < bytes.size(); i += 2) {
    samples.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8)));
  }
  return samples;
}

}  // namespace

std::optional<double> measuredHertz(std::span<const std::int16_t> samples) {
  std::vector<double> crossings;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const double a = samples[i - 1];
    const double b = samples[i];
    // The crossing is placed between the two samples by a straight line: from -100 to 300 it lies
    // a quarter of a frame after the first. The signs differ, so a - b is never zero.
    if ((a < 0 && b >= 0) || (a >= 0 && b < 0)) crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
  }
  if (crossings.size() < 3) return std::nullopt;
  const double halfPeriods = static_cast<double>(crossings.size() - 1);
  // Crossings enclose one half-period fewer than their number: 11 of them spread over 240 frames
  // give 10 * 48000 / 480 = 1000 Hz.
  return halfPeriods * kSampleRate / (2.0 * (crossings.back() - crossings.front()));
}

int peakOf(std::span<const std::int16_t> samples) {
  int peak = 0;
  // Widened to int first, as the magnitude of -32768 does not fit in 16 bits.
  for (const std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

// Goertzel's algorithm: a resonator tuned to one frequency, whose last two states give the
// amplitude there as a fraction of full scale. The span must not be empty, since the result is
// divided by its size.
double levelAt(std::span<const std::int16_t> samples, double hertz) {
  const double w = 2.0 * std::numbers::pi * hertz / kSampleRate;
  const double coefficient = 2.0 * std::cos(w);
  double s1 = 0.0;
  double s2 = 0.0;
  for (const std::int16_t x : samples) {
    const double s = x / kFullScale + coefficient * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  // Rounding can push a power near zero slightly negative, which would make the root NaN.
  return 2.0 * std::sqrt(std::max(0.0, power)) / static_cast<double>(samples.size());
}

std::vector<double> beforeDcBlocker(std::span<const std::int16_t> samples, double cutoffHertz) {
  // y[n] = x[n] - x[n-1] + R y[n-1], run backwards; the rounding of y adds up to a fraction of a step.
  const double pole = std::exp(-2.0 * std::numbers::pi * cutoffHertz / kSampleRate);
  std::vector<double> x(samples.size());
  double previousX = 0.0;
  double previousY = 0.0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double y = samples[i];
    // On the right previousX is still the last frame's input. Both start at zero, so the samples
    // must begin where the stream does; a slice from the middle would come out with a constant
    // offset.
    previousX = y - pole * previousY + previousX;
    previousY = y;
    x[i] = previousX;
  }
  return x;
}

// The index counts from the start of the span, so a caller passing a window adds the window's own
// start.
std::optional<std::size_t> firstReaching(std::span<const double> samples, double threshold) {
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(samples[i]) >= threshold) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> lastReaching(std::span<const double> samples, double threshold) {
  for (std::size_t i = samples.size(); i-- > 0;) {
    if (std::abs(samples[i]) >= threshold) return i;
  }
  return std::nullopt;
}

WavFile readWav(const std::filesystem::path& path) {
  WavFile wav;
  const std::vector<std::uint8_t> bytes = readBytes(path);
  wav.fileSize = bytes.size();
  constexpr std::size_t kHeader = 44;
  // The fields below are read at fixed offsets up to byte 43 without further checks.
  if (bytes.size() < kHeader) {
    wav.problem = "shorter than a header";
    return wav;
  }
  const auto text = [&](std::size_t at, const char* expected) { return std::memcmp(&bytes[at], expected, 4) == 0; };
  wav.riffSize = little(bytes, 4, 4);
  wav.dataSize = little(bytes, 40, 4);
  if (!text(0, "RIFF") || !text(8, "WAVE") || !text(12, "fmt ") || !text(36, "data")) {
    wav.problem = "not the chunks of a plain WAV file";
  } else if (little(bytes, 16, 4) != 16 || little(bytes, 20, 2) != 1 || little(bytes, 22, 2) != 1 ||
             little(bytes, 24, 4) != 48000 || little(bytes, 28, 4) != 96000 || little(bytes, 32, 2) != 2 ||
             little(bytes, 34, 2) != 16) {
    wav.problem = "not 16-bit mono PCM at 48 kHz";
  }
  // Decoded even when a problem was noted, and up to the end of the file whatever the data size
  // says.
  wav.samples = samplesOf(bytes, kHeader);
  return wav;
}

std::vector<std::int16_t> readRaw(const std::filesystem::path& path) { return samplesOf(readBytes(path), 0); }

// Each note is measured where it should be: its frequency from its zero crossings and, next to a rest, its edges
// where its ramp passes half its level (half a ramp after its change), read with the DC blocker undone so that
// the level is flat. 12 ms notes are 576 frames.
void expectNotes(const std::vector<std::int16_t>& samples, const std::vector<Note>& notes, int firstFrame) {
  constexpr int kEdgeTolerance = 3;
  const std::vector<double> flat = beforeDcBlocker(samples, SquareWave::kDcCutoffHertz);
  int start = firstFrame;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const Note& note = notes[i];
    const int end = start + note.ms * kFramesPerMs;
    SCOPED_TRACE("note " + std::to_string(i) + " of " + std::to_string(note.hertz) + " Hz from frame " +
                 std::to_string(start));
    if (note.hertz == 0) {
      // The first two ramps are skipped to let the previous note fade; after that the peak must
      // stay below 1092.
      EXPECT_LT(peakOf(frames(samples, start + 2 * kRamp, end)), 32767 / 30) << "a rest";
    } else {
      const auto measured = measuredHertz(frames(samples, start + kRamp, end));
      ASSERT_TRUE(measured.has_value());
      EXPECT_NEAR(*measured, note.hertz, note.hertz * 0.005);
      double level = 0.0;
      for (const double x : frames(flat, start + kRamp, end)) level = std::max(level, std::abs(x));
      if (i == 0 || notes[i - 1].hertz == 0) {
        // Clamped here as well as in frames(), because the onset is counted from it: for a note at
        // frame 0 a negative start would shift the result by a ramp.
        const int from = std::max(0, start - kRamp);
        const auto onset = firstReaching(frames(flat, from, start + 2 * kRamp), level / 2);
        ASSERT_TRUE(onset.has_value());
        EXPECT_NEAR(from + static_cast<int>(*onset) - start, kRamp / 2, kEdgeTolerance) << "onset after the start";
      }
      if (i + 1 == notes.size() || notes[i + 1].hertz == 0) {
        const int from = end - kRamp;
        // The search runs backwards from two ramps past the end, so the rest must be long enough
        // to keep the next note's onset out of the window.
        const auto release = lastReaching(frames(flat, from, end + 2 * kRamp), level / 2);
        ASSERT_TRUE(release.has_value());
        EXPECT_NEAR(from + static_cast<int>(*release) - end, kRamp / 2, kEdgeTolerance) << "release after the end";
      }
    }
    start = end;
  }
}

}  // namespace quindle::platform::audio
