// `quindle --pick`: one run of Go without the screen, its numbers on standard output, its notices' words on
// standard error, for scripts, cron and screen readers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/devices.h"
#include "profile/profile_file.h"
#include "profile/program_state.h"

namespace quindle::app {

// What the command line asked of the run; what it leaves out comes from QUINDLE.PRF as at start-up.
struct PickOptions {
  std::optional<profile::GenerationMethod> method;  // else Custodian Dulo, as every run starts
  std::optional<std::uint16_t> highNumber;          // 6..99; else the profile's, else 48
  std::optional<std::uint64_t> seed;                // else the time of day, as the program seeds it
  bool quiet = false;                               // no PLEASE NOTE! words
};

struct PickResult {
  int exitCode = 0;  // 0 numbers given, 1 Custodian Dulo refused for want of a profile
  std::string out;   // the numbers line without its trailing blank, and a line end
  std::string err;   // the notice's words, one line of the box to a line, its blank lines left out
};

PickResult runPick(const PickOptions& options, const platform::TimeOfDay& now,
                   const std::filesystem::path& profilePath = profile::kProfileFileName);

}  // namespace quindle::app
