// The players' side of the bench's handshake, shared by our renderer's player and the ncurses one: each byte on
// the control pipe asks for the next recorded frame, and a byte back says all of its output has been written.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "bench/peers/recorded_frames.h"

namespace quindle::bench {

inline constexpr char kNextFrame = 'f';
inline constexpr char kQuit = 'q';
inline constexpr char kReady = 'r';

struct PlayerArguments {
  std::string_view framesFile;
  std::string_view colours;  // "16", "256" or "truecolor"
  int controlFd = -1;        // -1: show the first frame and wait to be ended (start-up timing)
  int ackFd = -1;
};

// FRAMES COLOURS [CONTROL ACK]; false when they do not parse.
bool parsePlayerArguments(int argc, char** argv, int first, PlayerArguments& out);

// Says ready, then draws a frame per request until told to quit or the frames run out. Returns the exit code.
int serveFrames(const std::vector<RecordedFrame>& frames, const PlayerArguments& arguments,
                const std::function<void(const RecordedFrame&)>& draw);

}  // namespace quindle::bench
