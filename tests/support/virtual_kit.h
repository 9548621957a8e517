// A kit on the virtual machine for tests: the look the program sets at start-up, scripted keys and mouse
// events in kit terms, and small readers of the visible screen.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/virtual/virtual_machine.h"
#include "ui/keys.h"
#include "ui/kit.h"

namespace quindle::test_support {

// The window, form and shadow colours the program gives the kit before it draws anything.
void applyProgramLook(ui::Kit& kit);

struct VirtualKit {
  VirtualKit() { applyProgramLook(kit); }

  platform::virtual_machine::VirtualMachine vm;
  ui::Kit kit{vm.machine()};

  // Keys the user types in reply to the screen, one per blocking read.
  void press(ui::KeyCode code) { vm.input.script(ui::keyEventOf(code)); }
  void press(std::initializer_list<ui::KeyCode> codes) {
    for (ui::KeyCode c : codes) press(c);
  }
  // A key typed at virtual time atMs, whatever the program is doing then (typed ahead).
  void pressAt(ui::KeyCode code, std::uint64_t atMs) { vm.input.script(ui::keyEventOf(code), atMs); }
  void mouse(platform::MouseAction action, int column, int row,
             platform::MouseButton button = platform::MouseButton::left) {
    vm.input.script(platform::MouseEvent{action, button, column, row});
  }
  // A left press and its release on the same cell.
  void click(int column, int row) {
    mouse(platform::MouseAction::press, column, row);
    mouse(platform::MouseAction::release, column, row);
  }

  platform::Frame& frame() { return vm.display.frame(); }
  const platform::Cell& at(int column, int row) { return frame().at(column, row); }
  // The characters of a row from column, length cells long.
  std::string text(int column, int row, int length);
  // Fills the screen with cells that all differ from their neighbours, so that a wrong restore shows.
  void fillWithPattern();
};

}  // namespace quindle::test_support
