// The PC speaker's sound as samples: a square wave that follows the speaker's changes, shared by every output that
// makes sound (the sound card, the WAV file). Pure: it only turns frequencies into 16-bit samples at 48 kHz.
#pragma once

#include <cstdint>
#include <span>

namespace quindle::platform::audio {

// 48 kHz makes a 12 ms note exactly 576 frames.
inline constexpr int kSampleRate = 48000;

class SquareWave {
 public:
  // Frames a start or a stop takes to fade in or out: 2 ms, short enough for 12 ms notes, long enough not to click.
  static constexpr int kRampFrames = kSampleRate / 500;
  // Above this the wave is inaudible and cannot be drawn at 48 kHz: it is rendered as silence.
  static constexpr std::uint16_t kHighestHertz = 20000;
  // The one-pole DC blocker's corner: a note that ends mid-period leaves no offset behind.
  static constexpr double kDcCutoffHertz = 20.0;

  // From the next frame on the wave sounds hertz (0: silent). A change of frequency keeps the phase; a start
  // and a stop ramp over kRampFrames.
  void setFrequency(std::uint16_t hertz);
  void render(std::span<std::int16_t> out);
  // Nothing but zeros comes out until the next tone: the stop's ramp and the DC blocker's tail have died away.
  bool silent() const { return level_ == 0.0 && !on_ && dcOut_ == 0.0; }

 private:
  double nextSample();

  bool on_ = false;         // the level rises towards full, else falls towards silence
  double level_ = 0.0;      // 0..1, the position along the ramp
  double phase_ = 0.0;      // 0..1 within a period; the first half is high
  double increment_ = 0.0;  // phase per frame of the frequency sounding (kept through a stop's ramp)
  double dcIn_ = 0.0;       // the DC blocker's previous input and output
  double dcOut_ = 0.0;
};

}  // namespace quindle::platform::audio
