#include "support/program_run.h"

#include <random>

#include "app/program.h"

namespace quindle::test_support {

ProgramRun::ProgramRun() {
  std::random_device device;
  folder = std::filesystem::temp_directory_path() / ("quindle-test-" + std::to_string(device()));
  std::filesystem::create_directories(folder);
  profilePath = folder / "QUINDLE.PRF";
}

ProgramRun::~ProgramRun() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

void ProgramRun::click(int column, int row) {
  using platform::MouseAction;
  using platform::MouseButton;
  vm.input.script(platform::MouseEvent{MouseAction::press, MouseButton::left, column, row});
  vm.input.script(platform::MouseEvent{MouseAction::release, MouseButton::left, column, row});
}

int ProgramRun::run() {
  try {
    return app::runProgram(vm.machine(), profilePath);
  } catch (const platform::virtual_machine::InputExhausted&) {
    return -1;
  }
}

std::string ProgramRun::text(int column, int row, int length) {
  std::string s;
  for (int c = column; c < column + length && c <= platform::kScreenColumns; ++c) {
    s.push_back(static_cast<char>(screen().at(c, row).character));
  }
  return s;
}

}  // namespace quindle::test_support
