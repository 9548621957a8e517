// The quindle program: the command line, then one run on the real terminal.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/program.h"
#include "platform/terminal/terminal_machine.h"
#include "ui/kit_error.h"

namespace {

constexpr int kFatalExitCode = 1;

}  // namespace

int main(int argc, char** argv) {
  using quindle::app::CommandLine;
  const CommandLine commandLine = quindle::app::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (commandLine.action) {
    case CommandLine::Action::help:
    case CommandLine::Action::version: std::fputs(commandLine.text.c_str(), stdout); return commandLine.exitCode;
    case CommandLine::Action::refuse: std::fputs(commandLine.text.c_str(), stderr); return commandLine.exitCode;
    case CommandLine::Action::run: break;
  }

  auto opened = quindle::platform::terminal::TerminalMachine::open();
  if (!opened.machine) {
    std::fprintf(stderr, "quindle: %s\n", opened.error.c_str());
    return kFatalExitCode;
  }
  // Every message of a failure waits until the terminal has been given back.
  std::string failure;
  bool kitFailure = false;
  int exitCode = kFatalExitCode;
  try {
    exitCode = quindle::app::runProgram(opened.machine->machine());
  } catch (const quindle::ui::KitError& e) {
    failure = e.what();
    kitFailure = true;
  } catch (const std::bad_alloc&) {
    failure = "quindle: out of memory";
  } catch (const std::exception& e) {
    failure = std::string("quindle: ") + e.what();
  }
  opened.machine.reset();
  if (!failure.empty()) {
    // The kit's own messages go to standard output, as they always have; the program's to standard error.
    std::fprintf(kitFailure ? stdout : stderr, "%s\n", failure.c_str());
    return kFatalExitCode;
  }
  return exitCode;
}
