/*
 * Asks a terminal about its abilities, then feeds what it sends to an input decoder, which parts
 * the replies from the keys typed meanwhile. The replies build up in ProbeAnswers until they are
 * complete, the time is up or the descriptor gives no more.
 */
#include "support/probe_terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/terminal/input_decoder.h"

namespace quindle::test_support {

ProbeResult probeTerminal(int inFd, int outFd, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  // Set before the question goes out, so time spent asking comes off the wait for the answers.
  const auto deadline = start + std::chrono::milliseconds(timeoutMs);
  auto elapsedMs = [start] {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  };
  ProbeResult result;
  result.asked = platform::terminal::askTerminal(inFd, outFd, timeoutMs);
  if (!result.asked) return result;
  platform::terminal::InputDecoder decoder;
  // Has to be set before the first bytes are fed, as a cursor report can look just like a modified
  // function key.
  decoder.expectCursorReports(platform::terminal::kProbeCursorReports);
  platform::terminal::ProbeAnswers answers;
  while (!answers.complete()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd in{inFd, POLLIN, 0};
    const int ready = poll(&in, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(in.revents & POLLIN)) break;
    char buffer[4096];
    const ssize_t n = ::read(inFd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    decoder.feed(std::string_view(buffer, static_cast<std::size_t>(n)), elapsedMs());
    for (const auto& reply : decoder.takeReplies()) answers.take(reply);
  }
  // Puts the decoder's clock a minute ahead, so that an unfinished sequence is not still held back
  // when the keys are taken.
  decoder.tick(elapsedMs() + 60'000);
  result.keys = decoder.take();
  result.abilities = answers.abilities();
  return result;
}

}  // namespace quindle::test_support
