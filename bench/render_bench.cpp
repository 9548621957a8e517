// Bytes and time the renderer needs for the program's own frames: the program runs on the virtual machine (the
// title, the start, moves in all three pull-downs, the exit prompt) and each frame it showed is rendered in each
// colour mode. `render_bench --quick` renders them fewer times. Exits 1 when the run does not show its frames.
// `render_bench --frames=FILE` takes the frames peer_bench kept (PEER_BENCH_KEEP=DIR, DIR/frames) instead and lists
// each frame's bytes beside its floor (bench/peers/byte_floor.cpp) for a terminal of `--colours=16|256|truecolor`,
// silent or (`--answering`) one that answered like xterm (REP and its palette); `--show=N` prints frame N's bytes
// escaped, as rendered after frame N-1.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "bench/paint_search.h"
#include "bench/peers/byte_floor.h"
#include "bench/peers/pty_process.h"
#include "bench/peers/recorded_frames.h"
#include "platform/terminal/renderer.h"
#include "platform/virtual/virtual_machine.h"
#include "ui/keys.h"

namespace {

using namespace quindle;
using platform::DacRegisters;
using platform::Frame;
using platform::terminal::ColourMode;
using platform::terminal::Renderer;

constexpr int kRepeats = 500;
constexpr int kQuickRepeats = 20;
// The title's tune looks for keys between its notes and never blocks, so a reply would not reach it: its key is
// typed at a moment of the tune instead.
constexpr std::uint64_t kTitleKeyAtMs = 1;
// The first pull-down shows this entry: the desktop's first frame.
constexpr std::string_view kFirstPullDown = " About... ";

struct Step {
  const char* name;
  ui::KeyCode key;  // what leads to the frame; none for the first
};

// The user's keys, each in reply to the screen, so that the program shows one frame per key.
const std::vector<Step> kSteps{
    {"start: desktop, first pull-down", ui::kNoKey},
    {"Right: Quindle pull-down", ui::kRight},
    {"Down: Exit", ui::kDown},
    {"Down: Go", ui::kDown},
    {"Right: Options pull-down", ui::kRight},
    {"Down: Edit profile", ui::kDown},
    {"Down: Music", ui::kDown},
    {"Down: Basic Options", ui::kDown},
    {"Right: system pull-down", ui::kRight},
    {"Alt-X: exit prompt", ui::kAltX},
    {"Tab: Cancel", ui::kTab},
};

struct Shown {
  std::string name;
  Frame frame;
  DacRegisters dac;
};

bool frameShows(const Frame& frame, std::string_view text) {
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    std::string line;
    for (int column = 1; column <= platform::kScreenColumns; ++column)
      line.push_back(static_cast<char>(frame.at(column, row).character));
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// The frames of the run, named: the title's all by one name, then one for each step. Nothing when the run did not
// reach the desktop or showed another number of frames than the steps ask for.
std::optional<std::vector<Shown>> programFrames() {
  platform::virtual_machine::VirtualMachine vm;
  vm.input.script(ui::keyEventOf(ui::kSpace), kTitleKeyAtMs);
  for (const Step& step : kSteps) {
    if (step.key != ui::kNoKey) vm.input.script(ui::keyEventOf(step.key));
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("quindle-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  try {
    app::runProgram(vm.machine(), folder / "QUINDLE.PRF");
  } catch (const platform::virtual_machine::InputExhausted&) {
    // The script has run out: every frame of it has been shown.
  } catch (const platform::virtual_machine::RunawayProgram& runaway) {
    std::filesystem::remove_all(folder);
    std::fprintf(stderr, "render_bench: %s\n", runaway.what());
    return std::nullopt;
  }
  std::filesystem::remove_all(folder);

  const auto& shown = vm.display.shown();
  std::size_t desktop = 0;
  while (desktop < shown.size() && !frameShows(shown[desktop].frame, kFirstPullDown)) ++desktop;
  if (desktop == shown.size()) {
    std::fprintf(stderr, "render_bench: the run never showed the desktop (%zu frames)\n", shown.size());
    return std::nullopt;
  }
  if (shown.size() - desktop != kSteps.size()) {
    std::fprintf(stderr, "render_bench: %zu steps showed %zu frames from the desktop on\n", kSteps.size(),
                 shown.size() - desktop);
    return std::nullopt;
  }
  std::vector<Shown> frames;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    std::string name = i < desktop ? "title (" + std::to_string(desktop) + " frames)" : kSteps[i - desktop].name;
    frames.push_back({std::move(name), shown[i].frame, shown[i].dac});
  }
  return frames;
}

struct Figures {
  std::vector<std::size_t> bytes;
  std::vector<double> microseconds;
};

// The frames in order, as the terminal gets them: the first painted whole, each later one as a change.
Figures measure(const std::vector<Shown>& frames, ColourMode mode, int repeats) {
  Figures figures{std::vector<std::size_t>(frames.size()), std::vector<double>(frames.size())};
  std::vector<std::chrono::steady_clock::duration> spent(frames.size());
  for (int repeat = 0; repeat < repeats; ++repeat) {
    Renderer renderer(mode);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      const std::size_t bytes = renderer.render(frames[i].frame, frames[i].dac).size();
      spent[i] += std::chrono::steady_clock::now() - start;
      figures.bytes[i] = bytes;
    }
  }
  for (std::size_t i = 0; i < frames.size(); ++i) {
    figures.microseconds[i] = std::chrono::duration<double, std::micro>(spent[i]).count() / repeats;
  }
  return figures;
}

// The bytes as C escapes, one line per cursor motion or colour sequence, so a frame can be read against its floor.
void printEscaped(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1b) {
      std::printf("\n\\e");
    } else if (c == '\r') {
      std::printf("\n\\r");
    } else if (c == '\n') {
      std::printf("\n\\n");
    } else if (c < 0x20 || c == 0x7f) {
      std::printf("\\x%02x", c);
    } else {
      std::putchar(c);
    }
  }
  std::printf("\n");
}

// Our bytes sorted as the floor's parts are.
bench::FloorParts partsOf(std::string_view bytes) {
  bench::FloorParts parts;
  for (std::size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n' || c == '\b') {
      ++parts.motions;
      ++i;
      continue;
    }
    if (c != '\x1b') {
      ++parts.cells;
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    if (end < bytes.size() && bytes[end] == ']') {
      end = bytes.find("\x1b\\", end);
      end = end == std::string_view::npos ? bytes.size() : end + 2;
      parts.palette += end - i;
    } else {
      ++end;
      while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) < 0x40 || bytes[end] > 0x7e)) ++end;
      const char final = end < bytes.size() ? bytes[end] : 0;
      ++end;
      const std::size_t length = end - i;
      if (final == 'm') {
        parts.colours += length;
      } else if (std::string_view("HABCDdG").find(final) != std::string_view::npos) {
        parts.motions += length;
      } else if (final == 'b' || final == 'X' || final == 'K') {
        parts.cells += length;
      } else {
        parts.cursor += length;  // modes: synchronized output, the cursor shown or hidden, its shape
      }
    }
    i = end;
  }
  return parts;
}

struct FramesArguments {
  std::string file;
  ColourMode mode = ColourMode::ansi16;
  bool answering = false;
  long show = -1;
  int search = 0;        // the beam's width of an offline search beside the renderer (0: none)
  bool improve = false;  // and moves of runs in the order found while any shortens it
};

// Each kept frame rendered after the one before it, its bytes beside its floor.
int compareWithFloor(const FramesArguments& arguments) {
  const std::vector<bench::RecordedFrame> frames = bench::readFrames(arguments.file);
  if (frames.empty()) {
    std::fprintf(stderr, "render_bench: no frames in %s\n", arguments.file.c_str());
    return 1;
  }
  bench::FloorTerminal terminal;
  terminal.mode = arguments.mode;
  terminal.repeat = arguments.answering;
  terminal.palette = arguments.answering;
  platform::terminal::TerminalAbilities abilities;
  abilities.repeat = terminal.repeat;
  abilities.palette = arguments.answering;
  for (std::size_t i = 0; i < terminal.userPalette.size(); ++i) {
    const std::uint32_t rgb = bench::kXtermPalette[i];
    terminal.userPalette[i] = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                               static_cast<std::uint8_t>(rgb)};
    abilities.userPalette[i] = terminal.userPalette[i];
  }
  const std::vector<bench::FloorParts> floors = bench::floorParts(frames, terminal);
  Renderer::Options options;
  options.abilities = abilities;
  Renderer renderer(arguments.mode, {}, options);
  renderer.enteredFullScreen();
  std::size_t ours = 0;
  std::size_t floor = 0;
  std::size_t searched = 0;
  std::optional<bench::PaintSearch> search;
  if (arguments.search > 0) search.emplace(arguments.search, terminal.repeat, arguments.improve);
  double searchSeconds = 0;
  bench::FloorParts searchedParts;
  bench::FloorParts oursParts;
  bench::FloorParts floorParts;
  const auto add = [](bench::FloorParts& to, const bench::FloorParts& from) {
    to.palette += from.palette;
    to.colours += from.colours;
    to.motions += from.motions;
    to.cells += from.cells;
    to.cursor += from.cursor;
  };
  const auto print = [](const char* name, const bench::FloorParts& p) {
    std::printf("  %-5s %6zu B: palette %5zu, colours %5zu, motions %5zu, cells %6zu, cursor and modes %4zu\n", name,
                p.total(), p.palette, p.colours, p.motions, p.cells, p.cursor);
  };
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::string bytes = renderer.render(frames[i].frame, frames[i].dac);
    ours += bytes.size();
    floor += floors[i].total();
    add(oursParts, partsOf(bytes));
    add(floorParts, floors[i]);
    std::size_t found = 0;
    std::string foundPainting;
    if (search) {
      bench::PaintSearch::Looks looks;
      for (std::size_t c = 0; c < looks.size(); ++c) {
        const platform::Cell& cell = frames[i].frame.cells[c];
        looks[c] = {cell.character, platform::terminal::cgaToAnsi(cell.attribute & 0x0F),
                    platform::terminal::cgaToAnsi(cell.attribute >> 4)};
      }
      const auto begin = std::chrono::steady_clock::now();
      const std::string painted = search->paint(looks, frames[i].frame.cursor);
      searchSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      const bench::FloorParts kept = partsOf(bytes);
      found = kept.palette + kept.cursor + painted.size();
      bench::FloorParts paintedParts = partsOf(painted);
      paintedParts.palette = kept.palette;
      paintedParts.cursor = kept.cursor;
      add(searchedParts, paintedParts);
      searched += found;
      foundPainting = painted;
    }
    if (search && arguments.show < 0) {
      std::printf("frame %3zu: %5zu B, searched %5zu B, floor %5zu B\n", i, bytes.size(), found, floors[i].total());
    } else if (arguments.show < 0) {
      std::printf("frame %3zu: %5zu B, floor %5zu B, %+5ld\n", i, bytes.size(), floors[i].total(),
                  static_cast<long>(bytes.size()) - static_cast<long>(floors[i].total()));
    } else if (static_cast<std::size_t>(arguments.show) == i) {
      std::printf("frame %zu: %zu B, floor %zu B\n", i, bytes.size(), floors[i].total());
      print("ours", partsOf(bytes));
      print("floor", floors[i]);
      printEscaped(bytes);
      if (search) {
        std::printf("\nfound %zu B:\n", found);
        printEscaped(foundPainting);
      }
    }
  }
  if (arguments.show < 0) {
    print("ours", oursParts);
    print("floor", floorParts);
  }
  if (search && arguments.show < 0) print("found", searchedParts);
  if (search)
    std::printf("searched (beam %d, %.1f s): %zu B, %.3f of the floor, %.3f of ours\n", arguments.search, searchSeconds,
                searched, static_cast<double>(searched) / static_cast<double>(floor),
                static_cast<double>(searched) / static_cast<double>(ours));
  if (arguments.show < 0)
    std::printf("all %zu frames: %zu B, floor %zu B, %.3f\n", frames.size(), ours, floor,
                static_cast<double>(ours) / static_cast<double>(floor));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = kRepeats;
  std::optional<FramesArguments> kept;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--quick") {
      repeats = kQuickRepeats;
    } else if (argument.starts_with("--frames=")) {
      if (!kept) kept.emplace();
      kept->file = std::string(argument.substr(9));
    } else if (argument == "--colours=16" || argument == "--colours=256" || argument == "--colours=truecolor") {
      if (!kept) kept.emplace();
      kept->mode = argument.ends_with("=16")   ? ColourMode::ansi16
                   : argument.ends_with("256") ? ColourMode::palette256
                                               : ColourMode::truecolor;
    } else if (argument == "--answering") {
      if (!kept) kept.emplace();
      kept->answering = true;
    } else if (argument == "--improve") {
      if (!kept) kept.emplace();
      kept->improve = true;
    } else if (argument.starts_with("--search=")) {
      if (!kept) kept.emplace();
      kept->search = std::atoi(argv[i] + 9);
    } else if (argument.starts_with("--show=")) {
      if (!kept) kept.emplace();
      kept->show = std::atol(argv[i] + 7);
    } else {
      std::fprintf(stderr,
                   "usage: %s [--quick]\n       %s --frames=FILE [--colours=16|256|truecolor] [--answering] "
                   "[--show=N] [--search=BEAM [--improve]]\n",
                   argv[0], argv[0]);
      return 2;
    }
  }
  if (kept) {
    if (kept->file.empty()) {
      std::fprintf(stderr, "render_bench: --frames=FILE names the frames to render\n");
      return 2;
    }
    return compareWithFloor(*kept);
  }
  const std::optional<std::vector<Shown>> run = programFrames();
  if (!run) return 1;
  const std::vector<Shown>& frames = *run;
  const Figures modes[] = {measure(frames, ColourMode::ansi16, repeats),
                           measure(frames, ColourMode::palette256, repeats),
                           measure(frames, ColourMode::truecolor, repeats)};
  std::printf("%-34s %19s %19s %19s\n", "frame the program showed", "16 colours", "256 colours", "truecolor");
  // Frames of one name (the title's) make one row.
  std::size_t totalBytes[3] = {};
  double totalTime[3] = {};
  for (std::size_t first = 0; first < frames.size();) {
    std::size_t end = first;
    std::size_t bytes[3] = {};
    double time[3] = {};
    for (; end < frames.size() && frames[end].name == frames[first].name; ++end) {
      for (int m = 0; m < 3; ++m) {
        bytes[m] += modes[m].bytes[end];
        time[m] += modes[m].microseconds[end];
      }
    }
    std::printf("%-34s", frames[first].name.c_str());
    for (int m = 0; m < 3; ++m) {
      std::printf(" %6zu B %7.1f us", bytes[m], time[m]);
      totalBytes[m] += bytes[m];
      totalTime[m] += time[m];
    }
    std::printf("\n");
    first = end;
  }
  std::printf("%-34s", "all of them");
  for (int m = 0; m < 3; ++m) std::printf(" %6zu B %7.1f us", totalBytes[m], totalTime[m]);
  std::printf("\n");
  return 0;
}
