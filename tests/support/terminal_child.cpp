#include "support/terminal_child.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string_view>

#include "support/pseudo_terminal.h"

namespace quindle::test_support {

namespace {

constexpr auto kChildLimit = std::chrono::seconds(30);
constexpr std::string_view kFrameStart = "\x1b[?2026h";
constexpr std::string_view kFrameEnd = "\x1b[?2026l";
constexpr std::string_view kFullScreen = "\x1b[?1049h";

// How many whole frames the output holds: those inside synchronized output, and the short ones the renderer writes
// bare, each seen as output that came on its own (in a later read) once the full screen's first frame is whole.
struct FrameCount {
  std::size_t wrapped = 0;
  std::size_t bare = 0;
  std::size_t total() const { return wrapped + bare; }
};

std::size_t wrappedFrames(std::string_view output) {
  std::size_t frames = 0;
  for (std::size_t at = output.find(kFrameStart); at != std::string::npos; at = output.find(kFrameStart, at + 1)) {
    if (output.find(kFrameEnd, at) == std::string::npos) break;
    ++frames;
  }
  return frames;
}

// Whether the full screen (entered last) has shown a whole frame, and no synchronized update stands open.
bool betweenFrames(std::string_view output) {
  const std::size_t fullScreen = output.rfind(kFullScreen);
  if (fullScreen == std::string_view::npos) return false;
  const std::string_view screen = output.substr(fullScreen);
  return wrappedFrames(screen) > 0 && screen.rfind(kFrameEnd) > screen.rfind(kFrameStart);
}

void countArrival(FrameCount& count, const std::string& output, std::size_t arrivedAt) {
  if (arrivedAt == output.size()) return;
  const std::string_view before = std::string_view(output).substr(0, arrivedAt);
  if (output.find(kFrameStart, arrivedAt) == std::string::npos && betweenFrames(before)) ++count.bare;
  count.wrapped = wrappedFrames(output);
}

}  // namespace

TerminalChild runInTerminal(const std::function<void(int reportFd)>& body, const std::vector<std::string>& typed,
                            const std::string& probeAnswers) {
  TerminalChild outcome;
  PseudoTerminal terminal;
  int report[2] = {-1, -1};
  if (pipe(report) != 0) return outcome;
  terminal.start(
      [&] {
        close(report[0]);
        body(report[1]);
      },
      {.standardError = false, .noCoreDumps = true});
  close(report[1]);

  const auto limit = std::chrono::steady_clock::now() + kChildLimit;
  std::size_t sent = 0;
  FrameCount frames;
  bool answered = probeAnswers.empty();
  for (;;) {
    const std::size_t before = outcome.output.size();
    terminal.read(outcome.output, std::chrono::milliseconds(answered ? 10 : 1));
    countArrival(frames, outcome.output, before);
    if (!answered && outcome.output.find("\x1b[c") != std::string::npos) {
      answered = true;
      if (!terminal.write(probeAnswers)) std::fprintf(stderr, "could not answer the probe\n");
    }
    if (sent < typed.size() && frames.total() > sent) {
      const std::string& bytes = typed[sent++];
      if (!terminal.write(bytes)) {
        std::fprintf(stderr, "could not type %zu bytes into the child's terminal\n", bytes.size());
      }
    }
    if (terminal.reap(false)) break;
    if (std::chrono::steady_clock::now() > limit) {
      terminal.signalChild(SIGKILL);
      break;
    }
  }
  outcome.status = *terminal.reap(true);
  terminal.read(outcome.output, std::chrono::milliseconds(0));
  for (pollfd in{report[0], POLLIN, 0}; poll(&in, 1, 0) > 0;) {
    char buffer[4096];
    const ssize_t n = ::read(report[0], buffer, sizeof buffer);
    if (n <= 0) break;
    outcome.report.append(buffer, static_cast<std::size_t>(n));
  }
  close(report[0]);
  outcome.termiosRestored = sameSettings(terminal.settingsAtOpen(), terminal.settingsNow());
  return outcome;
}

}  // namespace quindle::test_support
