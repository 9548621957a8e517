/*
 * Turns environment variables into backend options and builds the machine on standard input and
 * output. The terminal check comes first, then the session's takeover, then the machine that
 * receives the session; failure of either of the first two returns an error and no machine.
 */
#include "platform/terminal/terminal_machine.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace quindle::platform::terminal {

namespace {

constexpr int kMaxEscapeTimeoutMs = 10000;

// The view points into the process environment, so a later setenv of that name can invalidate it.
std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

TerminalMachine::Options TerminalMachine::optionsFromEnvironment() {
  Options options;
  const std::string escape(environment("QUINDLE_ESC_TIMEOUT_MS"));
  if (!escape.empty()) {
    char* end = nullptr;
    const long ms = std::strtol(escape.c_str(), &end, 10);
    // The whole text must be a number in range: "50" is taken, "50ms" stops at 'm' and leaves the
    // default 35. The upper bound also keeps the cast to int lossless.
    if (*end == '\0' && ms >= 0 && ms <= kMaxEscapeTimeoutMs) options.escapeTimeoutMs = static_cast<int>(ms);
  }
  options.colourMode = chooseColourMode(environment("COLORTERM"), environment("TERM"));
  options.brightSetsBold = brightForegroundSetsBold(environment("TERM"));
  options.terminfo = readTerminfoKeys(std::getenv("TERM"));
  options.consolePalette = linuxConsole(environment("TERM"));
  options.erases = erasesFillBackground(environment("TERM"), environment("STY"), environment("TMUX"));
  // GNU screen 4.9 holds a lone Esc for as long as the mouse is on: there the keyboard alone, as without a mouse.
  options.mouse = !underGnuScreen(environment("TERM"), environment("STY"), environment("TMUX"));
  return options;
}

TerminalMachine::Opened TerminalMachine::open(Options options) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return {nullptr, "standard input and output must be a terminal"};
  TerminalSession::Started started = TerminalSession::start(STDIN_FILENO, STDOUT_FILENO);
  if (!started.session) return {nullptr, std::move(started.error)};
  return {std::make_unique<TerminalMachine>(Key{}, std::move(started.session), STDIN_FILENO, std::move(options)), {}};
}

// backend_ must stay declared before core_, which is built on it and destroyed first.
TerminalMachine::TerminalMachine(Key, std::unique_ptr<TerminalSession> session, int inFd, Options options)
    : backend_(std::move(session), inFd, std::move(options)), core_(backend_) {}

}  // namespace quindle::platform::terminal
