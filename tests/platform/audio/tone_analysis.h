// Measuring the speaker's sound in tests: the frequency from zero crossings, the level of one frequency
// (Goertzel), note edges from the envelope, and the WAV files the recording writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quindle::platform::audio {

struct Note {
  std::uint16_t hertz;  // 0: a rest
  int ms;
};

// Checks (with gtest) that the notes sound one after the other from firstFrame on: each tone at its frequency,
// the edges next to rests where the ramps put them, the rests quiet.
void expectNotes(const std::vector<std::int16_t>& samples, const std::vector<Note>& notes, int firstFrame = 0);

// The frequency of a square-ish wave from the spacing of its zero crossings (interpolated between frames);
// nullopt where fewer than three crossings fall in the samples.
std::optional<double> measuredHertz(std::span<const std::int16_t> samples);

// The largest magnitude among the samples.
int peakOf(std::span<const std::int16_t> samples);

// The amplitude of one frequency in the samples (Goertzel), as a fraction of full scale.
double levelAt(std::span<const std::int16_t> samples, double hertz);

// The samples before a one-pole DC blocker of that corner: a square's plateaus flat again, so that its level can
// be read at any frame.
std::vector<double> beforeDcBlocker(std::span<const std::int16_t> samples, double cutoffHertz);

// The first and the last frame whose magnitude reaches threshold; nullopt where none does.
std::optional<std::size_t> firstReaching(std::span<const double> samples, double threshold);
std::optional<std::size_t> lastReaching(std::span<const double> samples, double threshold);

struct WavFile {
  std::string problem;  // what is wrong with the header, empty when it is as written
  std::uint32_t riffSize = 0;
  std::uint32_t dataSize = 0;
  std::uintmax_t fileSize = 0;
  std::vector<std::int16_t> samples;
};
// Reads a 16-bit mono 48 kHz PCM WAV file with a 44-byte header; the sizes are read, not trusted.
WavFile readWav(const std::filesystem::path& path);

// Raw 16-bit little-endian samples, as ALSA's file device writes them.
std::vector<std::int16_t> readRaw(const std::filesystem::path& path);

}  // namespace quindle::platform::audio
