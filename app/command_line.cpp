#include "app/command_line.h"

#include "app/version.h"

namespace quindle::app {

namespace {

constexpr int kUsageExitCode = 2;

std::string usageLine() { return std::string("Usage: ") + kProgramName + " [--help] [--version]"; }

std::string helpText() {
  return usageLine() +
         "\n"
         "Greyhollow's Lottery Number Generator: picks six lottery numbers in a full-screen text window.\n"
         "Run it without arguments in a terminal of at least 80x25. It keeps its profile in QUINDLE.PRF in the\n"
         "current directory.\n"
         "\n"
         "      --help     display this help and exit\n"
         "      --version  output version information and exit\n";
}

std::string versionText() { return std::string(kProgramName) + " " + kVersion + "\n" + kTitle + "\n"; }

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return {};
  const std::string& first = arguments.front();
  if (first == "--help") return {CommandLine::Action::help, helpText(), 0};
  if (first == "--version") return {CommandLine::Action::version, versionText(), 0};
  const std::string what =
      first.rfind("-", 0) == 0 ? "unrecognized option '" + first + "'" : "unexpected argument '" + first + "'";
  return {CommandLine::Action::refuse, std::string(kProgramName) + ": " + what + "; " + usageLine() + "\n",
          kUsageExitCode};
}

}  // namespace quindle::app
