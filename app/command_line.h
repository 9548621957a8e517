// The command line: the program runs with no arguments; --help and --version as in every GNU program.
#pragma once

#include <string>
#include <vector>

namespace quindle::app {

struct CommandLine {
  enum class Action { run, help, version, refuse };
  Action action = Action::run;
  std::string text;  // what to print: help or version on stdout, or the usage line on stderr
  int exitCode = 0;
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace quindle::app
