// The program against its peers, measured from outside in 80x25 pseudo-terminals: the bytes of a scripted run
// played through our renderer and through an ncurses player, how soon a key's screen update is complete against
// dialog(1), start-up, memory, a burst of keys and the processor used while idle. Prints one table.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/utsname.h>
#include <sys/wait.h>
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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/peers/frame_player.h"
#include "bench/peers/pty_process.h"
#include "bench/peers/scripted_run.h"
#include "platform/terminal/renderer.h"

namespace {

using namespace quindle;
using bench::Clock;
using bench::Key;
using bench::Launch;
using bench::PtyProcess;
using platform::terminal::ColourMode;
using std::chrono::milliseconds;

// ---- settings ----

struct Settings {
  int samples = 200;     // keys per responsiveness measurement
  int startRuns = 20;    // start-ups per program
  int idleSeconds = 10;  // processor time is summed over this long
  int burstKeys = 2000;  // keys written at once
  bool quick = false;    // fewer samples, for trying the bench out
  std::string only;      // one part alone: output, keys, start or idle
};

constexpr milliseconds kQuiet{30};         // an update is complete once nothing has come for this long
constexpr milliseconds kStartQuiet{150};   // the first frame is complete once nothing has come for this long
constexpr milliseconds kKeyTimeout{2000};  // a key that brings nothing after this long is counted as lost
constexpr milliseconds kFrameQuiet{4};     // a played frame's bytes have all arrived
constexpr milliseconds kLongWait{20000};
constexpr int kEscTimeoutMs = 10;  // the program's lone-Esc wait, short so closing a dialog is quick
constexpr std::uint8_t kMusicAtStartOffset = 71;
constexpr std::size_t kProfileSize = 72;
constexpr std::size_t kHighNumberOffset = 69;
constexpr std::uint8_t kDefaultHighNumber = 48;

const std::string kAltO = "\x1bo";
const std::string kAltX = "\x1bx";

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

// The terminal a peer is told it runs in, for each colour mode: the terminfo entries ncurses needs for them.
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

// ---- the table ----

struct Row {
  std::string measure;
  std::string ours;
  std::string ncurses;
  std::string dialog;
  std::string ratio;
  std::string target;
};
std::vector<Row> gRows;  // filled as the measurements go, printed at the end

std::string format(const char* pattern, double value) {
  if (std::isnan(value)) return "n/a";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}
std::string bytesText(double bytes) { return format("%.0f B", bytes); }
std::string msText(double ms) { return format("%.2f ms", ms); }
std::string ratioText(double ours, double peer) {
  if (std::isnan(ours) || std::isnan(peer) || peer == 0) return "n/a";
  return format("%.3f", ours / peer);
}
std::string verdict(bool met) { return met ? " (met)" : " (MISSED)"; }

void note(const std::string& line) { std::fprintf(stderr, "  %s\n", line.c_str()); }
// Faults of our program seen on the way (a screen its scripted run missed, keys it did not act on): the bench exits 1
// after its table.
int gFaults = 0;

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
  std::vector<std::size_t> frameBytes;
  bool complete = false;
  std::size_t total() const {
    std::size_t sum = 0;
    for (std::size_t b : frameBytes) sum += b;
    return sum;
  }
};

// Waits for the player's acknowledgement, reading its terminal output meanwhile.
bool awaitAck(PtyProcess& p, int ackFd, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    pollfd fds[2] = {{ackFd, POLLIN, 0}, {p.master(), POLLIN, 0}};
    if (::poll(fds, 2, 50) < 0 && errno != EINTR) return false;
    if (fds[1].revents & POLLIN) p.readAvailable(milliseconds{0});
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      char ack = 0;
      return ::read(ackFd, &ack, 1) == 1;
    }
  }
  return false;
}

Playback play(std::vector<std::string> command, const std::filesystem::path& frames, ColourMode mode,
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
  PtyProcess p(Launch{command, terminalFor(mode), {}, {control.read, ack.write}});
  ::close(control.read);
  control.read = -1;
  ::close(ack.write);
  ack.write = -1;

  Playback result;
  if (!awaitAck(p, ack.read, kLongWait)) return result;
  p.settle(milliseconds{50}, kLongWait);  // what the player writes at set-up is not a frame
  for (std::size_t i = 0; i < frameCount; ++i) {
    const std::uint64_t before = p.bytesRead();
    if (::write(control.write, &bench::kNextFrame, 1) != 1 || !awaitAck(p, ack.read, kLongWait)) return result;
    p.settle(kFrameQuiet, kLongWait);
    result.frameBytes.push_back(p.bytesRead() - before);
  }
  [[maybe_unused]] const ssize_t quit = ::write(control.write, &bench::kQuit, 1);
  p.waitEnd(milliseconds{2000});
  result.complete = true;
  return result;
}

// What our renderer is told the terminal can do, as the start-up probe would have found it.
struct Abilities {
  const char* name;  // "plain", "rep", "palette+rep"
  bool repeat;
  bool palette;
};
constexpr Abilities kPlain{"plain", false, false};
constexpr Abilities kRepeat{"rep", true, false};
constexpr Abilities kPaletteRepeat{"palette+rep", true, true};

// Our player: this program again, drawing each frame with the program's renderer.
// Arguments: --play-ours ABILITIES FRAMES COLOURS CONTROL ACK.
int playOurs(int argc, char** argv) {
  bench::PlayerArguments arguments;
  if (argc < 3 || !bench::parsePlayerArguments(argc, argv, 3, arguments)) return 2;
  const std::string_view abilities = argv[2];
  const std::vector<bench::RecordedFrame> frames = bench::readFrames(std::string(arguments.framesFile));
  const ColourMode mode = arguments.colours == "16"    ? ColourMode::ansi16
                          : arguments.colours == "256" ? ColourMode::palette256
                                                       : ColourMode::truecolor;
  platform::terminal::Renderer::Options options;
  options.abilities.repeat = abilities.find("rep") != std::string_view::npos;
  options.abilities.palette = abilities.find("palette") != std::string_view::npos;
  platform::terminal::Renderer renderer(mode, {}, options);
  return bench::serveFrames(frames, arguments, [&](const bench::RecordedFrame& f) {
    const std::string bytes = renderer.render(f.frame, f.dac);
    std::string_view rest = bytes;
    while (!rest.empty()) {
      const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  });
}

void measureOutput(const bench::Recording& recording, const std::filesystem::path& frames, const char* self) {
  std::fprintf(stderr, "output: %zu frames of a scripted run\n", recording.frames.size());
  for (const std::string& m : recording.missed) {
    note("not in this build's run: \"" + m + "\"");
    ++gFaults;
  }
  const double glyphs = static_cast<double>(bench::glyphBytes(recording.frames.front().frame));
  for (const ColourMode mode : {ColourMode::palette256, ColourMode::ansi16, ColourMode::truecolor}) {
    const Playback peer = play({NCURSES_PLAYER}, frames, mode, recording.frames.size());
    if (!peer.complete) {
      note("the ncurses player did not finish in " + colourName(mode) + " colours");
      continue;
    }
    const double peerFirst = static_cast<double>(peer.frameBytes.front());
    const double peerTotal = static_cast<double>(peer.total());
    for (const Abilities& abilities : {kPlain, kRepeat, kPaletteRepeat}) {
      // Truecolor draws every colour as itself: there is no palette to program.
      if (abilities.palette && mode == ColourMode::truecolor) continue;
      const Playback ours = play({self, "--play-ours", abilities.name}, frames, mode, recording.frames.size());
      if (!ours.complete) {
        note(std::string("our player did not finish: ") + abilities.name + ", " + colourName(mode) + " colours");
        continue;
      }
      const double oursFirst = static_cast<double>(ours.frameBytes.front());
      const double oursTotal = static_cast<double>(ours.total());
      const std::string what =
          (mode == ColourMode::truecolor ? "truecolor" : colourName(mode) + " colours") + ", " + abilities.name;
      const bool repeat = abilities.repeat;
      std::string firstTarget;
      std::string totalTarget;
      if (repeat) {
        firstTarget = "<= 0.5" + verdict(oursFirst <= 0.5 * peerFirst);
        totalTarget = "<= 0.6" + verdict(oursTotal <= 0.6 * peerTotal);
      } else if (mode != ColourMode::truecolor) {
        totalTarget = "<= 0.95" + verdict(oursTotal <= 0.95 * peerTotal);
      }
      gRows.push_back({"first frame, " + what, bytesText(oursFirst) + format(" (%.3fx glyphs)", oursFirst / glyphs),
                       bytesText(peerFirst) + format(" (%.3fx)", peerFirst / glyphs), "",
                       ratioText(oursFirst, peerFirst), firstTarget});
      gRows.push_back({"whole run (" + std::to_string(recording.frames.size()) + " frames), " + what,
                       bytesText(oursTotal), bytesText(peerTotal), "", ratioText(oursTotal, peerTotal), totalTarget});
    }
  }
  gRows.push_back(
      {"glyph bytes of the first frame (UTF-8, blanks left out)", format("%.0f B", glyphs), "", "", "", ""});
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

Launch quindle(const ProfileFolder& folder) {
  return Launch{
      {QUINDLE_BINARY},
      {{"TERM", "xterm-256color"}, {"LC_ALL", "C.UTF-8"}, {"QUINDLE_ESC_TIMEOUT_MS", std::to_string(kEscTimeoutMs)}},
      folder.path(),
      {}};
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

// Key written -> last byte of the update, for each key the generator gives.
std::vector<double> latencies(PtyProcess& p, int samples, const std::function<std::string(int)>& key, int& lost) {
  std::vector<double> result;
  for (int i = 0; i < samples; ++i) {
    const auto sent = Clock::now();
    p.send(key(i));
    const auto last = p.settle(kQuiet, kKeyTimeout);
    if (last) {
      result.push_back(msSince(sent, *last));
    } else {
      ++lost;
    }
  }
  return result;
}

struct Latency {
  double median = NAN;
  double p99 = NAN;
  int lost = 0;
};
Latency summarise(const std::vector<double>& values, int lost) {
  return {median(values), percentile(values, 0.99), lost};
}

struct Live {
  Latency menuMove;
  double menuMoveCpuUs = NAN;  // processor time per menu move
  double menuMoveBytes = NAN;  // bytes written per menu move
  Latency dialogOpen;
  Latency typing;
  double burstBytesPerKey = NAN;
  double burstMs = NAN;
  bool burstAllActedOn = false;
  long maxResidentKb = 0;
};

Live measureOurs(const Settings& settings) {
  Live live;
  ProfileFolder folder(false);
  PtyProcess p(quindle(folder));
  if (!startToMenu(p)) {
    note("the program never showed its menu:\n" + p.screenText());
    return live;
  }
  p.send(kAltO);  // the Options pull-down, on Basic Options
  p.settle(milliseconds{200}, kLongWait);

  int lost = 0;
  const std::uint64_t cpuBefore = p.cpuNanoseconds();
  const std::uint64_t bytesBefore = p.bytesRead();
  live.menuMove =
      summarise(latencies(
                    p, settings.samples, [&p](int i) { return p.keyBytes(i % 2 == 0 ? Key::down : Key::up); }, lost),
                lost);
  live.menuMoveCpuUs = static_cast<double>(p.cpuNanoseconds() - cpuBefore) / 1e3 / settings.samples;
  live.menuMoveBytes = static_cast<double>(p.bytesRead() - bytesBefore) / settings.samples;

  // Basic Options opens the options dialog; Esc closes it again (not timed).
  std::vector<double> opens;
  lost = 0;
  for (int i = 0; i < settings.samples; ++i) {
    const auto sent = Clock::now();
    p.send(p.keyBytes(Key::enter));
    const auto last = p.settle(kQuiet, kKeyTimeout);
    if (!screenShows(p, " Set Options ")) {
      if (i == 0) note("no options dialog in this build");
      break;
    }
    if (last) opens.push_back(msSince(sent, *last));
    p.send(p.keyBytes(Key::escape));
    p.settle(kQuiet, kKeyTimeout);
  }
  live.dialogOpen = summarise(opens, lost);

  // Edit profile: a letter and Backspace in turn in the name field.
  p.send(p.keyBytes(Key::down));
  p.settle(kQuiet, kKeyTimeout);
  p.send(p.keyBytes(Key::enter));
  p.settle(milliseconds{100}, kKeyTimeout);
  if (screenShows(p, " User Profile ")) {
    lost = 0;
    live.typing =
        summarise(latencies(
                      p, settings.samples,
                      [&p](int i) { return i % 2 == 0 ? std::string("a") : p.keyBytes(Key::backspace); }, lost),
                  lost);
    p.send(p.keyBytes(Key::escape));
    p.settle(milliseconds{100}, kKeyTimeout);
  } else {
    note("no profile dialog in this build");
    if (!screenShows(p, " About... ") && !screenShows(p, "Edit profile")) p.send(p.keyBytes(Key::escape));
  }

  // A burst of Down keys in a pull-down of three entries: the screens one, two and three moves on tell where
  // the highlight must end.
  p.send(kAltO);
  p.settle(milliseconds{100}, kKeyTimeout);
  std::array<std::string, 3> screens;
  screens[0] = p.screenText();
  for (int i = 1; i <= 3; ++i) {
    p.send(p.keyBytes(Key::down));
    p.settle(kQuiet, kKeyTimeout);
    screens[static_cast<std::size_t>(i % 3)] = i == 3 ? screens[0] : p.screenText();
    if (i == 3 && p.screenText() != screens[0]) note("the Options pull-down does not have three entries");
  }
  std::string burst;
  for (int i = 0; i < settings.burstKeys; ++i) burst += p.keyBytes(Key::down);
  const std::uint64_t before = p.bytesRead();
  const auto sent = Clock::now();
  p.send(burst);
  const auto last = p.settle(milliseconds{300}, kLongWait);
  live.burstBytesPerKey = static_cast<double>(p.bytesRead() - before) / settings.burstKeys;
  if (last) live.burstMs = msSince(sent, *last);
  live.burstAllActedOn = p.screenText() == screens[static_cast<std::size_t>(settings.burstKeys % 3)];

  // Leave: Exit, the closing message, the farewell.
  p.send(p.keyBytes(Key::escape));
  p.settle(kQuiet, kKeyTimeout);
  p.send(kAltX);
  p.settle(kQuiet, kKeyTimeout);
  p.send(p.keyBytes(Key::enter));
  p.settle(milliseconds{200}, kKeyTimeout);
  p.send(p.keyBytes(Key::enter));
  if (const auto end = p.waitEnd(milliseconds{5000})) {
    live.maxResidentKb = end->maxResidentKb;
  } else {
    note("the program did not end after Exit:\n" + p.screenText());
    live.maxResidentKb = p.stop(SIGTERM, milliseconds{2000}).maxResidentKb;
  }
  return live;
}

// dialog's menu (Down and Up in turn), its input box (a letter and Backspace in turn), and one input box after
// another, each opened by Enter in the one before.
Live measureDialog(const Settings& settings, const std::string& dialog) {
  Live live;
  const auto env = terminalFor(ColourMode::palette256);
  {
    PtyProcess p(Launch{
        {dialog, "--menu", "Choose", "12", "40", "4", "1", "One", "2", "Two", "3", "Three", "4", "Four"}, env, {}, {}});
    p.settle(kStartQuiet, kLongWait);
    int lost = 0;
    const std::uint64_t cpuBefore = p.cpuNanoseconds();
    const std::uint64_t bytesBefore = p.bytesRead();
    live.menuMove =
        summarise(latencies(
                      p, settings.samples, [&p](int i) { return p.keyBytes(i % 2 == 0 ? Key::down : Key::up); }, lost),
                  lost);
    live.menuMoveCpuUs = static_cast<double>(p.cpuNanoseconds() - cpuBefore) / 1e3 / settings.samples;
    live.menuMoveBytes = static_cast<double>(p.bytesRead() - bytesBefore) / settings.samples;
    std::string burst;
    for (int i = 0; i < settings.burstKeys / 2; ++i) burst += p.keyBytes(Key::down) + p.keyBytes(Key::up);
    const std::uint64_t before = p.bytesRead();
    const auto sent = Clock::now();
    p.send(burst);
    const auto last = p.settle(milliseconds{300}, kLongWait);
    live.burstBytesPerKey = static_cast<double>(p.bytesRead() - before) / settings.burstKeys;
    if (last) live.burstMs = msSince(sent, *last);
    p.send(p.keyBytes(Key::enter));
    if (const auto end = p.waitEnd(milliseconds{5000})) live.maxResidentKb = end->maxResidentKb;
  }
  {
    PtyProcess p(Launch{{dialog, "--inputbox", "Name:", "8", "40"}, env, {}, {}});
    p.settle(kStartQuiet, kLongWait);
    int lost = 0;
    live.typing =
        summarise(latencies(
                      p, settings.samples,
                      [&p](int i) { return i % 2 == 0 ? std::string("a") : p.keyBytes(Key::backspace); }, lost),
                  lost);
    p.stop(SIGTERM, milliseconds{2000});
  }
  {
    std::vector<std::string> chain{dialog};
    for (int i = 0; i <= settings.samples; ++i) {
      if (i > 0) chain.emplace_back("--and-widget");
      chain.insert(chain.end(), {"--inputbox", "Box " + std::to_string(i), "8", "40"});
    }
    PtyProcess p(Launch{chain, env, {}, {}});
    p.settle(kStartQuiet, kLongWait);
    int lost = 0;
    live.dialogOpen = summarise(latencies(
                                    p, settings.samples, [&p](int) { return p.keyBytes(Key::enter); }, lost),
                                lost);
    p.stop(SIGTERM, milliseconds{2000});
  }
  return live;
}

void measureResponsiveness(const Settings& settings, const std::string& dialog) {
  std::fprintf(stderr, "responsiveness: %d keys each\n", settings.samples);
  const Live ours = measureOurs(settings);
  const Live peer = dialog.empty() ? Live{} : measureDialog(settings, dialog);
  const auto add = [&](const char* what, const Latency& o, const Latency& d) {
    gRows.push_back({std::string(what) + ", median", msText(o.median), "", msText(d.median),
                     ratioText(o.median, d.median),
                     std::isnan(d.median) ? "" : "<= dialog" + verdict(o.median <= d.median)});
    gRows.push_back({std::string(what) + ", 99th percentile", msText(o.p99), "", msText(d.p99), ratioText(o.p99, d.p99),
                     std::isnan(o.p99) ? "" : "< 2 ms" + verdict(o.p99 < 2.0)});
    gFaults += o.lost;
    if (o.lost + d.lost > 0)
      note(std::string(what) + ": keys without an update: ours " + std::to_string(o.lost) + ", dialog " +
           std::to_string(d.lost));
  };
  add("menu move (dialog --menu)", ours.menuMove, peer.menuMove);
  gRows.push_back({"menu move, bytes per move", format("%.1f B", ours.menuMoveBytes), "",
                   format("%.1f B", peer.menuMoveBytes), ratioText(ours.menuMoveBytes, peer.menuMoveBytes), ""});
  gRows.push_back({"menu move, processor time per key", format("%.1f us", ours.menuMoveCpuUs), "",
                   format("%.1f us", peer.menuMoveCpuUs), ratioText(ours.menuMoveCpuUs, peer.menuMoveCpuUs), ""});
  add("dialog open (dialog: the next --inputbox)", ours.dialogOpen, peer.dialogOpen);
  add("typing in a field (dialog --inputbox)", ours.typing, peer.typing);
  if (!ours.burstAllActedOn) ++gFaults;
  gRows.push_back(
      {"burst of " + std::to_string(settings.burstKeys) + " keys, bytes per key",
       format("%.2f", ours.burstBytesPerKey) + (ours.burstAllActedOn ? " (all acted on)" : " (NOT all acted on)"), "",
       format("%.2f", peer.burstBytesPerKey), ratioText(ours.burstBytesPerKey, peer.burstBytesPerKey),
       "all acted on" + verdict(ours.burstAllActedOn)});
  gRows.push_back({"burst, to the last byte", msText(ours.burstMs), "", msText(peer.burstMs),
                   ratioText(ours.burstMs, peer.burstMs), ""});
  const double oursMb = static_cast<double>(ours.maxResidentKb) / 1024.0;
  const double peerMb = peer.maxResidentKb > 0 ? static_cast<double>(peer.maxResidentKb) / 1024.0 : NAN;
  gRows.push_back({"peak resident memory (a whole run; dialog: its menu)", format("%.1f MB", oursMb), "",
                   format("%.1f MB", peerMb), ratioText(oursMb, peerMb), "< 8 MB" + verdict(oursMb > 0 && oursMb < 8)});
}

// ---- start-up ----

// Spawn -> the last byte of the first screen, over several starts.
double startUp(const std::function<Launch()>& launch, int runs, long* maxResidentKb = nullptr) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    PtyProcess p(launch());
    const auto last = p.settle(kStartQuiet, kLongWait);
    if (last) times.push_back(msSince(p.started(), *last));
    const bench::Ended end = p.stop(SIGTERM, milliseconds{2000});
    if (maxResidentKb != nullptr) *maxResidentKb = std::max(*maxResidentKb, end.maxResidentKb);
  }
  return median(times);
}

void measureStartUp(const Settings& settings, const std::string& dialog, const std::filesystem::path& frames) {
  std::fprintf(stderr, "start-up: %d starts each\n", settings.startRuns);
  ProfileFolder folder(false);
  const double ours = startUp([&] { return quindle(folder); }, settings.startRuns);
  const auto env = terminalFor(ColourMode::palette256);
  long playerKb = 0;
  const double ncurses = startUp(
      [&] {
        return Launch{{NCURSES_PLAYER, frames.string(), "256"}, env, {}, {}};
      },
      settings.startRuns, &playerKb);
  const double msgbox = dialog.empty() ? NAN
                                       : startUp(
                                             [&] {
                                               return Launch{{dialog, "--msgbox", "Hello", "8", "40"}, env, {}, {}};
                                             },
                                             settings.startRuns);
  const bool met = ours <= ncurses && (std::isnan(msgbox) || ours <= msgbox);
  gRows.push_back({"start to first complete frame, median (dialog --msgbox)", msText(ours), msText(ncurses),
                   msText(msgbox), ratioText(ours, std::min(ncurses, std::isnan(msgbox) ? ncurses : msgbox)),
                   "<= both" + verdict(met)});
  gRows.push_back({"peak resident memory, ncurses player", "", format("%.1f MB", playerKb / 1024.0), "", "", ""});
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
  start("menu", quindle(silent));
  start("dialog", quindle(silent));
  start("silent title", quindle(silent));
  start("title with the tune", quindle(music));
  const auto env = terminalFor(ColourMode::palette256);
  start("ncurses player", Launch{{NCURSES_PLAYER, frames.string(), "256"}, env, {}, {}});
  if (!dialog.empty())
    start("dialog --menu", Launch{{dialog, "--menu", "Choose", "12", "40", "2", "1", "One", "2", "Two"}, env, {}, {}});

  for (Idle& run : runs) {
    PtyProcess& p = *run.process;
    p.settle(kStartQuiet, kLongWait);
    const bool title = screenShows(p, "Greyhollow's Lottery Number Generator");
    if (run.what == "silent title" || run.what == "title with the tune") {
      run.ready = title;
    } else if (run.what == "menu" || run.what == "dialog") {
      run.ready = startToMenu(p);
      if (run.ready && run.what == "dialog") {
        p.send(kAltO);
        p.settle(kQuiet, kKeyTimeout);
        p.send(p.keyBytes(Key::enter));
        p.settle(milliseconds{200}, kKeyTimeout);
        run.ready = screenShows(p, " Set Options ");
      }
    } else {
      run.ready = true;
    }
    run.startNs = p.cpuNanoseconds();
  }
  const auto until = Clock::now() + std::chrono::seconds(settings.idleSeconds);
  while (Clock::now() < until) {
    for (Idle& run : runs) run.process->readAvailable(milliseconds{0});
    ::usleep(100000);
  }
  const double seconds = settings.idleSeconds;
  for (Idle& run : runs) {
    const double ms = static_cast<double>(run.process->cpuNanoseconds() - run.startNs) / 1e6;
    const bool ours = run.what.find("player") == std::string::npos && run.what.find("dialog --") == std::string::npos;
    const bool tune = run.what == "title with the tune";
    std::string target;
    if (ours && run.ready) {
      target = tune ? "< 2 % of a core" + verdict(ms / (10.0 * seconds) < 2.0)
                    : "< 10 ms" + verdict(ms < 10.0 * seconds / 10.0);
    }
    const std::string value = run.ready
                                  ? format("%.2f ms", ms) + (tune ? format(" (%.3f %%)", ms / (10.0 * seconds)) : "")
                                  : "n/a (not in this build)";
    Row row{
        "processor time over " + std::to_string(settings.idleSeconds) + " s idle: " + run.what, "", "", "", "", target};
    if (!ours) {
      (run.what == "ncurses player" ? row.ncurses : row.dialog) = value;
    } else {
      row.ours = value;
    }
    gRows.push_back(row);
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

void printTable(const Settings& settings) {
  std::printf("Quindle against its peers, in 80x25 pseudo-terminals (%s)\n", machineLine().c_str());
  if (settings.quick) std::printf("(quick run: fewer samples than the targets ask for)\n");
  std::printf("\n| measure | Quindle | ncurses | dialog | ratio | target |\n|---|---|---|---|---|---|\n");
  for (const Row& r : gRows)
    std::printf("| %s | %s | %s | %s | %s | %s |\n", r.measure.c_str(), r.ours.c_str(), r.ncurses.c_str(),
                r.dialog.c_str(), r.ratio.c_str(), r.target.c_str());
  std::printf("\nratio: Quindle / the peer that has a figure (dialog where both do, else ncurses).\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--play-ours") return playOurs(argc, argv);
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--quick") {
      const std::string only = settings.only;
      settings = Settings{20, 5, 2, 2000, true, only};
    } else if (arg.rfind("--only=", 0) == 0) {
      settings.only = arg.substr(7);
    } else {
      std::fprintf(stderr, "usage: %s [--quick] [--only=output|keys|start|idle]\n", argv[0]);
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
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", noLink).string();
  if (part("output")) measureOutput(recording, frames, self.empty() ? argv[0] : self.c_str());
  if (part("keys")) measureResponsiveness(settings, dialog);
  if (part("start")) measureStartUp(settings, dialog, frames);
  if (part("idle")) measureIdle(settings, dialog, frames);
  std::filesystem::remove(frames);
  printTable(settings);
  return gFaults > 0 ? 1 : 0;
}
