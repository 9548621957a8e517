#include "bench/peers/scripted_run.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "support/program_run.h"
#include "ui/keys.h"

namespace quindle::bench {
namespace {

using test_support::ProgramRun;

constexpr std::uint64_t kTitleKeyAtMs = 3000;
namespace keys = ui;

bool frameShows(const platform::Frame& frame, std::string_view text) {
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    std::string line;
    for (int column = 1; column <= platform::kScreenColumns; ++column)
      line.push_back(static_cast<char>(frame.at(column, row).character));
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// What the user types, screen by screen; the text a screen shows names it for the check afterwards.
struct Step {
  const char* shows;
  std::vector<ui::KeyCode> keys;
};

std::vector<ui::KeyCode> typed(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<Step> script() {
  using namespace keys;
  std::vector<Step> steps;
  // The title window, its tune playing, goes at a key typed during the tune (see recordScriptedRun).
  steps.push_back({"Greyhollow's Lottery Number Generator", {}});
  steps.push_back({" About... ", {kRight, kDown, kDown, kRight, kDown, kDown, kUp, kUp, kLeft, kLeft, kRight, kRight}});
  // Options, Basic Options: a new high number, a look at the methods and at the time, accepted.
  steps.push_back({" Set Options ", {kEnter}});
  {
    Step s{"Random Generator Method", typed("12")};
    for (ui::KeyCode k : {kTab, kDown, kDown, kDown, kAltT, kEnter, kF10}) s.keys.push_back(k);
    steps.push_back(s);
  }
  // Edit profile: a name, a birth date and a telephone number, accepted and saved.
  steps.push_back({" User Profile ", {kDown, kEnter}});
  {
    Step s{"Birthdate:", typed("Ada Lovelace")};
    s.keys.push_back(kTab);
    for (ui::KeyCode k : typed("121015")) s.keys.push_back(k);
    s.keys.push_back(kTab);
    for (ui::KeyCode k : typed("5551234567")) s.keys.push_back(k);
    s.keys.push_back(kF10);
    steps.push_back(s);
  }
  steps.push_back({" Burning Question ", {kEnter}});
  // Go, now that a profile exists: the results window.
  steps.push_back({" Your Lottery Numbers ", {kLeft, kEnter, kEnter}});
  // Exit, the closing message, the farewell.
  steps.push_back({" Exit Quindle ", {kAltX, kEnter}});
  steps.push_back({" Save the Vexlins ", {kEnter}});
  return steps;
}

}  // namespace

Recording recordScriptedRun() {
  ProgramRun run;
  const std::vector<Step> steps = script();
  // The tune looks for keys without blocking, so its key is typed at a moment, not in reply to a screen.
  run.pressAt(ui::kSpace, kTitleKeyAtMs);
  for (const Step& step : steps) run.press(step.keys);
  run.run();

  // Frames and DAC writes in the order they happened; each gives what the terminal is to show from then on, the
  // last frame through the registers as last written (a fade writes registers without a new frame).
  Recording recording;
  const auto& shown = run.vm.display.shown();
  const auto& writes = run.vm.display.dacWrites();
  RecordedFrame now{platform::Frame{}, platform::vgaDefaultDac()};
  bool anyFrame = false;
  std::size_t w = 0;
  const auto emit = [&] {
    if (anyFrame && (recording.frames.empty() || recording.frames.back().frame != now.frame ||
                     recording.frames.back().dac != now.dac))
      recording.frames.push_back(now);
  };
  for (const auto& s : shown) {
    while (w < writes.size() && writes[w].atMs < s.atMs) {
      now.atMs = static_cast<std::uint32_t>(writes[w].atMs);
      now.dac = writes[w++].registers;
      emit();
    }
    now.atMs = static_cast<std::uint32_t>(s.atMs);
    now.frame = s.frame;
    anyFrame = true;
    emit();
  }
  while (w < writes.size()) {
    now.atMs = static_cast<std::uint32_t>(writes[w].atMs);
    now.dac = writes[w++].registers;
    emit();
  }

  for (const Step& step : steps) {
    bool seen = false;
    for (const RecordedFrame& f : recording.frames) seen = seen || frameShows(f.frame, step.shows);
    if (!seen) recording.missed.emplace_back(step.shows);
  }
  return recording;
}

}  // namespace quindle::bench
