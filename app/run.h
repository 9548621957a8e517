// What one run of the program holds: the kit it draws with, the program's state, its random generator and the
// note tables.
#pragma once

#include <filesystem>

#include "picking/random_generator.h"
#include "profile/program_state.h"
#include "sound/note_player.h"
#include "ui/kit.h"

namespace quindle::app {

struct Run {
  ui::Kit& kit;
  std::filesystem::path profilePath;
  profile::ProgramState state;
  picking::RandomGenerator random;
  sound::NoteTables noteTables;  // built once at start-up, before any tune plays
};

}  // namespace quindle::app
