/*
 * Runs a function in a child on a pseudo-terminal and plays the user at the other end. One loop
 * gathers the output, answers the probe, types the next input when another whole frame has come,
 * and watches for the child's end or the time limit. What is left in the terminal and the report
 * pipe is collected after the child has been reaped.
 */
#include "support/terminal_child.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>

#include "support/pseudo_terminal.h"

namespace quindle::test_support {

namespace {

constexpr auto kChildLimit = std::chrono::seconds(30);
constexpr std::string_view kFrameStart = "\x1b[?2026h";
constexpr std::string_view kFrameEnd = "\x1b[?2026l";

// How many whole frames the output holds.
std::size_t framesShown(const std::string& output) {
  std::size_t frames = 0;
  for (std::size_t at = output.find(kFrameStart); at != std::string::npos; at = output.find(kFrameStart, at + 1)) {
    // A frame still being drawn does not count, so nothing is typed into a half-drawn screen.
    if (output.find(kFrameEnd, at) == std::string::npos) break;
    ++frames;
  }
  return frames;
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
  // With the parent's copy of the write end closed, the read below can see the end of the report
  // instead of waiting for more.
  close(report[1]);

  const auto limit = std::chrono::steady_clock::now() + kChildLimit;
  std::size_t sent = 0;
  bool answered = probeAnswers.empty();
  for (;;) {
    terminal.read(outcome.output, std::chrono::milliseconds(answered ? 10 : 1));
    if (!answered && outcome.output.find("\x1b[c") != std::string::npos) {
      answered = true;
      if (!terminal.write(probeAnswers)) std::fprintf(stderr, "could not answer the probe\n");
    }
    // At most one input goes out per pass, even if several frames came at once: typed[0] needs one
    // frame, typed[1] two.
    if (sent < typed.size() && framesShown(outcome.output) > sent) {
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
