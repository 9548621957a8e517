/*
 * Runs the program on the virtual machine against input scripted beforehand; a script that runs
 * dry ends the run by an exception, which run turns into -1.
 */
#include "support/program_run.h"

#include "app/program.h"
#include "support/frame_text.h"

namespace quindle::test_support {

void ProgramRun::click(int column, int row) {
  using platform::MouseAction;
  using platform::MouseButton;
  vm.input.script(platform::MouseEvent{MouseAction::press, MouseButton::left, column, row});
  // The release is scripted as an event of its own at the same cell, so the click is complete
  // without a drag.
  vm.input.script(platform::MouseEvent{MouseAction::release, MouseButton::left, column, row});
}

int ProgramRun::run() {
  try {
    return app::runProgram(vm.machine(), profilePath);
  } catch (const platform::virtual_machine::InputExhausted&) {
    return -1;
  }
}

std::string ProgramRun::text(int column, int row, int length) { return frameText(screen(), column, row, length); }

}  // namespace quindle::test_support
