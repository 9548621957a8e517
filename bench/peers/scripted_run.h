// A scripted run of the whole program on the virtual machine, its frames recorded for the players.
#pragma once

#include <string>
#include <vector>

#include "bench/peers/recorded_frames.h"

namespace quindle::bench {

struct Recording {
  std::vector<RecordedFrame> frames;
  // Screens the script was meant to pass through and did not (a menu or dialog this build lacks).
  std::vector<std::string> missed;
};

// Start, the title, moves through all three pull-downs, both dialogs with typing, the results window and exit.
Recording recordScriptedRun();

}  // namespace quindle::bench
