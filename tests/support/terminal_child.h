// A child process on a pseudo-terminal of its own, for tests of the terminal platform: what it wrote to the
// terminal, how it ended, whether the terminal's settings came back, and what it reported.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quindle::test_support {

struct TerminalChild {
  int status = 0;      // as waitpid gives it
  std::string output;  // every byte the child wrote to its terminal
  bool termiosRestored = false;
  std::string report;  // what the child wrote to the descriptor it was given
};

// Runs body in a child whose standard input and output are a new 80x25 pseudo-terminal, and ends the child with
// _exit(0) when body returns. typed[i] is written to the terminal once the child has shown its frame i + 1 (drawn
// inside synchronized output); probeAnswers once it has asked for the device attributes (CSI c), as a terminal
// answers the start-up questions. A child still running after 30 s is killed.
TerminalChild runInTerminal(const std::function<void(int reportFd)>& body, const std::vector<std::string>& typed = {},
                            const std::string& probeAnswers = {});

}  // namespace quindle::test_support
