// Runs a program with pipes for its standard streams and no controlling terminal, for the runs that must
// work (or refuse to work) without a terminal.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/pty_harness.h"

namespace quindle::e2e {

struct PipeResult {
  ExitStatus status;
  bool timedOut = false;  // the program was killed after the timeout
  std::string out;
  std::string err;
};

// Environment additions as in LaunchOptions; the input is written to the program's stdin, which is then closed.
PipeResult runWithPipes(const LaunchOptions& options, const std::string& input, milliseconds timeout);

}  // namespace quindle::e2e
