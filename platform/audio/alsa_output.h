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
  };
  enum class Status : std::uint8_t { opening, open, unavailable };

  // Returns at once: the thread opens the card, off the way to the program's first screen.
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
  // Shared with the thread, which keeps it should the card hang past the wait on destruction.
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace quindle::platform::audio
