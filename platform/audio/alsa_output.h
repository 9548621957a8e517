// The speaker on the sound card, through ALSA: an audio thread plays the square wave of the stamped changes, each
// heard a fixed latency after its stamp, so every note keeps its length whatever the program's thread is doing.
// Where no card opens, it stays silent and says nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/speaker_output.h"

namespace quindle::platform::audio {

class AlsaOutput final : public SpeakerOutput {
 public:
  struct Options {
    std::string device = "default";  // desktops route it through PipeWire or PulseAudio
    // Silence after which the stream stops and the thread sleeps until the next change.
    std::uint32_t idleAfterMs = 1000;
    // The audio thread starts with the first change made this long after the output (0: at once): neither a
    // second thread nor ALSA and its configuration compete with the program's start-up. The changes made before
    // wait in the queue and are heard a little late, not cut short.
    std::uint32_t quietStartMs = 100;
  };
  enum class Status : std::uint8_t {
    opening,     // the card is not open yet: the changes wait for it
    open,        // the changes are heard
    unavailable  // no card, or it failed: silent for good
  };

  // Returns at once: the thread opens the card, later, off the way to the program's first screen.
  AlsaOutput() : AlsaOutput(Options{}) {}
  explicit AlsaOutput(Options options);
  // Lets what is queued play out, then ends and joins the thread.
  ~AlsaOutput() override;
  AlsaOutput(const AlsaOutput&) = delete;
  AlsaOutput& operator=(const AlsaOutput&) = delete;

  void change(std::uint16_t hertz, std::uint64_t atUs) override;

  Status status() const;
  // Changes the thread has placed in the stream so far, and whether a stream runs (else the thread sleeps).
  std::uint64_t changesPlayed() const;
  bool streaming() const;

  // What the program's thread and the audio thread share; defined with the thread.
  struct Shared;

 private:
  void startThread();

  // Shared with the thread, which keeps it should the card hang past the wait on destruction.
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  std::uint64_t createdUs_;
};

}  // namespace quindle::platform::audio
