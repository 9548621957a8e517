#include "app/program.h"

#include "app/desktop.h"
#include "app/environmental_message.h"
#include "app/farewell.h"
#include "app/main_menu.h"
#include "app/title_window.h"
#include "machine/disk_motors.h"
#include "profile/profile_file.h"

namespace quindle::app {

namespace {

// The colour scheme and the desktop, then the profile and the state defaults, then the status line.
void desktopSetUp(Run& run) {
  setColourScheme(run.kit);
  drawDesktop(run.kit);
  profile::loadProfile(run.state, run.profilePath);
  run.state.method = profile::GenerationMethod::custodianDulo;
  run.state.exitRequested = false;
  run.state.textLine = musicStateWord(run.state.musicOn);
  writeStatusLine(run.kit, run.state.musicOn);
}

}  // namespace

int runProgram(platform::Machine& machine, const std::filesystem::path& profilePath) {
  ui::Kit kit(machine);
  Run run{kit, profilePath, {}, {}, {}};
  run.state.lastKey = 0;

  run.noteTables = sound::buildNoteTables();
  machine::waitForDiskMotors(machine.bios, machine.console, machine.clock);
  // Ctrl-Break cannot end the program: the terminal delivers it as a key like any other.
  run.random.seedFromTimeOfDay(machine.clock.timeOfDay());
  desktopSetUp(run);
  showTitleWindow(run);

  std::unique_ptr<ui::PullDownMenu> menu = buildMenu(kit);
  menuLoop(run, *menu);
  menu.reset();

  showEnvironmentalMessage(run);
  sayFarewell(machine.console);
  return 0;
}

}  // namespace quindle::app
