// The speaker recorded to a WAV file (16-bit mono PCM at 48 kHz) through the square wave the sound card plays,
// written as the changes arrive. The header's sizes are brought up to date with every write, so a run that a
// signal ends leaves a file that plays up to its last write.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/square_wave.h"
#include "platform/speaker_output.h"

namespace quindle::platform::audio {

class WavOutput final : public SpeakerOutput {
 public:
  // A silence longer than this is cut to it: a recording of the tunes, not of the minutes between them.
  static constexpr std::int64_t kLongestSilenceFrames = kSampleRate;
  // The format's 32-bit sizes end a recording at about 12 hours of sound.
  static constexpr std::uint64_t kMostDataBytes = 0xFFFFFFFFULL - 36 - 1;

  struct Created {
    std::unique_ptr<WavOutput> output;
    std::string error;  // why there is none: the system's reason
  };
  // Creates the file, or empties it. A terminal is refused: the samples are no text.
  static Created create(const std::string& path);

  // Takes a file just opened for writing, empty, and writes the header at its start.
  explicit WavOutput(int fd);
  ~WavOutput() override;
  WavOutput(const WavOutput&) = delete;
  WavOutput& operator=(const WavOutput&) = delete;

  // The recording starts with the first tone; a change never moves back in time.
  void change(std::uint16_t hertz, std::uint64_t atUs) override;
  // Plays the last sound out, writes what is left and closes the file: the first problem met, or "".
  std::string finish();

 private:
  std::int64_t frameOf(std::uint64_t atUs) const;
  void renderUntil(std::int64_t frame);
  void flush();
  void writeHeader();
  void fail(const std::string& problem);

  int fd_;
  bool seekable_ = true;  // false for a pipe: the header keeps the sizes of a stream of unknown length
  SquareWave wave_;
  std::uint16_t hertz_ = 0;
  bool started_ = false;
  std::uint64_t originUs_ = 0;  // the stamp heard at originFrame_
  std::int64_t originFrame_ = 0;
  std::int64_t frames_ = 0;  // rendered so far
  std::vector<std::uint8_t> pending_;
  std::uint64_t fileBytes_ = 0;  // written to the file, header included
  std::string error_;
  bool finished_ = false;
};

}  // namespace quindle::platform::audio
