// Draws the README's pictures from the program's own frames: each scene is a scripted run on the virtual
// machine, and the screen it ends on is written as an SVG file into the folder given. A scene whose screen does
// not show what it is there to show (its keys no longer reach it) fails the tool instead of drawing something else.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "profile/profile_record.h"
#include "support/program_run.h"
#include "tools/frame_svg.h"

namespace {

using quindle::test_support::ProgramRun;
namespace ui = quindle::ui;

// A profile in the run's folder; with the music stored off the title waits for a key, so its screen can be drawn.
void writeProfile(ProgramRun& run, bool musicOn) {
  quindle::profile::ProfileRecord record = quindle::profile::defaultProfile();
  record.name = "Ada Lovelace";
  record.musicAtStart = musicOn;
  const quindle::profile::ProfileBytes bytes = quindle::profile::encodeProfile(record);
  std::ofstream(run.profilePath, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Scene {
  const char* file;
  std::function<void(ProgramRun&)> script;
  std::vector<std::string> shows;  // texts the screen holds once the script has reached it
};

const std::vector<Scene> kScenes{
    {"title.svg", [](ProgramRun& run) { writeProfile(run, false); }, {"The Brimwick BBS", "Version 1.2"}},
    {"desktop.svg", [](ProgramRun& run) { run.pressDuringTitle(); }, {" About... ", "Music: ON"}},
    {"options.svg",
     [](ProgramRun& run) {
       run.pressDuringTitle();
       run.press({ui::kAltO, 'b', ui::kAltT});
     },
     {" Set Options ", " VexlinTime ", "a.m."}},
    {"profile.svg",
     [](ProgramRun& run) {
       run.pressDuringTitle();
       run.press({ui::kAltO, 'd'});
       run.type("Ada Lovelace");
       run.press(ui::kTab);
       run.type("121015");
     },
     {" User Profile ", "Ada Lovelace", "12/10/15"}},
    {"results.svg",
     [](ProgramRun& run) {
       writeProfile(run, false);
       run.press({ui::kSpace, ui::kAltQ, 'g'});
     },
     {" Your Lottery Numbers ", "Custodian Dulo", "48 47 46 45 44 43"}},
    {"farewell-message.svg",
     [](ProgramRun& run) {
       run.pressDuringTitle();
       run.press({ui::kAltX, ui::kEnter});
     },
     {" Save the Vexlins ", "May the Vexlins Run Free!"}},
};

// True when one of the screen's rows holds the text.
bool shows(ProgramRun& run, const std::string& text) {
  for (int row = 1; row <= quindle::platform::kScreenRows; ++row) {
    if (run.text(1, row, quindle::platform::kScreenColumns).find(text) != std::string::npos) return true;
  }
  return false;
}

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
    scene.script(run);
    const bool waiting = run.run() == -1;
    for (const std::string& text : scene.shows) {
      if (!waiting || !shows(run, text)) {
        std::fprintf(stderr, "%s: the screen of %s does not show \"%s\"%s\n", argv[0], scene.file, text.c_str(),
                     waiting ? "" : " (the program ended)");
        return 1;
      }
    }
    std::ofstream out(folder / scene.file, std::ios::binary);
    out << quindle::tools::frameToSvg(run.screen(), run.vm.display.dac());
    if (!out) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], (folder / scene.file).c_str());
      return 1;
    }
  }
  return 0;
}
