// The speaker's sound: the program's thread only stamps the changes into a queue; one audio thread renders the
// square wave once and feeds every output it has, the sound card (through ALSA) and the WAV recording. Each change
// is heard a fixed latency after its stamp, so every note keeps its length whatever the program's thread is doing,
// and no output can hold the program: a card that will not open goes silent without a word, a recording that cannot
// keep up stops with its reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/audio/wav_recording.h"
#include "platform/speaker_output.h"

namespace quindle::platform::audio {

class AudioThread final : public SpeakerOutput {
 public:
  struct Options {
    bool soundCard = true;
    std::string device = "default";  // desktops route it through PipeWire or PulseAudio
    // Silence after which the stream stops and the thread sleeps until the next change.
    std::uint32_t idleAfterMs = 1000;
    std::unique_ptr<WavRecording> recording;  // none: nothing recorded
  };
  enum class Status : std::uint8_t {
    opening,     // the card is not open yet: the changes wait for it
    open,        // the changes are heard
    unavailable  // no card wanted, none, or it failed: silent for good
  };

  // Returns at once. The thread starts with the first tone (a run that never sounds starts nothing and loads no
  // library); it opens the card then, off the program's thread.
  AudioThread() : AudioThread(Options{}) {}
  explicit AudioThread(Options options);
  // Lets what is queued play out, then ends the thread (see finish()).
  ~AudioThread() override;
  AudioThread(const AudioThread&) = delete;
  AudioThread& operator=(const AudioThread&) = delete;

  void change(std::uint16_t hertz, std::uint64_t atUs) override;
  // Plays out what is queued, ends and joins the thread, and closes the recording: why the recording stopped
  // early, or "". Waits a second at most: a card that hangs is left to its thread.
  std::string finish();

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
  std::uint16_t hertz_ = 0;  // as last changed: a change to the same is none
  bool finished_ = false;
  std::string recordingProblem_;
};

}  // namespace quindle::platform::audio
