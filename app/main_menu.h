// The main menu: its definition lines, the loop that runs it and the commands behind its entries.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "app/run.h"
#include "ui/pull_down_menu.h"

namespace quindle::app {

enum class CommandId : std::uint16_t {
  none = 0,
  about = 101,
  go = 201,
  exit = 1000,
  basicOptions = 401,
  editProfile = 402,
  music = 403,
};

// Text, description, command id and direct key, separated by '"'; a leading '\' makes a heading.
extern const std::array<std::string_view, 9> kMenuDefinition;

inline constexpr int kDescriptionColumn = 18;
inline constexpr int kDescriptionRow = 25;

std::unique_ptr<ui::PullDownMenu> buildMenu(ui::Kit& kit);
// Runs the menu and the chosen commands until a command asks to end the program; then disposes of the menu.
void menuLoop(Run& run, ui::PullDownMenu& menu);
// Calls the command behind the id; unknown ids run nothing.
void runCommand(Run& run, std::uint16_t id);
// Asks whether to leave; sets exitRequested on "  Exit  ".
void confirmExit(Run& run);

}  // namespace quindle::app
