// Bytes and time the renderer needs for the program's own frames: the program runs on the virtual machine (the
// start, moves in all three pull-downs, the exit prompt) and each frame it showed is rendered in each colour mode.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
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

std::vector<Shown> programFrames() {
  platform::virtual_machine::VirtualMachine vm;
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
  }
  std::filesystem::remove_all(folder);

  std::vector<Shown> frames;
  const auto& shown = vm.display.shown();
  if (shown.size() < kSteps.size()) std::printf("(%zu keys showed only %zu frames)\n", kSteps.size(), shown.size());
  // Frames the program showed before the menu (a title window, say) are named by their number.
  const std::size_t before = shown.size() > kSteps.size() ? shown.size() - kSteps.size() : 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    std::string name = i >= before && shown.size() == before + kSteps.size() ? kSteps[i - before].name
                                                                             : "frame " + std::to_string(i + 1);
    frames.push_back({std::move(name), shown[i].frame, shown[i].dac});
  }
  return frames;
}

struct Figures {
  std::vector<std::size_t> bytes;
  std::vector<double> microseconds;
};

// The frames in order, as the terminal gets them: the first painted whole, each later one as a change.
Figures measure(const std::vector<Shown>& frames, ColourMode mode) {
  Figures figures{std::vector<std::size_t>(frames.size()), std::vector<double>(frames.size())};
  std::vector<std::chrono::steady_clock::duration> spent(frames.size());
  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    Renderer renderer(mode);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      const std::size_t bytes = renderer.render(frames[i].frame, frames[i].dac).size();
      spent[i] += std::chrono::steady_clock::now() - start;
      figures.bytes[i] = bytes;
    }
  }
  for (std::size_t i = 0; i < frames.size(); ++i) {
    figures.microseconds[i] = std::chrono::duration<double, std::micro>(spent[i]).count() / kRepeats;
  }
  return figures;
}

}  // namespace

int main() {
  const std::vector<Shown> frames = programFrames();
  const Figures modes[] = {measure(frames, ColourMode::ansi16), measure(frames, ColourMode::palette256),
                           measure(frames, ColourMode::truecolor)};
  std::printf("%-34s %19s %19s %19s\n", "frame the program showed", "16 colours", "256 colours", "truecolor");
  std::size_t totalBytes[3] = {};
  double totalTime[3] = {};
  for (std::size_t i = 0; i < frames.size(); ++i) {
    std::printf("%-34s", frames[i].name.c_str());
    for (int m = 0; m < 3; ++m) {
      std::printf(" %6zu B %7.1f us", modes[m].bytes[i], modes[m].microseconds[i]);
      totalBytes[m] += modes[m].bytes[i];
      totalTime[m] += modes[m].microseconds[i];
    }
    std::printf("\n");
  }
  std::printf("%-34s", "all of them");
  for (int m = 0; m < 3; ++m) std::printf(" %6zu B %7.1f us", totalBytes[m], totalTime[m]);
  std::printf("\n");
  return 0;
}
