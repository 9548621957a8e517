#include "platform/terminal/terminal_probe.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>

namespace quindle::platform::terminal {

namespace {

constexpr int kPaletteColours = 16;
// The REP test: a glyph and REP 2 move the cursor three columns where REP works, one where it is ignored.
constexpr int kRepeats = 2;
// The glyph is one the screen repeats most, the medium shade, in UTF-8: tmux repeats only ASCII characters and
// ignores REP after any other, so a test with a letter would promise what a box line cannot get.
constexpr std::string_view kRepeatedGlyph = "\xE2\x96\x92";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One component of an X11 colour, 1 to 4 hex digits scaled to 0..255.
bool parseComponent(std::string_view text, std::uint8_t& out) {
  if (text.empty() || text.size() > 4) return false;
  long value = 0;
  for (char c : text) {
    const int digit = hexValue(c);
    if (digit < 0) return false;
    value = value * 16 + digit;
  }
  const long maximum = (1L << (4 * text.size())) - 1;
  out = static_cast<std::uint8_t>((value * 255 + maximum / 2) / maximum);
  return true;
}

// rgb:R/G/B, the form xterm and the terminals after it answer a colour query in.
bool parseRgb(std::string_view text, Rgb& out) {
  constexpr std::string_view kPrefix = "rgb:";
  if (!text.starts_with(kPrefix)) return false;
  text.remove_prefix(kPrefix.size());
  const std::size_t first = text.find('/');
  if (first == std::string_view::npos) return false;
  const std::size_t second = text.find('/', first + 1);
  if (second == std::string_view::npos) return false;
  return parseComponent(text.substr(0, first), out.red) &&
         parseComponent(text.substr(first + 1, second - first - 1), out.green) &&
         parseComponent(text.substr(second + 1), out.blue);
}

bool parseNumber(std::string_view text, int& out) {
  if (text.empty() || text.size() > 4) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

using SteadyClock = std::chrono::steady_clock;

int msLeft(SteadyClock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Writes the request, giving up at the deadline; false when the terminal took none of it.
bool writeRequest(int outFd, std::string_view bytes, SteadyClock::time_point deadline) {
  const std::size_t total = bytes.size();
  while (!bytes.empty()) {
    pollfd out{outFd, POLLOUT, 0};
    const int ready = poll(&out, 1, msLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(out.revents & POLLOUT)) break;
    const ssize_t n = ::write(outFd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      break;
    }
  }
  return bytes.size() < total;
}

}  // namespace

std::string probeRequest() {
  // The REP test, where the shell's next output would go, out of sight: inside one synchronized update, with
  // autowrap off (so nothing can wrap or scroll), one row down (CUD stops at the bottom, so no report says row 1,
  // where CSI 1;m R would be a modified F3), a cursor report, the glyph and REP, a report, and the cells drawn
  // blanked again from the saved cursor.
  constexpr std::string_view kSave = "\x1b\x37";
  constexpr std::string_view kRestore = "\x1b\x38";
  constexpr std::string_view kDown = "\x1b[B";
  constexpr std::string_view kReport = "\x1b[6n";
  std::string out = "\x1b[?2026h\x1b[?7l";
  out += kSave;
  out += kDown;
  out += kReport;
  out += kRepeatedGlyph;
  out += "\x1b[" + std::to_string(kRepeats) + 'b';
  out += kReport;
  out += kRestore;
  out += kDown;
  out += std::string(1 + kRepeats, ' ');
  out += kRestore;
  out += "\x1b[?7h\x1b[?2026l";
  for (int i = 0; i < kPaletteColours; ++i) out += "\x1b]4;" + std::to_string(i) + ";?\x1b\\";
  // Device attributes: every terminal answers it, after the queries before it.
  out += "\x1b[c";
  return out;
}

void ProbeAnswers::take(const TerminalReply& reply) {
  if (complete_) return;
  switch (reply.kind) {
    case TerminalReply::Kind::deviceAttributes: complete_ = true; return;
    case TerminalReply::Kind::cursorPosition:
      if (cursorReports_ < kProbeCursorReports)
        cursorColumns_[static_cast<std::size_t>(cursorReports_++)] = reply.column;
      return;
    case TerminalReply::Kind::string:
      if (reply.introducer == ']') takeOscAnswer(reply.text);
      return;
  }
}

// 4;n;rgb:R/G/B. Anything else that came as an OSC is taken without a word: no key is sent that way.
void ProbeAnswers::takeOscAnswer(std::string_view body) {
  if (!body.starts_with("4;")) return;
  body.remove_prefix(2);
  const std::size_t semicolon = body.find(';');
  int index = -1;
  Rgb rgb;
  if (semicolon == std::string_view::npos || !parseNumber(body.substr(0, semicolon), index) || index < 0 ||
      index >= kPaletteColours || !parseRgb(body.substr(semicolon + 1), rgb))
    return;
  answered_[static_cast<std::size_t>(index)] = true;
  colours_[static_cast<std::size_t>(index)] = rgb;
}

TerminalAbilities ProbeAnswers::abilities() const {
  TerminalAbilities abilities;
  abilities.palette = true;
  for (bool answered : answered_) abilities.palette = abilities.palette && answered;
  if (abilities.palette) abilities.userPalette = colours_;
  abilities.repeat = cursorReports_ == kProbeCursorReports && cursorColumns_[1] - cursorColumns_[0] == 1 + kRepeats;
  return abilities;
}

bool askTerminal(int inFd, int outFd, int timeoutMs) {
  // A terminal in canonical mode would echo the answers on the screen and hold them back until a line end.
  termios settings{};
  if (tcgetattr(inFd, &settings) == 0 && (settings.c_lflag & (ICANON | ECHO))) return false;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
  return writeRequest(outFd, probeRequest(), deadline);
}

}  // namespace quindle::platform::terminal
