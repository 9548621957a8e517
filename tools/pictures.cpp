// Draws the README's pictures from the program's own frames: each scene is a scripted run on the virtual
// machine, and the screen it ends on is written as an SVG file into the folder given.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "tools/frame_svg.h"

namespace {

using quindle::test_support::ProgramRun;

struct Scene {
  const char* file;
  std::function<void(ProgramRun&)> script;
};

const std::vector<Scene> kScenes{
    {"desktop.svg", [](ProgramRun&) {}},
    {"about.svg", [](ProgramRun& run) { run.press(quindle::ui::kEnter); }},
    {"whoops.svg", [](ProgramRun& run) { run.press({quindle::ui::kRight, 'g'}); }},
    {"farewell-message.svg", [](ProgramRun& run) { run.press({quindle::ui::kAltX, quindle::ui::kEnter}); }},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  for (const Scene& scene : kScenes) {
    ProgramRun run;
    run.pressDuringTitle();
    scene.script(run);
    run.run();
    std::ofstream out(folder / scene.file, std::ios::binary);
    out << quindle::tools::frameToSvg(run.screen(), run.vm.display.dac());
    if (!out) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], (folder / scene.file).c_str());
      return 1;
    }
  }
  return 0;
}
