// The start-up probe run whole on a descriptor, as tests of it and of the renderer need: ask, read the answers
// through the input decoder until the last one or a timeout, and hand back what they told and the keys typed.
#pragma once

#include <vector>

#include "platform/devices.h"
#include "platform/terminal/terminal_probe.h"

namespace quindle::test_support {

struct ProbeResult {
  platform::terminal::TerminalAbilities abilities;
  std::vector<platform::InputEvent> keys;  // decoded from what was no answer
  bool asked = false;
};

ProbeResult probeTerminal(int inFd, int outFd, int timeoutMs = 100);

}  // namespace quindle::test_support
