// One run of the program on a machine: start-up, title, main menu, closing message and farewell.
#pragma once

#include <filesystem>

#include "platform/devices.h"
#include "profile/profile_file.h"

namespace quindle::app {

// Returns the exit code.
int runProgram(platform::Machine& machine, const std::filesystem::path& profilePath = profile::kProfileFileName);

}  // namespace quindle::app
