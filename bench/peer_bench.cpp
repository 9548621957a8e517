// The program against its peers and its floors, measured from outside in 80x25 pseudo-terminals set up as each
// program sets them, with an emulator that answers queries as xterm does or not at all: the bytes of a scripted
// run through the program's own terminal layer and through an ncurses player, the first screen, keys taken in
// turn with dialog(1) and an echo program, resizes, a paste, memory and the processor used while idle.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/utsname.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/peers/byte_floor.h"
#include "bench/peers/frame_player.h"
#include "bench/peers/pty_process.h"
#include "bench/peers/scripted_run.h"
#include "platform/key_buffer.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/terminal/terminal_machine.h"
#include "platform/terminal/terminal_session.h"

namespace {

using namespace quindle;
using bench::Answers;
using bench::Clock;
using bench::Key;
using bench::Launch;
using bench::PtyProcess;
using platform::terminal::ColourMode;
using std::chrono::milliseconds;

// ---- settings ----

struct Settings {
  int samples = 200;     // keys per responsiveness measurement, for each program in turn
  int startRuns = 20;    // start-ups per program and terminal
  int idleSeconds = 10;  // processor time is summed over this long
  int burstKeys = 2000;  // keys written at once
  int pasteRuns = 5;     // pastes of a megabyte, for each reader in turn
  int runs = 1;          // the whole measurement repeated, for its spread
  bool quick = false;    // fewer samples, for trying the bench out and for CI
  std::string only;      // one part alone
};

constexpr milliseconds kQuiet{30};         // an update is complete once nothing has come for this long
constexpr milliseconds kStartQuiet{150};   // the first screen is complete once nothing has come for this long
constexpr milliseconds kKeyTimeout{2000};  // a key that brings nothing after this long is counted as lost
constexpr milliseconds kFrameQuiet{4};     // a played frame's bytes have all arrived
constexpr milliseconds kLongWait{20000};
// The recorded frames are played at their own pace, each pause cut to this: longer than any wait of the program's
// start-up for its terminal's answers, so what it does in that time is what a user's terminal gets.
constexpr std::uint32_t kLongestPauseMs = 250;
constexpr int kEscTimeoutMs = 10;  // the program's lone-Esc wait, short so closing a dialog is quick
constexpr std::uint8_t kMusicAtStartOffset = 71;
constexpr std::size_t kProfileSize = 72;
constexpr std::size_t kHighNumberOffset = 69;
constexpr std::uint8_t kDefaultHighNumber = 48;
constexpr int kStormResizes = 200;
constexpr milliseconds kSlowLink{30};  // a slow link's round trip, for the first screen
constexpr std::size_t kPasteBytes = 1 << 20;
constexpr std::string_view kSyncBegin = "\x1b[?2026h";  // every whole repaint (a resize) opens with it

const std::string kAltO = "\x1bo";
const std::string kAltX = "\x1bx";

int gFailures = 0;  // measurements that could not be taken: the bench then ends with status 1

void note(const std::string& line) { std::fprintf(stderr, "  %s\n", line.c_str()); }
void fail(const std::string& line) {
  ++gFailures;
  std::fprintf(stderr, "  FAILED: %s\n", line.c_str());
}

std::string findOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

std::string colourName(ColourMode mode) {
  switch (mode) {
    case ColourMode::ansi16: return "16";
    case ColourMode::palette256: return "256";
    case ColourMode::truecolor: return "truecolor";
  }
  return "?";
}

std::string colourTitle(ColourMode mode) {
  return mode == ColourMode::truecolor ? "truecolor" : colourName(mode) + " colours";
}

const char* terminalTitle(Answers answers) {
  return answers == Answers::xterm ? "answering terminal" : "silent terminal";
}

// The terminal a program is told it runs in, for each colour mode: the terminfo entries ncurses needs for them.
std::vector<std::pair<std::string, std::string>> terminalFor(ColourMode mode) {
  std::vector<std::pair<std::string, std::string>> env{{"LC_ALL", "C.UTF-8"}};
  switch (mode) {
    case ColourMode::ansi16: env.emplace_back("TERM", "xterm-16color"); break;
    case ColourMode::palette256: env.emplace_back("TERM", "xterm-256color"); break;
    case ColourMode::truecolor:
      env.emplace_back("TERM", "xterm-direct");
      env.emplace_back("COLORTERM", "truecolor");
      break;
  }
  return env;
}

bench::FloorTerminal floorTerminal(ColourMode mode, Answers answers) {
  bench::FloorTerminal t;
  t.mode = mode;
  t.repeat = answers == Answers::xterm;
  t.palette = answers == Answers::xterm && mode != ColourMode::truecolor;
  t.paletteAnswered = answers == Answers::xterm;
  for (std::size_t i = 0; i < t.userPalette.size(); ++i) {
    const std::uint32_t rgb = bench::kXtermPalette[i];
    t.userPalette[i] = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                        static_cast<std::uint8_t>(rgb)};
  }
  return t;
}

// ---- statistics ----

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}
double median(const std::vector<double>& values) { return percentile(values, 0.5); }
double msSince(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}
double sum(const std::vector<std::size_t>& values) {
  double total = 0;
  for (const std::size_t v : values) total += static_cast<double>(v);
  return total;
}

// ---- the table: each figure once per run, shown as the median with the spread over the runs ----

enum class Column { ours, floor, ncurses, dialog };

struct Goal {
  enum class Of { floorRatio, dialogRatio, ours } of;
  double limit;  // the figure must be at most this
  std::string text;
};

struct Row {
  std::string measure;
  std::string unit;  // "B", "ms", "us", "MB" or "" (a count)
  std::map<Column, std::vector<double>> values;
  std::vector<double> floorRatios;  // Quindle / floor, run by run
  std::vector<double> peerRatios;   // Quindle / dialog (or ncurses where dialog has none), run by run
  std::vector<Goal> goals;
  std::string note;
};
std::vector<Row> gRows;  // in the order first measured

Row& row(const std::string& measure, const std::string& unit) {
  for (Row& r : gRows)
    if (r.measure == measure) return r;
  gRows.push_back({measure, unit, {}, {}, {}, {}, {}});
  return gRows.back();
}

// One run's figures for a row; NAN where a column has none.
Row& record(const std::string& measure, const std::string& unit, double ours, double floor = NAN, double ncurses = NAN,
            double dialog = NAN) {
  Row& r = row(measure, unit);
  const auto put = [&](Column c, double v) {
    if (!std::isnan(v)) r.values[c].push_back(v);
  };
  put(Column::ours, ours);
  put(Column::floor, floor);
  put(Column::ncurses, ncurses);
  put(Column::dialog, dialog);
  if (!std::isnan(ours) && !std::isnan(floor) && floor > 0) r.floorRatios.push_back(ours / floor);
  const double peer = std::isnan(dialog) ? ncurses : dialog;
  if (!std::isnan(ours) && !std::isnan(peer) && peer > 0) r.peerRatios.push_back(ours / peer);
  return r;
}

void goal(Row& r, Goal g) {
  for (const Goal& existing : r.goals)
    if (existing.text == g.text) return;
  r.goals.push_back(std::move(g));
}

std::string format(const char* pattern, double value) {
  if (std::isnan(value)) return "n/a";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

std::string valueText(double v, const std::string& unit) {
  if (unit == "B") return format("%.0f B", v);
  if (unit == "ms") return format("%.2f ms", v);
  if (unit == "us") return format("%.1f us", v);
  if (unit == "MB") return format("%.2f MB", v);
  if (unit == "x") return format("%.3f", v);
  return format("%.0f", v);
}

// The median, and [min-max] where the runs differ.
std::string spreadText(const std::vector<double>& values, const std::string& unit) {
  if (values.empty()) return "";
  const double lo = *std::min_element(values.begin(), values.end());
  const double hi = *std::max_element(values.begin(), values.end());
  std::string text = valueText(median(values), unit);
  if (values.size() > 1 && valueText(lo, unit) != valueText(hi, unit))
    text += " [" + valueText(lo, unit) + " - " + valueText(hi, unit) + "]";
  return text;
}

std::string goalText(const Row& r) {
  std::string text;
  for (const Goal& g : r.goals) {
    const std::vector<double>& values = g.of == Goal::Of::floorRatio        ? r.floorRatios
                                        : g.of == Goal::Of::dialogRatio     ? r.peerRatios
                                        : r.values.count(Column::ours) != 0 ? r.values.at(Column::ours)
                                                                            : std::vector<double>{};
    if (!text.empty()) text += "; ";
    text += g.text;
    text += values.empty() ? " (not measured)" : median(values) <= g.limit ? " (met)" : " (MISSED)";
  }
  return text;
}

// PEER_BENCH_KEEP=DIR keeps the recorded frames (DIR/frames, in the players' format) and the bytes of each first
// screen there, for looking at what the program sends where a figure moves.
std::filesystem::path keepDirectory() {
  const char* directory = std::getenv("PEER_BENCH_KEEP");
  return directory != nullptr ? std::filesystem::path(directory) : std::filesystem::path();
}

// ---- playing the recorded frames ----

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe(fds) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
};

struct Playback {
  std::size_t setUp = 0;  // before the first frame: the terminal taken over, any questions asked
  std::vector<std::size_t> frameBytes;
  std::size_t ending = 0;  // giving the terminal back
  bool complete = false;
  bool lineFeedsTranslated = false;  // the terminal, as the player set it, turned LF into CR LF
  double total() const { return static_cast<double>(setUp + ending) + sum(frameBytes); }
};

// Waits for the player's acknowledgement, reading its terminal output meanwhile.
bool awaitAck(PtyProcess& p, int ackFd, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    pollfd fds[2] = {{ackFd, POLLIN, 0}, {p.master(), POLLIN, 0}};
    if (::poll(fds, 2, 5) < 0 && errno != EINTR) return false;
    // Reading also lets the emulator's answers go back on time.
    p.readAvailable(milliseconds{0});
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      char ack = 0;
      return ::read(ackFd, &ack, 1) == 1;
    }
  }
  return false;
}

Playback play(std::vector<std::string> command, const std::filesystem::path& frames, ColourMode mode, Answers answers,
              std::size_t frameCount) {
  Pipe control;
  Pipe ack;
  command.push_back(frames.string());
  command.push_back(colourName(mode));
  command.push_back(std::to_string(control.read));
  command.push_back(std::to_string(ack.write));
  // The bench's own ends stay out of the player.
  ::fcntl(control.write, F_SETFD, FD_CLOEXEC);
  ::fcntl(ack.read, F_SETFD, FD_CLOEXEC);
  Launch launch{command, terminalFor(mode), {}, {control.read, ack.write}};
  launch.answers = answers;
  PtyProcess p(launch);
  ::close(control.read);
  control.read = -1;
  ::close(ack.write);
  ack.write = -1;

  Playback result;
  if (!awaitAck(p, ack.read, kLongWait)) return result;
  p.settle(kFrameQuiet, kLongWait);
  result.setUp = p.bytesRead();
  result.lineFeedsTranslated = p.translatesLineFeeds();
  for (std::size_t i = 0; i < frameCount; ++i) {
    const std::uint64_t before = p.bytesRead();
    if (::write(control.write, &bench::kNextFrame, 1) != 1 || !awaitAck(p, ack.read, kLongWait)) return result;
    p.settle(kFrameQuiet, kLongWait);
    result.frameBytes.push_back(p.bytesRead() - before);
  }
  const std::uint64_t before = p.bytesRead();
  [[maybe_unused]] const ssize_t quit = ::write(control.write, &bench::kQuit, 1);
  if (!p.waitEnd(milliseconds{5000})) return result;
  result.ending = p.bytesRead() - before;
  result.complete = true;
  return result;
}

// Our player: this program again, drawing each frame through the program's own terminal layer (the session's
// raw mode and full screen, the start-up questions, the renderer), with the pauses the frames came with.
// Arguments: --play-ours FRAMES COLOURS CONTROL ACK; the colour mode comes from TERM and COLORTERM, as the
// program's does.
int playOurs(int argc, char** argv) {
  bench::PlayerArguments arguments;
  if (!bench::parsePlayerArguments(argc, argv, 2, arguments)) return 2;
  const std::vector<bench::RecordedFrame> frames = bench::readFrames(std::string(arguments.framesFile));
  platform::terminal::TerminalSession::Started started =
      platform::terminal::TerminalSession::start(STDIN_FILENO, STDOUT_FILENO);
  if (!started.session) return 1;
  platform::terminal::TerminalBackend backend(std::move(started.session), STDIN_FILENO,
                                              platform::terminal::TerminalMachine::optionsFromEnvironment());
  std::size_t next = 0;
  return bench::serveFrames(frames, arguments, [&](const bench::RecordedFrame& f) {
    backend.show(f.frame, f.dac);
    ++next;
    const std::uint32_t pauseMs =
        next < frames.size() ? std::min(kLongestPauseMs, frames[next].atMs - std::min(frames[next].atMs, f.atMs)) : 0;
    // The terminal's answers (and anything else it sends) are read as the program reads them while it waits.
    const std::uint64_t until = backend.nowUs() + std::uint64_t{pauseMs} * 1000;
    while (backend.nowUs() < until) backend.wait(until, platform::KeyBuffer::kKeyCapacity);
  });
}

void measureOutput(const bench::Recording& recording, const std::filesystem::path& frames, const char* self,
                   std::string& modes) {
  std::fprintf(stderr, "output: %zu frames of a scripted run\n", recording.frames.size());
  for (const std::string& m : recording.missed) fail("not in this build's run: \"" + m + "\"");
  const std::size_t count = recording.frames.size();
  for (const ColourMode mode : {ColourMode::ansi16, ColourMode::palette256, ColourMode::truecolor}) {
    // ncurses asks nothing: one terminal serves for both kinds.
    const Playback peer = play({NCURSES_PLAYER}, frames, mode, Answers::xterm, count);
    if (!peer.complete) fail("the ncurses player did not finish in " + colourTitle(mode));
    for (const Answers answers : {Answers::none, Answers::xterm}) {
      const std::vector<std::size_t> floors = bench::floorBytes(recording.frames, floorTerminal(mode, answers));
      const double floor = sum(floors);
      const Playback ours = play({self, "--play-ours"}, frames, mode, answers, count);
      if (!ours.complete) {
        fail(std::string("our player did not finish: ") + terminalTitle(answers) + ", " + colourTitle(mode));
        continue;
      }
      // A frame sent in fewer bytes than its floor would show the floor to be no floor.
      for (std::size_t i = 0; i < count; ++i)
        if (ours.frameBytes[i] < floors[i])
          note("frame " + std::to_string(i) + " took " + std::to_string(ours.frameBytes[i]) +
               " B, under its floor of " + std::to_string(floors[i]) + " B (" + colourTitle(mode) + ", " +
               terminalTitle(answers) + ")");
      if (std::getenv("PEER_BENCH_FRAMES") != nullptr)
        for (std::size_t i = 0; i < count; ++i)
          note("frame " + std::to_string(i) + " at " + std::to_string(recording.frames[i].atMs) +
               " ms: " + std::to_string(ours.frameBytes[i]) + " B, floor " + std::to_string(floors[i]) + " B");
      Row& r = record(
          "whole run (" + std::to_string(count) + " frames), " + colourTitle(mode) + ", " + terminalTitle(answers), "B",
          ours.total(), floor, peer.complete ? peer.total() : NAN);
      goal(r, {Goal::Of::floorRatio, 1.1, "<= 1.1 of floor"});
      if (modes.empty())
        modes = std::string(
                    "line feeds reach the emulator as written (no CR LF added; each program sets its own "
                    "terminal): ours ") +
                (ours.lineFeedsTranslated ? "no" : "yes") + ", ncurses player " +
                (peer.lineFeedsTranslated ? "no" : "yes");
    }
  }
}

// ---- the program live ----

// A folder with a QUINDLE.PRF whose music is off (a silent title) or on, removed at the end.
class ProfileFolder {
 public:
  explicit ProfileFolder(bool musicOn) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quindle-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    std::array<char, kProfileSize> record{};
    record[kHighNumberOffset] = static_cast<char>(kDefaultHighNumber);
    record[kMusicAtStartOffset] = musicOn ? 1 : 0;
    std::ofstream(path_ / "QUINDLE.PRF", std::ios::binary).write(record.data(), record.size());
  }
  ~ProfileFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ProfileFolder(const ProfileFolder&) = delete;
  ProfileFolder& operator=(const ProfileFolder&) = delete;
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

Launch quindle(const ProfileFolder& folder, Answers answers = Answers::xterm) {
  Launch launch{
      {QUINDLE_BINARY},
      {{"TERM", "xterm-256color"}, {"LC_ALL", "C.UTF-8"}, {"QUINDLE_ESC_TIMEOUT_MS", std::to_string(kEscTimeoutMs)}},
      folder.path(),
      {}};
  launch.answers = answers;
  return launch;
}

bool screenShows(const PtyProcess& p, std::string_view text) { return p.screenText().find(text) != std::string::npos; }

// From the start to the first menu, the title window (if any) ended by a key.
bool startToMenu(PtyProcess& p) {
  p.settle(kStartQuiet, kLongWait);
  if (screenShows(p, "Greyhollow's Lottery Number Generator") && !screenShows(p, " About... ")) {
    p.send(" ");
    p.settle(milliseconds{300}, kLongWait);
  }
  return screenShows(p, " About... ");
}

// The echo program, the floor of a key's round trip: in raw mode as the program is, it answers each read with the
// next of the replies it was given (the bytes the program sent for the same keys), or, given a byte to wait for,
// reads everything and answers once that byte has come. Arguments: --echo REPLIES [UNTIL].
int runEcho(int argc, char** argv) {
  if (argc < 3) return 2;
  std::ifstream in(argv[2], std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> replies;
  for (std::size_t at = 0; at + 4 <= file.size();) {
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
      length |= static_cast<std::uint32_t>(static_cast<unsigned char>(file[at + i])) << (8 * i);
    at += 4;
    replies.push_back(file.substr(at, length));
    at += length;
  }
  if (replies.empty()) return 2;
  const int until = argc > 3 ? std::atoi(argv[3]) : -1;
  termios raw{};
  if (::tcgetattr(STDIN_FILENO, &raw) != 0) return 1;
  ::cfmakeraw(&raw);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  std::vector<char> buffer(1 << 16);
  for (std::size_t next = 0;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    if (until >= 0 && std::memchr(buffer.data(), until, static_cast<std::size_t>(n)) == nullptr) continue;
    std::string_view reply = replies[next++ % replies.size()];
    while (!reply.empty()) {
      const ssize_t w = ::write(STDOUT_FILENO, reply.data(), reply.size());
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return 1;
      reply.remove_prefix(static_cast<std::size_t>(w));
    }
  }
}

// A file of replies for the echo program, removed at the end.
class Replies {
 public:
  explicit Replies(const std::vector<std::string>& replies)
      : path_(std::filesystem::temp_directory_path() /
              ("quindle-bench-replies-" + std::to_string(::getpid()) + "-" + std::to_string(serial_++))) {
    std::string bytes;
    for (const std::string& r : replies) {
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(r.size() >> (8 * i)));
      bytes += r;
    }
    std::ofstream(path_, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ~Replies() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  Replies(const Replies&) = delete;
  Replies& operator=(const Replies&) = delete;
  std::string path() const { return path_.string(); }

 private:
  static inline int serial_ = 0;
  std::filesystem::path path_;
};

std::string gSelf;  // this program, for the players and the echo program it runs

Launch echoProgram(const Replies& replies, int until = -1) {
  std::vector<std::string> argv{gSelf, "--echo", replies.path()};
  if (until >= 0) argv.push_back(std::to_string(until));
  return Launch{argv, terminalFor(ColourMode::palette256), {}, {}};
}

// What one key brings: its bytes, once the update has settled.
std::string reply(PtyProcess& p, const std::string& key) {
  const std::uint64_t before = p.bytesRead();
  p.send(key);
  p.settle(kQuiet, kKeyTimeout);
  return p.output().substr(before);
}

// One of the programs taking turns: how to give it its i-th key, and what is to happen after each (untimed).
struct Turn {
  Turn(PtyProcess* p, std::function<std::string(int)> k, std::function<void(int)> a = {})
      : process(p), key(std::move(k)), after(std::move(a)) {}
  PtyProcess* process = nullptr;
  std::function<std::string(int)> key;
  std::function<void(int)> after;  // may be empty
  std::vector<double> ms;
  int lost = 0;
  double cpuUsPerKey = NAN;
  double bytesPerKey = NAN;
};

// Key i to each program in turn (the one that goes first changing from key to key), so a machine that slows down
// slows all of them alike. Processor time and bytes are those of the timed keys alone.
void takeTurns(std::vector<Turn*> turns, int samples) {
  std::vector<std::uint64_t> cpu(turns.size(), 0);
  std::vector<std::uint64_t> bytes(turns.size(), 0);
  for (int i = 0; i < samples; ++i) {
    for (std::size_t k = 0; k < turns.size(); ++k) {
      const std::size_t which = (k + static_cast<std::size_t>(i)) % turns.size();
      Turn& t = *turns[which];
      const std::uint64_t cpuBefore = t.process->cpuNanoseconds();
      const std::uint64_t bytesBefore = t.process->bytesRead();
      const auto sent = Clock::now();
      t.process->send(t.key(i));
      if (const auto last = t.process->settle(kQuiet, kKeyTimeout)) {
        t.ms.push_back(msSince(sent, *last));
      } else {
        ++t.lost;
      }
      cpu[which] += t.process->cpuNanoseconds() - cpuBefore;
      bytes[which] += t.process->bytesRead() - bytesBefore;
      if (t.after) t.after(i);
    }
  }
  for (std::size_t k = 0; k < turns.size(); ++k) {
    turns[k]->cpuUsPerKey = static_cast<double>(cpu[k]) / 1e3 / samples;
    turns[k]->bytesPerKey = static_cast<double>(bytes[k]) / samples;
  }
}

void latencyRows(const std::string& what, const Turn& ours, const Turn& echo, const Turn* dialog, bool goals) {
  const double dMedian = dialog != nullptr ? median(dialog->ms) : NAN;
  Row& m = record(what + ", key to last byte, median", "ms", median(ours.ms), median(echo.ms), NAN, dMedian);
  if (goals) {
    goal(m, {Goal::Of::dialogRatio, 0.9, "<= 0.9 of dialog"});
    goal(m, {Goal::Of::floorRatio, 1.15, "<= 1.15 of floor"});
  }
  record(what + ", key to last byte, 99th percentile", "ms", percentile(ours.ms, 0.99), percentile(echo.ms, 0.99), NAN,
         dialog != nullptr ? percentile(dialog->ms, 0.99) : NAN);
  record(what + ", processor time per key", "us", ours.cpuUsPerKey, echo.cpuUsPerKey, NAN,
         dialog != nullptr ? dialog->cpuUsPerKey : NAN);
  record(what + ", bytes per key", "B", ours.bytesPerKey, NAN, NAN, dialog != nullptr ? dialog->bytesPerKey : NAN);
  if (ours.lost > 0) fail(what + ": " + std::to_string(ours.lost) + " of our keys brought no update");
  const int lost = echo.lost + (dialog != nullptr ? dialog->lost : 0);
  if (lost > 0) note(what + ": " + std::to_string(lost) + " keys of the others brought no update");
}

void recordMemory(const std::string& what, const bench::Memory& during, long atExitKb, const bench::Memory* dialog,
                  long dialogExitKb) {
  Row& peak = record("peak resident memory before the exit (VmHWM): " + what, "MB", during.peakKb / 1024.0, NAN, NAN,
                     dialog != nullptr ? dialog->peakKb / 1024.0 : NAN);
  goal(peak, {Goal::Of::ours, 8, "< 8 MB"});
  record("resident memory before the exit (VmRSS): " + what, "MB", during.nowKb / 1024.0, NAN, NAN,
         dialog != nullptr ? dialog->nowKb / 1024.0 : NAN);
  Row& end = record("peak resident memory to the end (VmHWM as it exits): " + what, "MB", atExitKb / 1024.0, NAN, NAN,
                    dialog != nullptr && dialogExitKb > 0 ? dialogExitKb / 1024.0 : NAN);
  goal(end, {Goal::Of::ours, 8, "< 8 MB"});
}

// The menu, a dialog opening, typing: ours, dialog and the echo program, key by key in turn.
void measureKeys(const Settings& settings, const std::string& dialog) {
  std::fprintf(stderr, "keys: %d each, in turn\n", settings.samples);
  const auto env = terminalFor(ColourMode::palette256);
  bench::Memory dialogMemory;
  long dialogExitKb = 0;
  ProfileFolder folder(false);
  PtyProcess ours(quindle(folder));
  if (!startToMenu(ours)) {
    fail("the program never showed its menu:\n" + ours.screenText());
    return;
  }
  ours.send(kAltO);  // the Options pull-down, on Basic Options
  ours.settle(milliseconds{200}, kLongWait);

  // Menu moves: Down and Up in turn (ours in the Options pull-down, dialog in its --menu of four).
  {
    const std::string down = reply(ours, ours.keyBytes(Key::down));
    const std::string up = reply(ours, ours.keyBytes(Key::up));
    Replies replies({down, up});
    PtyProcess echo(echoProgram(replies));
    echo.settle(milliseconds{50}, kLongWait);
    std::optional<PtyProcess> peer;
    if (!dialog.empty()) {
      peer.emplace(
          Launch{{dialog, "--menu", "Choose", "12", "40", "4", "1", "One", "2", "Two", "3", "Three", "4", "Four"},
                 env,
                 {},
                 {}});
      peer->settle(kStartQuiet, kLongWait);
    }
    const auto alternate = [](PtyProcess& p) {
      return [&p](int i) { return p.keyBytes(i % 2 == 0 ? Key::down : Key::up); };
    };
    Turn o{&ours, alternate(ours)};
    Turn e{&echo, alternate(ours)};
    Turn d{peer ? &*peer : nullptr, peer ? alternate(*peer) : std::function<std::string(int)>{}};
    std::vector<Turn*> turns{&o, &e};
    if (peer) turns.push_back(&d);
    takeTurns(turns, settings.samples);
    latencyRows("menu move (dialog: --menu)", o, e, peer ? &d : nullptr, true);

    // A burst in a pull-down of three entries: the screens one, two and three moves on tell where it must end.
    std::array<std::string, 3> screens;
    screens[0] = ours.screenText();
    for (int i = 1; i <= 3; ++i) {
      ours.send(ours.keyBytes(Key::down));
      ours.settle(kQuiet, kKeyTimeout);
      screens[static_cast<std::size_t>(i % 3)] = i == 3 ? screens[0] : ours.screenText();
      if (i == 3 && ours.screenText() != screens[0]) note("the Options pull-down does not have three entries");
    }
    const auto burst = [&](PtyProcess& p, bool alternating) {
      std::string keys;
      for (int i = 0; i < settings.burstKeys; ++i) keys += p.keyBytes(alternating && i % 2 == 1 ? Key::up : Key::down);
      const std::uint64_t before = p.bytesRead();
      const auto sent = Clock::now();
      p.send(keys);
      const auto last = p.settle(milliseconds{300}, kLongWait);
      return std::make_pair(static_cast<double>(p.bytesRead() - before) / settings.burstKeys,
                            last ? msSince(sent, *last) : NAN);
    };
    const auto [oursBytes, oursMs] = burst(ours, false);
    const bool actedOn = ours.screenText() == screens[static_cast<std::size_t>(settings.burstKeys % 3)];
    const auto [peerBytes, peerMs] = peer ? burst(*peer, true) : std::make_pair(double{NAN}, double{NAN});
    Row& b = record("burst of " + std::to_string(settings.burstKeys) + " menu moves in one write, bytes per key", "x",
                    oursBytes, NAN, NAN, peerBytes);
    b.note = actedOn ? "all acted on" : "NOT all acted on";
    if (!actedOn) fail("the burst's moves were not all acted on");
    record("burst, write to the last byte", "ms", oursMs, NAN, NAN, peerMs);
    // Back where the moves began: the burst may have left the highlight elsewhere.
    while (ours.screenText() != screens[0]) {
      ours.send(ours.keyBytes(Key::down));
      ours.settle(kQuiet, kKeyTimeout);
    }
    if (peer) {
      const bench::Memory during = peer->memory();
      peer->send(peer->keyBytes(Key::enter));
      const auto end = peer->waitEnd(milliseconds{5000});
      dialogMemory = during;
      dialogExitKb = end ? end->peakKb : 0;
    }
  }

  // A dialog opening: Enter on a menu entry opens a dialog box. Ours: Enter on Basic Options opens the options
  // dialog (Esc closes it again, untimed). dialog: Enter in a --menu opens the --inputbox that follows it (Enter
  // there opens the next --menu, untimed).
  {
    const std::string open = reply(ours, ours.keyBytes(Key::enter));
    if (!screenShows(ours, " Set Options ")) {
      fail("no options dialog in this build");
      return;
    }
    const std::string close = reply(ours, ours.keyBytes(Key::escape));
    Replies replies({open, close});
    PtyProcess echo(echoProgram(replies));
    echo.settle(milliseconds{50}, kLongWait);
    std::optional<PtyProcess> peer;
    if (!dialog.empty()) {
      std::vector<std::string> chain{dialog};
      for (int i = 0; i <= settings.samples; ++i) {
        if (i > 0) chain.emplace_back("--and-widget");
        chain.insert(chain.end(), {"--menu", "Choose", "12", "40", "4", "1", "One", "2", "Two", "3", "Three", "4",
                                   "Four", "--and-widget", "--inputbox", "Box " + std::to_string(i), "8", "40"});
      }
      peer.emplace(Launch{chain, env, {}, {}});
      peer->settle(kStartQuiet, kLongWait);
    }
    const auto untimed = [](PtyProcess& p, Key key) {
      return [&p, key](int) {
        p.send(p.keyBytes(key));
        p.settle(kQuiet, kKeyTimeout);
      };
    };
    Turn o{&ours, [&](int) { return ours.keyBytes(Key::enter); }, untimed(ours, Key::escape)};
    Turn e{&echo, [&](int) { return ours.keyBytes(Key::enter); }, untimed(echo, Key::escape)};
    Turn d{peer ? &*peer : nullptr, [&](int) { return peer->keyBytes(Key::enter); },
           peer ? untimed(*peer, Key::enter) : std::function<void(int)>{}};
    std::vector<Turn*> turns{&o, &e};
    if (peer) turns.push_back(&d);
    takeTurns(turns, settings.samples);
    latencyRows("dialog opening (dialog: Enter in a --menu opens an --inputbox)", o, e, peer ? &d : nullptr, false);
  }

  // Typing: a letter and Backspace in turn, in the User Profile's name field and in dialog's --inputbox.
  {
    ours.send(ours.keyBytes(Key::down));
    ours.settle(kQuiet, kKeyTimeout);
    ours.send(ours.keyBytes(Key::enter));
    ours.settle(milliseconds{100}, kKeyTimeout);
    if (!screenShows(ours, " User Profile ")) {
      fail("no profile dialog in this build");
      return;
    }
    const std::string letter = reply(ours, "a");
    const std::string rubout = reply(ours, ours.keyBytes(Key::backspace));
    Replies replies({letter, rubout});
    PtyProcess echo(echoProgram(replies));
    echo.settle(milliseconds{50}, kLongWait);
    std::optional<PtyProcess> peer;
    if (!dialog.empty()) {
      peer.emplace(Launch{{dialog, "--inputbox", "Name:", "8", "40"}, env, {}, {}});
      peer->settle(kStartQuiet, kLongWait);
    }
    const auto typing = [](PtyProcess& p) {
      return [&p](int i) { return i % 2 == 0 ? std::string("a") : p.keyBytes(Key::backspace); };
    };
    Turn o{&ours, typing(ours)};
    Turn e{&echo, typing(ours)};
    Turn d{peer ? &*peer : nullptr, peer ? typing(*peer) : std::function<std::string(int)>{}};
    std::vector<Turn*> turns{&o, &e};
    if (peer) turns.push_back(&d);
    takeTurns(turns, settings.samples);
    latencyRows("typing in a field (dialog: --inputbox)", o, e, peer ? &d : nullptr, false);
    ours.send(ours.keyBytes(Key::escape));
    ours.settle(milliseconds{100}, kKeyTimeout);
  }

  // Leave: Exit, the closing message, the farewell; memory as the run stood before, and at the end.
  const bench::Memory during = ours.memory();
  ours.send(ours.keyBytes(Key::escape));
  ours.settle(kQuiet, kKeyTimeout);
  ours.send(kAltX);
  ours.settle(kQuiet, kKeyTimeout);
  ours.send(ours.keyBytes(Key::enter));
  ours.settle(milliseconds{200}, kKeyTimeout);
  ours.send(ours.keyBytes(Key::enter));
  long exitKb = 0;
  if (const auto end = ours.waitEnd(milliseconds{5000})) {
    exitKb = end->peakKb;
  } else {
    fail("the program did not end after Exit:\n" + ours.screenText());
    exitKb = ours.stop(SIGTERM, milliseconds{2000}).peakKb;
  }
  recordMemory("the keys' run (dialog: its --menu)", during, exitKb, dialog.empty() ? nullptr : &dialogMemory,
               dialogExitKb);
}

// ---- the first screen ----

struct Start {
  double ms = NAN;          // spawn to the last byte of the first screen
  std::string bytes;        // everything written until then
  std::uint64_t ended = 0;  // processes that could not be started
};

// Spawn -> the last byte of the first screen, over several starts: the median, and one start's bytes.
Start startUp(const std::function<Launch()>& launch, int runs) {
  std::vector<double> times;
  Start start;
  for (int i = 0; i < runs; ++i) {
    PtyProcess p(launch());
    const auto last = p.settle(kStartQuiet, kLongWait);
    if (last) times.push_back(msSince(p.started(), *last));
    start.bytes = p.output();
    p.stop(SIGTERM, milliseconds{2000});
  }
  start.ms = median(times);
  return start;
}

void measureStartUp(const Settings& settings, const std::string& dialog, const bench::Recording& recording,
                    const std::filesystem::path& frames) {
  std::fprintf(stderr, "first screen: %d starts each\n", settings.startRuns);
  ProfileFolder folder(false);
  const auto env = terminalFor(ColourMode::palette256);
  // A local terminal answers at once; one behind a slow link after its round trip; a silent one never.
  struct Kind {
    Answers answers;
    milliseconds delay;
    std::string title;
  };
  const std::vector<Kind> kinds{
      {Answers::xterm, milliseconds{0}, terminalTitle(Answers::xterm)},
      {Answers::xterm, kSlowLink, "terminal answering after " + std::to_string(kSlowLink.count()) + " ms"},
      {Answers::none, milliseconds{0}, terminalTitle(Answers::none)}};
  for (const Kind& kind : kinds) {
    const Answers answers = kind.answers;
    const auto inTerminal = [&](Launch l) {
      l.answers = answers;
      l.answerDelay = kind.delay;
      return l;
    };
    const Start ours = startUp([&] { return inTerminal(quindle(folder)); }, settings.startRuns);
    if (ours.bytes.empty()) {
      fail("the program drew nothing in a " + kind.title);
      continue;
    }
    // The floor: cat of the same bytes.
    const std::filesystem::path copy =
        std::filesystem::temp_directory_path() / ("quindle-bench-first-" + std::to_string(::getpid()));
    std::ofstream(copy, std::ios::binary).write(ours.bytes.data(), static_cast<std::streamsize>(ours.bytes.size()));
    const Start cat = startUp(
        [&] {
          // cat needs no answers; in its cooked terminal they would only come back as echo.
          Launch l{{"cat", copy.string()}, env, {}, {}};
          l.answers = Answers::none;
          return l;
        },
        settings.startRuns);
    if (const std::filesystem::path kept = keepDirectory(); !kept.empty()) {
      std::error_code failed;
      std::filesystem::copy_file(copy, kept / ("first screen, " + kind.title),
                                 std::filesystem::copy_options::overwrite_existing, failed);
    }
    std::filesystem::remove(copy);
    const bool asks = answers == Answers::xterm && kind.delay.count() == 0;
    // The peers ask nothing: they are timed in the answering terminal alone.
    const Start ncurses = asks ? startUp(
                                     [&] {
                                       return Launch{{NCURSES_PLAYER, frames.string(), "256"}, env, {}, {}};
                                     },
                                     settings.startRuns)
                               : Start{};
    const Start msgbox = asks && !dialog.empty()
                             ? startUp(
                                   [&] {
                                     return Launch{{dialog, "--msgbox", "Hello", "8", "40"}, env, {}, {}};
                                   },
                                   settings.startRuns)
                             : Start{};
    const std::string where = "first screen, 256 colours, " + kind.title;
    Row& t = record(where + ": start to its last byte (floor: cat of its bytes; dialog: --msgbox)", "ms", ours.ms,
                    cat.ms, ncurses.ms, msgbox.ms);
    if (asks) goal(t, {Goal::Of::floorRatio, 1.5, "<= 1.5 of floor"});
    if (kind.delay.count() > 0) t.note = "the round trip alone is " + std::to_string(kind.delay.count()) + " ms";
    const double floor = static_cast<double>(
        bench::floorBytes({recording.frames.front()}, floorTerminal(ColourMode::palette256, answers)).front());
    Row& b =
        record(where + ": bytes (the set-up and the questions with it)", "B", static_cast<double>(ours.bytes.size()),
               floor, asks ? static_cast<double>(ncurses.bytes.size()) : NAN);
    if (asks) goal(b, {Goal::Of::floorRatio, 1.5, "<= 1.5 of floor"});
  }
}

// ---- resizes ----

std::size_t framesIn(std::string_view bytes) {
  std::size_t n = 0;
  for (std::size_t at = bytes.find(kSyncBegin); at != std::string_view::npos; at = bytes.find(kSyncBegin, at + 1)) ++n;
  return n;
}

struct Resizes {
  double sameSizeBytes = NAN;
  double oneResizeBytes = NAN;
  double stormBytes = NAN;
  double stormFrames = NAN;
  double stormSettledMs = NAN;
};

// A SIGWINCH that keeps the size, one resize, and a storm of them back to back (ending at a new size).
Resizes resizeFigures(PtyProcess& p) {
  Resizes r;
  std::uint64_t before = p.bytesRead();
  p.signal(SIGWINCH);
  p.settle(milliseconds{200}, kLongWait);
  r.sameSizeBytes = static_cast<double>(p.bytesRead() - before);
  before = p.bytesRead();
  p.resize(100, 30);
  p.settle(milliseconds{200}, kLongWait);
  r.oneResizeBytes = static_cast<double>(p.bytesRead() - before);
  before = p.bytesRead();
  for (int i = 0; i < kStormResizes; ++i) {
    if (i % 2 == 0) {
      p.resize(90, 28);
    } else {
      p.resize(120, 35);
    }
  }
  const auto last = Clock::now();
  const auto settled = p.settle(milliseconds{300}, kLongWait);
  r.stormBytes = static_cast<double>(p.bytesRead() - before);
  r.stormFrames = static_cast<double>(framesIn(std::string_view(p.output()).substr(before)));
  if (settled) r.stormSettledMs = msSince(last, *settled);
  p.resize(80, 25);
  p.settle(milliseconds{200}, kLongWait);
  return r;
}

void measureResizes() {
  std::fprintf(stderr, "resizes: %d back to back\n", kStormResizes);
  ProfileFolder folder(false);
  PtyProcess ours(quindle(folder));
  if (!startToMenu(ours)) {
    fail("the program never showed its menu for the resizes");
    return;
  }
  const Resizes o = resizeFigures(ours);
  if (!screenShows(ours, " About... ")) fail("the menu was not drawn again after the resizes");
  // dialog writes nothing at all for any of these here, so it has no figure to set beside ours.
  Row& same = record("a SIGWINCH that keeps the size, bytes", "B", o.sameSizeBytes);
  goal(same, {Goal::Of::ours, 0, "0 B"});
  record("one resize (80x25 to 100x30), bytes", "B", o.oneResizeBytes);
  record(std::to_string(kStormResizes) + " resizes back to back, bytes (floor: one resize)", "B", o.stormBytes,
         o.oneResizeBytes);
  Row& frames = record(std::to_string(kStormResizes) + " resizes back to back, screens drawn", "", o.stormFrames);
  goal(frames, {Goal::Of::ours, 1, "one repaint"});
  record(std::to_string(kStormResizes) + " resizes back to back, last resize to the last byte", "ms", o.stormSettledMs);
}

// ---- a paste ----

struct Paste {
  std::vector<double> ms;
  std::vector<double> cpuMs;
};

// A megabyte pasted, then Backspace: from the first byte written to the last byte of the Backspace's update.
void pasteOnce(PtyProcess& p, const std::string& paste, Paste& into) {
  const std::string rubout = p.keyBytes(Key::backspace);
  const std::uint64_t cpu = p.cpuNanoseconds();
  const auto sent = Clock::now();
  p.send(p.keyBytes(Key::pasteStart) + paste + p.keyBytes(Key::pasteEnd) + rubout);
  if (const auto last = p.settle(milliseconds{200}, kLongWait)) into.ms.push_back(msSince(sent, *last));
  into.cpuMs.push_back(static_cast<double>(p.cpuNanoseconds() - cpu) / 1e6);
}

void measurePaste(const Settings& settings) {
  std::fprintf(stderr, "paste: %zu bytes, %d times each, in turn\n", kPasteBytes, settings.pasteRuns);
  ProfileFolder folder(false);
  PtyProcess ours(quindle(folder));
  if (!startToMenu(ours)) {
    fail("the program never showed its menu for the paste");
    return;
  }
  ours.send(kAltO);
  ours.settle(kQuiet, kKeyTimeout);
  ours.send(ours.keyBytes(Key::down));
  ours.settle(kQuiet, kKeyTimeout);
  ours.send(ours.keyBytes(Key::enter));
  ours.settle(milliseconds{100}, kKeyTimeout);
  if (!screenShows(ours, " User Profile ")) {
    fail("no profile dialog for the paste");
    return;
  }
  reply(ours, "a");
  const std::string rubout = reply(ours, ours.keyBytes(Key::backspace));
  // The plain reader: reads all of it in raw mode and answers the Backspace with what the program sent for it.
  Replies replies({rubout});
  PtyProcess reader(echoProgram(replies, static_cast<unsigned char>(ours.keyBytes(Key::backspace).back())));
  reader.settle(milliseconds{50}, kLongWait);
  std::string paste;
  paste.reserve(kPasteBytes);
  for (std::size_t i = 0; i < kPasteBytes; ++i) paste.push_back(static_cast<char>('a' + i % 26));
  Paste o;
  Paste r;
  for (int i = 0; i < settings.pasteRuns; ++i) {
    pasteOnce(ours, paste, o);
    pasteOnce(reader, paste, r);
  }
  if (o.ms.size() < static_cast<std::size_t>(settings.pasteRuns)) fail("a paste brought no update");
  Row& t = record("a 1 MB paste into a field, to the update after it (floor: a plain reader)", "ms", median(o.ms),
                  median(r.ms));
  goal(t, {Goal::Of::floorRatio, 2, "<= 2 of floor"});
  Row& c = record("a 1 MB paste, processor time", "ms", median(o.cpuMs), median(r.cpuMs));
  goal(c, {Goal::Of::floorRatio, 2, "<= 2 of floor"});
}

// ---- idle ----

struct Idle {
  std::string what;
  std::unique_ptr<PtyProcess> process;
  std::uint64_t startNs = 0;
  bool ready = false;
};

void measureIdle(const Settings& settings, const std::string& dialog, const std::filesystem::path& frames) {
  std::fprintf(stderr, "idle: %d s, all at once\n", settings.idleSeconds);
  ProfileFolder silent(false);
  ProfileFolder music(true);
  std::vector<Idle> runs;
  const auto start = [&](std::string what, Launch launch) {
    runs.push_back({std::move(what), std::make_unique<PtyProcess>(launch), 0, false});
  };
  start("the menu", quindle(silent));
  start("a dialog", quindle(silent));
  start("the silent title", quindle(silent));
  start("the title with the tune", quindle(music));
  const auto env = terminalFor(ColourMode::palette256);
  start("ncurses player", Launch{{NCURSES_PLAYER, frames.string(), "256"}, env, {}, {}});
  if (!dialog.empty())
    start("dialog --menu", Launch{{dialog, "--menu", "Choose", "12", "40", "2", "1", "One", "2", "Two"}, env, {}, {}});

  for (Idle& run : runs) {
    PtyProcess& p = *run.process;
    p.settle(kStartQuiet, kLongWait);
    const bool title = screenShows(p, "Greyhollow's Lottery Number Generator");
    if (run.what.find("title") != std::string::npos) {
      run.ready = title;
    } else if (run.what == "the menu" || run.what == "a dialog") {
      run.ready = startToMenu(p);
      if (run.ready && run.what == "a dialog") {
        p.send(kAltO);
        p.settle(kQuiet, kKeyTimeout);
        p.send(p.keyBytes(Key::enter));
        p.settle(milliseconds{200}, kKeyTimeout);
        run.ready = screenShows(p, " Set Options ");
      }
    } else {
      run.ready = true;
    }
    if (!run.ready) fail("idle: " + run.what + " was not reached");
    run.startNs = p.cpuNanoseconds();
  }
  const auto until = Clock::now() + std::chrono::seconds(settings.idleSeconds);
  while (Clock::now() < until) {
    for (Idle& run : runs) run.process->readAvailable(milliseconds{0});
    ::usleep(100000);
  }
  for (Idle& run : runs) {
    const double ms = static_cast<double>(run.process->cpuNanoseconds() - run.startNs) / 1e6;
    const double perSecond = ms / settings.idleSeconds;
    const bool ncurses = run.what == "ncurses player";
    const bool peer = ncurses || run.what.starts_with("dialog");
    Row& r = record("processor time per second at rest: " + run.what, "ms", peer ? NAN : perSecond, NAN,
                    ncurses ? perSecond : NAN, peer && !ncurses ? perSecond : NAN);
    if (!peer)
      goal(r, run.what.find("tune") != std::string::npos ? Goal{Goal::Of::ours, 20, "< 2 % of a core"}
                                                         : Goal{Goal::Of::ours, 1, "< 1 ms"});
  }
}

// ---- the report ----

std::string machineLine() {
  utsname u{};
  ::uname(&u);
  std::string cpu;
  std::ifstream info("/proc/cpuinfo");
  for (std::string line; std::getline(info, line);) {
    if (line.rfind("model name", 0) == 0) {
      cpu = line.substr(line.find(':') + 2);
      break;
    }
  }
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
  return std::string(date) + ", " + cpu + ", " + std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + " cores, Linux " +
         u.release;
}

void printTable(const Settings& settings, const std::string& modes) {
  std::printf("Quindle against its floors and peers, in 80x25 pseudo-terminals (%s)\n", machineLine().c_str());
  std::printf("%d run%s: median [min - max] over the runs%s\n", settings.runs, settings.runs == 1 ? "" : "s",
              settings.quick ? "; quick: fewer samples than the goals ask for" : "");
  if (!modes.empty()) std::printf("%s\n", modes.c_str());
  std::printf(
      "\n| measure | Quindle | floor | Quindle / floor | ncurses | dialog | Quindle / peer | goal |\n"
      "|---|---|---|---|---|---|---|---|\n");
  const auto cell = [](const Row& r, Column c) {
    const auto found = r.values.find(c);
    return found == r.values.end() ? std::string() : spreadText(found->second, r.unit);
  };
  for (const Row& r : gRows) {
    std::string ours = cell(r, Column::ours);
    if (!r.note.empty()) ours += " (" + r.note + ")";
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", r.measure.c_str(), ours.c_str(),
                cell(r, Column::floor).c_str(), spreadText(r.floorRatios, "x").c_str(),
                cell(r, Column::ncurses).c_str(), cell(r, Column::dialog).c_str(),
                spreadText(r.peerRatios, "x").c_str(), goalText(r).c_str());
  }
  std::printf("\nQuindle / peer: over dialog's figure where it has one, else over the ncurses player's.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--play-ours") return playOurs(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "--echo") return runEcho(argc, argv);
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--quick") {
      settings.samples = 20;
      settings.startRuns = 5;
      settings.idleSeconds = 2;
      settings.pasteRuns = 1;
      settings.quick = true;
    } else if (arg.starts_with("--only=")) {
      settings.only = arg.substr(7);
    } else if (arg.starts_with("--runs=") && std::atoi(argv[i] + 7) > 0) {
      settings.runs = std::atoi(argv[i] + 7);
    } else {
      std::fprintf(stderr, "usage: %s [--quick] [--runs=N] [--only=output|start|keys|resize|paste|idle]\n", argv[0]);
      return 2;
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
  const std::string dialog = findOnPath("dialog");
  if (dialog.empty())
    std::fprintf(stderr,
                 "dialog is not installed: its columns stay empty (apt-get install dialog, or "
                 "scripts/install-bench-deps.sh)\n");

  const bench::Recording recording = bench::recordScriptedRun();
  const std::filesystem::path frames =
      std::filesystem::temp_directory_path() / ("quindle-bench-frames-" + std::to_string(::getpid()));
  if (recording.frames.empty() || !bench::writeFrames(frames, recording.frames)) {
    std::fprintf(stderr, "no frames recorded\n");
    return 1;
  }
  const auto part = [&](std::string_view name) { return settings.only.empty() || settings.only == name; };
  // Our player is this program again, found as the kernel knows it (argv[0] may be a bare name from PATH).
  std::error_code noLink;
  gSelf = std::filesystem::read_symlink("/proc/self/exe", noLink).string();
  if (gSelf.empty()) gSelf = argv[0];
  std::string modes;
  for (int run = 1; run <= settings.runs; ++run) {
    if (settings.runs > 1) std::fprintf(stderr, "run %d of %d\n", run, settings.runs);
    if (part("output")) measureOutput(recording, frames, gSelf.c_str(), modes);
    if (part("start")) measureStartUp(settings, dialog, recording, frames);
    if (part("keys")) measureKeys(settings, dialog);
    if (part("resize")) measureResizes();
    if (part("paste")) measurePaste(settings);
    if (part("idle")) measureIdle(settings, dialog, frames);
  }
  if (const std::filesystem::path kept = keepDirectory(); !kept.empty()) {
    std::error_code failed;
    std::filesystem::copy_file(frames, kept / "frames", std::filesystem::copy_options::overwrite_existing, failed);
  }
  std::filesystem::remove(frames);
  printTable(settings, modes);
  if (gFailures > 0) std::fprintf(stderr, "%d measurement%s failed\n", gFailures, gFailures == 1 ? "" : "s");
  return gFailures > 0 ? 1 : 0;
}
