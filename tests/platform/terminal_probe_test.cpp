#include "platform/terminal/terminal_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/probe_terminal.h"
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

// The stream as the terminal backend reads it: the decoder takes the replies out and the probe reads them.
struct Read {
  ProbeAnswers answers;
  std::vector<InputEvent> keys;
};

Read readAnswers(std::string_view stream, bool byteByByte = false) {
  Read read;
  InputDecoder decoder;
  decoder.expectCursorReports(kProbeCursorReports);
  for (std::size_t at = 0; at < stream.size(); at += byteByByte ? 1 : stream.size()) {
    decoder.feed(stream.substr(at, byteByByte ? 1 : stream.size()), 0);
    for (const TerminalReply& reply : decoder.takeReplies()) read.answers.take(reply);
  }
  decoder.tick(60'000);
  read.keys = decoder.take();
  return read;
}

// The keys these bytes are, read with no answer awaited.
std::vector<InputEvent> keysOf(std::string_view bytes) {
  InputDecoder decoder;
  decoder.feed(bytes, 0);
  decoder.tick(60'000);
  return decoder.take();
}

bool sameKeys(const std::vector<InputEvent>& a, const std::vector<InputEvent>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || !(a[i].key == b[i].key) || !(a[i].mouse == b[i].mouse)) return false;
  }
  return true;
}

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
      // Awaited, a report on row 1 is a report (a one-row terminal); once the reports are in, it is a modified F3.
      {"a report on row 1 while one is awaited", "\x1b[7;5R\x1b[1;8R" + kAttributes, false, true, ""},
      {"a modified F3 after the reports", kRepeated + "\x1b[1;4R" + kAttributes, false, true, "\x1b[1;4R"},
      // No key comes as a string: what is not an answer of ours is dropped.
      {"answers to something else", "\x1b]11;rgb:0000/0000/0000\x1b\\\x1b]4;99;rgb:00/00/00\x07" + kAttributes, false,
       false, ""},
      {"a broken colour", "\x1b]4;3;rgb:zz/00/00\x1b\\" + kAttributes, false, false, ""},
  };
  for (const Case& c : cases) {
    for (const bool byteByByte : {false, true}) {
      const Read read = readAnswers(c.answers, byteByByte);
      const TerminalAbilities abilities = read.answers.abilities();
      EXPECT_TRUE(read.answers.complete()) << c.what;
      EXPECT_EQ(abilities.palette, c.palette) << c.what;
      EXPECT_EQ(abilities.repeat, c.repeat) << c.what;
      EXPECT_TRUE(sameKeys(read.keys, keysOf(c.leftover))) << c.what << (byteByByte ? ", byte by byte" : "");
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
    const Read read = readAnswers(answersOf(probeRequest(), onlyAscii));
    ASSERT_TRUE(read.answers.complete());
    EXPECT_EQ(read.answers.abilities().repeat, !onlyAscii) << (onlyAscii ? "tmux's rule" : "xterm's rule");
  }
}

TEST(ProbeAnswers, AnAnswerCutShortCountsForNothingAndTypesNothing) {
  const Read read = readAnswers(kRepeated + "q" + paletteAnswers(2) + "\x1b]4;2;rgb:00");
  EXPECT_FALSE(read.answers.complete());
  EXPECT_FALSE(read.answers.abilities().palette);
  EXPECT_TRUE(read.answers.abilities().repeat);
  EXPECT_TRUE(sameKeys(read.keys, keysOf("q")));
}

// Read as the answers come among the keys (the first frame does not wait for them), five bytes a read.
TEST(ProbeAnswers, KeysAmongAnswersGoOnAsTheyCome) {
  const std::string stream = "a" + kRepeated + "b\x1b[A" + paletteAnswers(16) + "c" + kAttributes + "d";
  InputDecoder decoder;
  decoder.expectCursorReports(kProbeCursorReports);
  ProbeAnswers answers;
  std::vector<InputEvent> keys;
  for (std::size_t at = 0; at < stream.size(); at += 5) {
    decoder.feed(std::string_view(stream).substr(at, 5), at);
    for (const TerminalReply& reply : decoder.takeReplies()) answers.take(reply);
    for (const InputEvent& key : decoder.take()) keys.push_back(key);
  }
  EXPECT_TRUE(answers.complete());
  EXPECT_TRUE(sameKeys(keys, keysOf("ab\x1b[Acd")));
  EXPECT_TRUE(answers.abilities().palette);
  EXPECT_TRUE(answers.abilities().repeat);
}

// ---- what real terminals answer (tests/platform/terminal_answers)

std::string answersOfTerminal(const std::string& name) {
  const std::string path = std::string(QUINDLE_TERMINAL_ANSWERS) + "/answers-" + name + ".bin";
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct RealTerminal {
  const char* name;
  bool palette;
  bool repeat;
};
constexpr RealTerminal kRealTerminals[] = {
    {"xterm", true, true},  {"urxvt", true, false},          {"st", true, true},
    {"kitty", true, true},  {"konsole", true, true},         {"gnome", true, true},
    {"sakura", true, true}, {"lxterminal", true, true},      {"xfce4", true, true},
    {"mlterm", true, true}, {"tmux-in-xterm", false, false}, {"screen-in-xterm", false, false},
};

// The answers in two reads, pauseMs apart (the loop ticking in between), and what came of them.
Read readInTwo(const std::string& answers, std::size_t cut, std::uint64_t pauseMs) {
  Read read;
  InputDecoder decoder;
  decoder.expectCursorReports(kProbeCursorReports);
  decoder.feed(std::string_view(answers).substr(0, cut), 1000);
  decoder.tick(1000 + pauseMs);
  decoder.feed(std::string_view(answers).substr(cut), 1000 + pauseMs);
  decoder.tick(100'000);
  for (const TerminalReply& reply : decoder.takeReplies()) read.answers.take(reply);
  read.keys = decoder.take();
  return read;
}

TEST(ProbeAnswers, WhatRealTerminalsAnswerIsTakenWholeInOneReadOrTwo) {
  for (const RealTerminal& terminal : kRealTerminals) {
    const std::string answers = answersOfTerminal(terminal.name);
    ASSERT_FALSE(answers.empty()) << terminal.name;
    for (std::size_t cut = 0; cut < answers.size(); ++cut) {
      const std::string_view first = std::string_view(answers).substr(0, cut);
      // A read boundary, and a pause longer than the Esc timeout. A pause right after the ESC that begins an answer
      // makes that ESC the Esc key: a terminal writes each answer whole, so only a slow network can cut one there,
      // and nothing could tell it from the key then.
      const bool afterAnIntroducingEsc = first.ends_with('\x1b') && (answers[cut] == '[' || answers[cut] == ']');
      for (const std::uint64_t pauseMs : {10, 500}) {
        if (pauseMs > 35 && afterAnIntroducingEsc) continue;
        const Read read = readInTwo(answers, cut, pauseMs);
        const std::string where =
            std::string(terminal.name) + " cut at " + std::to_string(cut) + ", " + std::to_string(pauseMs) + " ms";
        EXPECT_TRUE(read.keys.empty()) << where << ": " << read.keys.size() << " keys";
        EXPECT_TRUE(read.answers.complete()) << where;
        EXPECT_EQ(read.answers.abilities().palette, terminal.palette) << where;
        EXPECT_EQ(read.answers.abilities().repeat, terminal.repeat) << where;
        if (!read.keys.empty()) break;
      }
    }
  }
}

// Answers that come late, after the probe stopped listening, and keys typed among them at random read boundaries:
// exactly the keys come out, in order.
TEST(ProbeAnswers, AnswersAmongKeysAtRandomReadBoundariesLeaveExactlyTheKeys) {
  struct Key {
    std::string bytes;
    bool pauseAfter;  // a lone Esc is the key only once its timeout has passed
  };
  // No '\' or '[' alone: right after rxvt-unicode's lone-ESC end they would make it ST or a CSI.
  const std::vector<Key> keys = {{"a", false},         {"Z", false},       {"\r", false},       {"\x1b[A", false},
                                 {"\x1bOP", false},    {"\x1b[3~", false}, {"\xc3\xa9", false}, {"\x1bx", false},
                                 {"\x1b[1;2R", false}, {"\x1b", true},     {"\x7f", false},     {"\x1b[15;5~", false}};
  std::vector<std::string> answers;
  for (const RealTerminal& terminal : kRealTerminals) answers.push_back(answersOfTerminal(terminal.name));

  std::mt19937 random(20261224);
  for (int round = 0; round < 300; ++round) {
    std::string stream;
    std::vector<std::size_t> pauses;  // stream offsets after which the input pauses
    std::vector<InputEvent> expected;
    const int items = std::uniform_int_distribution<int>(1, 12)(random);
    for (int i = 0; i < items; ++i) {
      if (random() % 3 == 0) {
        stream += answers[random() % answers.size()];
        continue;
      }
      const Key& key = keys[random() % keys.size()];
      stream += key.bytes;
      for (const InputEvent& event : keysOf(key.bytes)) expected.push_back(event);
      if (key.pauseAfter) pauses.push_back(stream.size());
    }
    InputDecoder decoder;  // late: no cursor report awaited, so CSI 1;2R is Shift-F3
    std::uint64_t now = 1000;
    std::size_t at = 0;
    while (at < stream.size()) {
      std::size_t end = std::min(stream.size(), at + 1 + random() % 40);
      for (std::size_t pause : pauses) {
        if (pause > at && pause < end) end = pause;
      }
      decoder.feed(std::string_view(stream).substr(at, end - at), now);
      const bool pause = std::find(pauses.begin(), pauses.end(), end) != pauses.end();
      now += pause ? 100 : random() % 20;
      decoder.tick(now);
      at = end;
    }
    decoder.tick(now + 100'000);
    EXPECT_TRUE(sameKeys(decoder.take(), expected)) << "round " << round;
  }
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
  const test_support::ProbeResult probed = test_support::probeTerminal(terminal.fd(), terminal.fd());
  EXPECT_EQ(terminal.request(), probeRequest());
  EXPECT_TRUE(probed.abilities.palette);
  EXPECT_EQ(probed.abilities.userPalette, kXterm);
  EXPECT_TRUE(probed.abilities.repeat);
  EXPECT_TRUE(sameKeys(probed.keys, keysOf("k")));
}

TEST(ProbeTerminal, ATerminalThatIgnoresThePaletteQueryCostsNoTimeout) {
  FakeTerminal terminal([](int fd, const std::string&) { send(fd, kIgnored + kAttributes); });
  const auto start = std::chrono::steady_clock::now();
  // With a minute to wait, only the device attributes answer can have ended it.
  const test_support::ProbeResult probed = test_support::probeTerminal(terminal.fd(), terminal.fd(), 60'000);
  EXPECT_LT(msSince(start), 30'000);
  EXPECT_FALSE(probed.abilities.palette);
  EXPECT_FALSE(probed.abilities.repeat);
  EXPECT_TRUE(probed.keys.empty());
}

TEST(ProbeTerminal, ASilentTerminalEndsAtTheTimeoutWithTheKeysTypedMeanwhile) {
  FakeTerminal terminal([](int fd, const std::string&) { send(fd, "ab\x1b"); });
  const auto start = std::chrono::steady_clock::now();
  const test_support::ProbeResult probed = test_support::probeTerminal(terminal.fd(), terminal.fd(), 50);
  EXPECT_GE(msSince(start), 49);
  EXPECT_FALSE(probed.abilities.palette);
  EXPECT_FALSE(probed.abilities.repeat);
  EXPECT_TRUE(sameKeys(probed.keys, keysOf("ab\x1b")));
}

TEST(ProbeTerminal, AnswersAfterTheTimeoutCountForNothing) {
  int terminalFd = -1;
  FakeTerminal terminal([&terminalFd](int fd, const std::string&) { terminalFd = fd; });
  const test_support::ProbeResult probed = test_support::probeTerminal(terminal.fd(), terminal.fd(), 30);
  terminal.request();
  send(terminalFd, kRepeated + paletteAnswers(16) + kAttributes);
  EXPECT_FALSE(probed.abilities.palette);
  EXPECT_FALSE(probed.abilities.repeat);
  EXPECT_TRUE(probed.keys.empty());
}

TEST(ProbeTerminal, NothingIsAskedOfATerminalNotInRawMode) {
  test_support::PseudoTerminal terminal;
  const test_support::ProbeResult probed = test_support::probeTerminal(terminal.slave(), terminal.slave(), 1000);
  EXPECT_FALSE(probed.asked);
  pollfd in{terminal.master(), POLLIN, 0};
  EXPECT_EQ(poll(&in, 1, 0), 0) << "the probe wrote to a terminal that would echo its answers";
}

}  // namespace
}  // namespace quindle::platform::terminal
