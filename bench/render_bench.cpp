// Bytes and time the renderer needs for the program's own frames: the program runs on the virtual machine (the
// title, the start, moves in all three pull-downs, the exit prompt) and each frame it showed is rendered in each
// colour mode. `render_bench --quick` renders them fewer times. Exits 1 when the run does not show its frames.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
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

}  // namespace

int main(int argc, char** argv) {
  int repeats = kRepeats;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      repeats = kQuickRepeats;
    } else {
      std::fprintf(stderr, "usage: %s [--quick]\n", argv[0]);
      return 2;
    }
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
