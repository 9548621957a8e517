// The speaker recorded to a WAV file (16-bit mono PCM at 48 kHz): the audio thread hands it the samples it plays.
// It never blocks on a pipe, and the header's sizes always say what the file holds, whatever stops the recording.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/square_wave.h"

namespace quindle::platform::audio {

class WavRecording {
 public:
  // A silence longer than this is cut to it: a recording of the tunes, not of the minutes between them.
  static constexpr std::int64_t kLongestSilenceFrames = kSampleRate;
  // The format's 32-bit sizes end a recording at about 12 hours of sound.
  static constexpr std::uint64_t kMostDataBytes = 0xFFFFFFFFULL - 36 - 1;
  // What a pipe's reader may leave untaken before the recording gives up on it: two seconds of sound.
  static constexpr std::size_t kMostWaitingBytes = 2 * kSampleRate * 2;

  struct Created {
    std::unique_ptr<WavRecording> recording;
    std::string error;      // why there is none: the system's reason, or a FIFO nobody reads
    bool noReader = false;  // a FIFO nobody reads: the program may run without the recording
  };
  // Creates the file, or empties it, without waiting: a FIFO no program reads yet is refused at once. A terminal
  // is refused: the samples are no text.
  static Created create(const std::string& path);

  // Takes a file just opened for writing, empty, and writes the header at its start. A pipe is made non-blocking.
  explicit WavRecording(int fd);
  ~WavRecording();
  WavRecording(const WavRecording&) = delete;
  WavRecording& operator=(const WavRecording&) = delete;

  // The next samples played. The recording starts with the first sound; silences are cut to a second.
  void append(std::span<const std::int16_t> samples);
  // Writes what waits (to a pipe for as long as its reader takes it, until untilUs on CLOCK_MONOTONIC), closes
  // the file, and returns the first problem met, or "".
  std::string finish(std::uint64_t untilUs);
  // The first problem met: the recording stopped there.
  const std::string& problem() const { return problem_; }

 private:
  // Writes what waits, as far as the file takes it now.
  void write();
  void updateHeader();
  void fail(const std::string& problem);

  int fd_;
  bool seekable_ = true;  // false for a pipe: the header keeps the sizes of a stream of unknown length
  bool started_ = false;
  std::int64_t silentRun_ = 0;  // the last frames that were silence
  std::vector<std::uint8_t> pending_;
  std::uint64_t fileBytes_ = 0;  // in the file, header included
  std::string problem_;
  bool finished_ = false;
};

}  // namespace quindle::platform::audio
