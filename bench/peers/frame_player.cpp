/*
 * Reads a player's command line and runs its loop: a ready byte goes out first, then each request
 * byte brings one drawing, while frames remain, and one answering byte after draw has returned.
 */
#include "bench/peers/frame_player.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace quindle::bench {
namespace {

bool parseFd(const char* text, int& fd) {
  const char* end = text + std::strlen(text);
  // The whole text must be consumed, so "7x" is refused; empty or overflowing text leaves fd as it
  // was, and its starting -1 fails the range test.
  return std::from_chars(text, end, fd).ptr == end && fd >= 0;
}

bool sendByte(int fd, char byte) {
  ssize_t n;
  do n = ::write(fd, &byte, 1);
  while (n < 0 && errno == EINTR);
  return n == 1;
}

}  // namespace

bool parsePlayerArguments(int argc, char** argv, int first, PlayerArguments& out) {
  if (argc != first + 2 && argc != first + 4) return false;
  out.framesFile = argv[first];
  out.colours = argv[first + 1];
  if (out.colours != "16" && out.colours != "256" && out.colours != "truecolor") return false;
  if (argc == first + 4) return parseFd(argv[first + 2], out.controlFd) && parseFd(argv[first + 3], out.ackFd);
  return true;
}

int serveFrames(const std::vector<RecordedFrame>& frames, const PlayerArguments& arguments,
                const std::function<void(const RecordedFrame&)>& draw) {
  if (frames.empty()) return 1;
  if (arguments.controlFd < 0) {
    draw(frames.front());
    for (;;) ::pause();
  }
  if (!sendByte(arguments.ackFd, kReady)) return 1;
  for (std::size_t next = 0;;) {
    char request = 0;
    const ssize_t n = ::read(arguments.controlFd, &request, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1 || request == kQuit) return 0;
    // Past the last frame a request draws nothing but is still answered; the loop ends on kQuit, a
    // closed pipe or a failed read or write.
    if (next < frames.size()) draw(frames[next++]);
    if (!sendByte(arguments.ackFd, kNextFrame)) return 1;
  }
}

}  // namespace quindle::bench
