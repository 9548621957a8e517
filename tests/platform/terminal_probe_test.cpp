#include "platform/terminal/terminal_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/pseudo_terminal.h"

namespace quindle::platform::terminal {
namespace {

// xterm's default palette, as it answers OSC 4 queries (16 bits a component).
constexpr std::array<Rgb, 16> kXterm{{{0, 0, 0},
                                      {205, 0, 0},
                                      {0, 205, 0},
                                      {205, 205, 0},
                                      {0, 0, 238},
                                      {205, 0, 205},
                                      {0, 205, 205},
                                      {229, 229, 229},
                                      {127, 127, 127},
                                      {255, 0, 0},
                                      {0, 255, 0},
                                      {255, 255, 0},
                                      {92, 92, 255},
                                      {255, 0, 255},
                                      {0, 255, 255},
                                      {255, 255, 255}}};

std::string paletteAnswer(int index, const Rgb& rgb, int digits, std::string_view end) {
  char text[64];
  if (digits == 4) {
    std::snprintf(text, sizeof text, "\x1b]4;%d;rgb:%04x/%04x/%04x", index, rgb.red * 257, rgb.green * 257,
                  rgb.blue * 257);
  } else {
    std::snprintf(text, sizeof text, "\x1b]4;%d;rgb:%02x/%02x/%02x", index, rgb.red, rgb.green, rgb.blue);
  }
  return text + std::string(end);
}

std::string paletteAnswers(int first, int last, int digits = 4, std::string_view end = "\x1b\\") {
  std::string out;
  for (int i = first; i <= last; ++i) out += paletteAnswer(i, kXterm[static_cast<std::size_t>(i)], digits, end);
  return out;
}
std::string paletteAnswers(int count) { return paletteAnswers(0, count - 1); }

const std::string kRepeated = "\x1b[7;5R\x1b[7;8R";  // the cursor three columns on: REP was done
const std::string kIgnored = "\x1b[7;5R\x1b[7;6R";   // one column on: the glyph alone
const std::string kAttributes = "\x1b[?62;22c";

TEST(ProbeAnswers, ReadsWhatTheTerminalAnswers) {
  struct Case {
    const char* what;
    std::string answers;
    bool palette;
    bool repeat;
    std::string leftover;
  };
  const std::vector<Case> cases{
      {"everything, xterm's way", kRepeated + paletteAnswers(16) + kAttributes, true, true, ""},
      {"two hex digits and BEL", kRepeated + paletteAnswers(0, 15, 2, "\a") + kAttributes, true, true, ""},
      {"no palette, no REP", kIgnored + kAttributes, false, false, ""},
      {"no cursor report", paletteAnswers(16) + kAttributes, true, false, ""},
      {"REP at the right margin", "\x1b[7;79R\x1b[7;80R" + kAttributes, false, false, ""},
      {"a palette colour short", kRepeated + paletteAnswers(15) + kAttributes, false, true, ""},
      {"keys typed among the answers",
       "a\x1b[A" + kRepeated + "\x1b" + paletteAnswers(0, 7) + "\x1b[1;2R\x1bx" + paletteAnswers(8, 15) + "\xc3\xa9" +
           kAttributes + "z\x1b[B",
       true, true, "a\x1b[A\x1b\x1b[1;2R\x1bx\xc3\xa9z\x1b[B"},
      {"a modified F3 is no cursor report", "\x1b[7;5R\x1b[1;4R\x1b[7;8R" + kAttributes, false, true, "\x1b[1;4R"},
      // No key comes as a string: what is not an answer of ours is dropped.
      {"answers to something else", "\x1b]11;rgb:0000/0000/0000\x1b\\\x1b]4;99;rgb:00/00/00\x07" + kAttributes, false,
       false, ""},
      {"a broken colour", "\x1b]4;3;rgb:zz/00/00\x1b\\" + kAttributes, false, false, ""},
  };
  for (const Case& c : cases) {
    for (const bool byteByByte : {false, true}) {
      ProbeAnswers answers;
      if (byteByByte) {
        for (char byte : c.answers) answers.feed(std::string_view(&byte, 1));
      } else {
        answers.feed(c.answers);
      }
      const TerminalAbilities abilities = answers.abilities();
      EXPECT_TRUE(answers.complete()) << c.what;
      EXPECT_EQ(abilities.palette, c.palette) << c.what;
      EXPECT_EQ(abilities.repeat, c.repeat) << c.what;
      EXPECT_EQ(answers.leftover(), c.leftover) << c.what << (byteByByte ? ", byte by byte" : "");
      if (c.palette) {
        EXPECT_EQ(abilities.userPalette, kXterm) << c.what;
      }
    }
  }
}

// What a terminal answers to the probe's request, by its rule for REP: the cursor it reports, starting at row 6,
// column 4, after playing the request's cursor moves, glyphs and repeats. Palette queries go unanswered.
std::string answersOf(const std::string& request, bool repeatsOnlyAscii) {
  int row = 6, column = 4, savedRow = row, savedColumn = column;
  bool canRepeat = false;
  std::string out;
  for (std::size_t i = 0; i < request.size();) {
    const unsigned char byte = static_cast<unsigned char>(request[i]);
    if (byte == 0x1B && i + 1 < request.size() && (request[i + 1] == '7' || request[i + 1] == '8')) {
      if (request[i + 1] == '7') {
        savedRow = row, savedColumn = column;
      } else {
        row = savedRow, column = savedColumn;
      }
      i += 2;
    } else if (byte == 0x1B && i + 1 < request.size() && request[i + 1] == ']') {
      i = request.find("\x1b\\", i) + 2;  // an OSC, to its string terminator
    } else if (byte == 0x1B && i + 1 < request.size() && request[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < request.size() && !(request[end] >= 0x40 && request[end] <= 0x7E)) ++end;
      const std::string parameters = request.substr(i + 2, end - i - 2);
      const int n = parameters.empty() || parameters[0] == '?' ? 1 : std::atoi(parameters.c_str());
      switch (request[end]) {
        case 'B': ++row; break;
        case 'n': out += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'R'; break;
        case 'b':
          if (canRepeat) column += n;
          break;
        case 'c': out += kAttributes; break;
        default: break;  // modes, synchronized output
      }
      i = end + 1;
    } else {
      // A printable character, its UTF-8 bytes taken whole.
      std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
      ++column;
      canRepeat = byte < 0x80 || !repeatsOnlyAscii;
      i += length;
    }
  }
  return out;
}

// tmux repeats only ASCII characters: a probe that asked with a letter would have the renderer send REP after box
// lines and shades, which tmux then drops, leaving holes all over the screen.
TEST(ProbeAnswers, REPIsTrustedOnlyWhereItRepeatsTheGlyphsTheScreenRepeats) {
  for (const bool onlyAscii : {false, true}) {
    ProbeAnswers answers;
    answers.feed(answersOf(probeRequest(), onlyAscii));
    ASSERT_TRUE(answers.complete());
    EXPECT_EQ(answers.abilities().repeat, !onlyAscii) << (onlyAscii ? "tmux's rule" : "xterm's rule");
  }
}

TEST(ProbeAnswers, WhatIsCutShortIsLeftForTheDecoder) {
  ProbeAnswers answers;
  answers.feed(kRepeated + "q" + paletteAnswers(2) + "\x1b]4;2;rgb:00");
  EXPECT_FALSE(answers.complete());
  EXPECT_FALSE(answers.abilities().palette);
  EXPECT_TRUE(answers.abilities().repeat);
  // The decoder swallows the rest of the string when it comes.
  EXPECT_EQ(answers.leftover(), "q\x1b]4;2;rgb:00");
  // A string that never ends is none of ours; it is handed on, not held.
  ProbeAnswers unending;
  unending.feed("\x1b]4;1;" + std::string(1000, '0') + "k");
  EXPECT_EQ(unending.leftover().size(), 1007u);
}

// Read as the answers come among the keys (the first frame does not wait for them): keys go on in order as soon
// as they are known to be keys, a key cut in two by a read waits for its other half, and the answers still count.
TEST(ProbeAnswers, KeysAmongAnswersGoOnAsTheyCome) {
  ProbeAnswers answers;
  std::string keys;
  const std::string stream = "a" + kRepeated + "b\x1b[A" + paletteAnswers(16) + "c" + kAttributes + "d";
  for (std::size_t at = 0; at < stream.size(); at += 5) {
    answers.feed(std::string_view(stream).substr(at, 5));
    keys += answers.takeLeftover();
  }
  EXPECT_TRUE(answers.complete());
  EXPECT_EQ(keys + answers.leftover(), "ab\x1b[Acd");
  EXPECT_TRUE(answers.abilities().palette);
  EXPECT_TRUE(answers.abilities().repeat);
}

// The terminal's end of a socket pair, answering as a script says.
class FakeTerminal {
 public:
  using Script = std::function<void(int fd, const std::string& request)>;
  explicit FakeTerminal(Script script) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    programFd_ = fds[0];
    terminalFd_ = fds[1];
    thread_ = std::thread([this, script = std::move(script)] {
      // Everything the probe asks comes in one write; read until its last query.
      std::string request;
      char buffer[1024];
      while (!request.ends_with("\x1b[c")) {
        const ssize_t n = ::read(terminalFd_, buffer, sizeof buffer);
        if (n <= 0) return;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      request_ = request;
      script(terminalFd_, request);
    });
  }
  ~FakeTerminal() {
    if (thread_.joinable()) thread_.join();
    close(programFd_);
    close(terminalFd_);
  }
  int fd() const { return programFd_; }
  std::string request() {
    if (thread_.joinable()) thread_.join();
    return request_;
  }

 private:
  int programFd_ = -1;
  int terminalFd_ = -1;
  std::string request_;
  std::thread thread_;
};

void send(int fd, std::string_view bytes) {
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

TEST(ProbeTerminal, ATerminalThatAnswersEverything) {
  FakeTerminal terminal([](int fd, const std::string&) {
    send(fd, "k");  // a key typed just then
    send(fd, kRepeated + paletteAnswers(0, 15, 4, "\a"));
    send(fd, kAttributes);
  });
  std::string leftover = "stale";
  const TerminalAbilities abilities = probeTerminal(terminal.fd(), terminal.fd(), leftover);
  EXPECT_EQ(terminal.request(), probeRequest());
  EXPECT_TRUE(abilities.palette);
  EXPECT_EQ(abilities.userPalette, kXterm);
  EXPECT_TRUE(abilities.repeat);
  EXPECT_EQ(leftover, "k");
}

TEST(ProbeTerminal, ATerminalThatIgnoresThePaletteQueryCostsNoTimeout) {
  FakeTerminal terminal([](int fd, const std::string&) { send(fd, kIgnored + kAttributes); });
  std::string leftover;
  const auto start = std::chrono::steady_clock::now();
  // With a minute to wait, only the device attributes answer can have ended it.
  const TerminalAbilities abilities = probeTerminal(terminal.fd(), terminal.fd(), leftover, 60'000);
  EXPECT_LT(msSince(start), 30'000);
  EXPECT_FALSE(abilities.palette);
  EXPECT_FALSE(abilities.repeat);
  EXPECT_EQ(leftover, "");
}

TEST(ProbeTerminal, ASilentTerminalEndsAtTheTimeoutWithTheKeysTypedMeanwhile) {
  FakeTerminal terminal([](int fd, const std::string&) { send(fd, "ab\x1b"); });
  std::string leftover;
  const auto start = std::chrono::steady_clock::now();
  const TerminalAbilities abilities = probeTerminal(terminal.fd(), terminal.fd(), leftover, 50);
  EXPECT_GE(msSince(start), 49);
  EXPECT_FALSE(abilities.palette);
  EXPECT_FALSE(abilities.repeat);
  EXPECT_EQ(leftover, "ab\x1b");
}

TEST(ProbeTerminal, AnswersAfterTheTimeoutCountForNothing) {
  int terminalFd = -1;
  FakeTerminal terminal([&terminalFd](int fd, const std::string&) { terminalFd = fd; });
  std::string leftover;
  const TerminalAbilities abilities = probeTerminal(terminal.fd(), terminal.fd(), leftover, 30);
  terminal.request();
  send(terminalFd, kRepeated + paletteAnswers(16) + kAttributes);
  EXPECT_FALSE(abilities.palette);
  EXPECT_FALSE(abilities.repeat);
  EXPECT_EQ(leftover, "");
}

TEST(ProbeTerminal, NothingIsAskedOfATerminalNotInRawMode) {
  test_support::PseudoTerminal terminal;
  std::string leftover;
  const TerminalAbilities abilities = probeTerminal(terminal.slave(), terminal.slave(), leftover, 1000);
  EXPECT_FALSE(abilities.palette);
  pollfd in{terminal.master(), POLLIN, 0};
  EXPECT_EQ(poll(&in, 1, 0), 0) << "the probe wrote to a terminal that would echo its answers";
}

}  // namespace
}  // namespace quindle::platform::terminal
