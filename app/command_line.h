// The command line: the program runs with no arguments; --help and --version as in every GNU program, and the
// speaker's options (--no-sound, --speaker-wav FILE); --pick and its options for numbers without the screen.
#pragma once

#include <string>
#include <vector>

#include "app/pick_command.h"

namespace quindle::app {

struct CommandLine {
  enum class Action { run, help, version, refuse, pick };
  Action action = Action::run;
  std::string text;  // what to print: help or version on stdout, or the usage line on stderr
  int exitCode = 0;
  bool sound = true;       // false: --no-sound, nothing goes to the sound card
  std::string speakerWav;  // --speaker-wav FILE: what the speaker plays is recorded there too
  PickOptions pick;        // --method, --high, --seed, --quiet: only with --pick
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace quindle::app
