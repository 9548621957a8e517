// A whole program run on the virtual machine, with its profile in a fresh temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/virtual/virtual_machine.h"
#include "support/temp_folder.h"
#include "ui/keys.h"

namespace quindle::test_support {

class ProgramRun {
 public:
  // Keys and clicks the user gives in reply to what the screen shows.
  void press(ui::KeyCode code) { vm.input.script(ui::keyEventOf(code)); }
  void press(const std::vector<ui::KeyCode>& codes) {
    for (ui::KeyCode c : codes) press(c);
  }
  void type(const std::string& text) {
    for (char c : text) press(static_cast<unsigned char>(c));
  }
  void click(int column, int row);
  // A key typed at virtual time atMs, whatever the program is doing then (typed ahead).
  void pressAt(ui::KeyCode code, std::uint64_t atMs) { vm.input.script(ui::keyEventOf(code), atMs); }
  // A key typed while the title tune plays: the tune only looks for keys between its notes and never blocks, so
  // a reply would not reach it. It arrives 1 ms into the run; with the music off the title blocks for a key and
  // takes the first reply before it.
  void pressDuringTitle(ui::KeyCode code = ui::kSpace) { pressAt(code, 1); }

  // Runs the program until it ends (its exit code) or until it waits for more than the script gives (-1).
  int run();

  // The screen as last shown: when the script ran out, the screen the program was waiting on (the windows it
  // had open are gone from the live frame by then, removed as the run unwound).
  const platform::Frame& screen() {
    return vm.display.shown().empty() ? vm.display.frame() : vm.display.shown().back().frame;
  }
  std::string text(int column, int row, int length);
  std::uint8_t attribute(int column, int row) { return screen().at(column, row).attribute; }
  std::uint8_t character(int column, int row) { return screen().at(column, row).character; }

  platform::virtual_machine::VirtualMachine vm;
  TempFolder tempFolder{"quindle-test"};
  std::filesystem::path folder = tempFolder.path();
  std::filesystem::path profilePath = folder / "QUINDLE.PRF";
};

}  // namespace quindle::test_support
