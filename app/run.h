// What one run of the program holds: the kit it draws with, the program's state and its random generator.
#pragma once

#include <filesystem>

#include "picking/random_generator.h"
#include "profile/program_state.h"
#include "ui/kit.h"

namespace quindle::app {

struct Run {
  ui::Kit& kit;
  std::filesystem::path profilePath;
  profile::ProgramState state;
  picking::RandomGenerator random;
};

}  // namespace quindle::app
