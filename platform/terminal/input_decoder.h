// The input decoder: terminal bytes (and elapsed time, for the Esc key) to PC key events and mouse events.
// Pure: no I/O inside. The terminal input loop feeds it; the fuzz target and the tests do the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices.h"

namespace quindle::platform::terminal {

class InputDecoder {
 public:
  struct Options {
    int escapeTimeoutMs = 35;      // a lone Esc is delivered this long after it arrived
    int doubleClickMs = 400;       // a second left press on the same cell within this is a double click
  };

  InputDecoder() : InputDecoder(Options{}) {}
  explicit InputDecoder(Options options);

  // Decodes bytes that arrived at nowMs (monotonic). Incomplete sequences wait for more bytes.
  void feed(std::string_view bytes, std::uint64_t nowMs);
  // Tells the decoder the time when no bytes arrived: a lone Esc (or another incomplete sequence) that has
  // waited for the timeout is resolved.
  void tick(std::uint64_t nowMs);
  // When tick must be called next, if something waits for the timeout.
  std::optional<std::uint64_t> deadline() const;

  // Where the 80x25 screen stands in the terminal (1-based terminal cell of screen cell 1,1), so that mouse
  // positions come out in screen cells. Mouse events outside the screen are dropped.
  void setOrigin(int column, int row);

  // The events decoded so far, oldest first; the list is emptied.
  std::vector<InputEvent> take();

 private:
  void decode(std::uint64_t nowMs, bool final);

  Options options_;
  std::string pending_;
  std::uint64_t pendingSince_ = 0;
  int originColumn_ = 1;
  int originRow_ = 1;
  std::vector<InputEvent> events_;
  // Double-click tracking.
  std::uint64_t lastPressMs_ = 0;
  int lastPressColumn_ = -1;
  int lastPressRow_ = -1;
  bool lastPressWasDouble_ = false;
  bool haveLastPress_ = false;
  // Mouse buttons held, for telling drags from moves.
  int buttonsHeld_ = 0;
};

}  // namespace quindle::platform::terminal
