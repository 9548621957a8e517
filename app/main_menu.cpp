/*
 * Builds the pull-down menu from a table of text lines, runs it, and calls the command whose
 * number the chosen entry carries. The numbers in the table and those in CommandId must agree,
 * since nothing else links an entry to its command. Commands return to the loop, and the run's
 * exitRequested flag is what ends it.
 */
#include "app/main_menu.h"

#include <new>

#include "app/information_dialogs.h"
#include "picking/pick_numbers.h"
#include "profile/options_dialog.h"
#include "profile/profile_dialog.h"
#include "ui/centre_text.h"
#include "ui/kit_error.h"
#include "ui/prompt_box.h"

namespace quindle::app {

// The entries after a heading belong to it until the next heading. Exit is the one line with a
// fourth part: 1000 is its command and 301 its direct key, so 301 needs no CommandId.
const std::array<std::string_view, 9> kMenuDefinition{
    "\\  ~\xF0~  \"System Commands",
    " ~A~bout... \"Show version and copyright information\"101",
    "\\  ~Q~uindle  \"Run Quindle or Exit Program",
    " ~G~o \"Pick Lottery Numbers        \"201",
    " E~x~it \"Exit Program              \"1000\"301",
    "\\  ~O~ptions   \"Change program options",
    " ~B~asic Options \"Change Limits and Methods\"401",
    " E~d~it profile \"Edit User Profile         \"402",
    " ~M~usic \"Toggle Music on and off          \"403",
};

std::unique_ptr<ui::PullDownMenu> buildMenu(ui::Kit& kit) {
  // Covers the list of lines as well as the menu, so a memory shortage in either is reported as
  // the menu's. Other exceptions pass through unchanged.
  try {
    ui::TextList lines;
    for (std::string_view line : kMenuDefinition) lines.addLine(line);
    auto menu = std::make_unique<ui::PullDownMenu>(kit);
    menu->build(lines);
    lines.dispose();
    return menu;
  } catch (const std::bad_alloc&) {
    throw ui::KitError(ui::kMenuShortage);
  }
}

void menuLoop(Run& run, ui::PullDownMenu& menu) {
  run.kit.screen().drawPanel(1, 1, 80, 1, 0x70, ui::kFrameBlank);
  // The bar and the three pull-downs all describe their entries on the bottom bar.
  for (int pullDown = 0; pullDown <= 3; ++pullDown) {
    // Number 0 is the bar and 1 to 3 are the pull-downs, one for each heading in the table;
    // another heading needs a higher bound in this loop.
    menu.setDescriptionPosition(pullDown, kDescriptionColumn, kDescriptionRow);
  }
  // The flag is tested after the command, so the menu runs at least once.
  do {
    runCommand(run, menu.runMenu(ui::kEnter));
  } while (!run.state.exitRequested);
  menu.dispose();
}

namespace {

// The two dialogs show the time of day on Alt-T.
ui::FormKeyHook clockHookOf(ui::Kit& kit) {
  // The hook holds a reference to the kit, so it must not be kept longer than the kit lives. It
  // supplies the first argument of clockHook, which a dialog does not pass.
  return [&kit](ui::KeyCode& key, std::uint8_t& mouseColumn, std::uint8_t& mouseRow, std::uint16_t& fieldId) {
    return clockHook(kit, key, mouseColumn, mouseRow, fieldId);
  };
}

}  // namespace

void runCommand(Run& run, std::uint16_t id) {
  // CommandId has a fixed underlying type, so casting an unlisted number is well defined; such a
  // value matches no case and nothing runs.
  switch (static_cast<CommandId>(id)) {
    case CommandId::about: showAbout(run); break;
    case CommandId::go: picking::pickNumbers(run.state, run.kit, run.random); break;
    case CommandId::exit: confirmExit(run); break;
    case CommandId::basicOptions: profile::editOptions(run.state, run.kit, clockHookOf(run.kit)); break;
    case CommandId::editProfile: profile::editProfile(run.state, run.kit, run.profilePath, clockHookOf(run.kit)); break;
    case CommandId::music: toggleMusic(run); break;
    case CommandId::none: break;
  }
}

void confirmExit(Run& run) {
  constexpr std::uint8_t kExitCode = 9;
  constexpr std::uint8_t kCancelCode = 10;
  ui::PromptBox prompt(run.kit);
  prompt.initPromptBox(ui::kFrameSingle, " Exit Quindle ");
  prompt.addLine("");
  prompt.addLine(ui::centreText(" Are you sure you want to exit? ", 40));
  prompt.addLine("");
  prompt.setButton(1, "  Exit  ", ui::kNoKey, kExitCode);
  prompt.setButton(2, " Cancel ", ui::kNoKey, kCancelCode);
  prompt.boxWindow().setCloseIcon(false);
  // Any result but 9 keeps the program running. The flag is set here and not cleared on Cancel.
  if (prompt.showPrompt() == kExitCode) run.state.exitRequested = true;
  prompt.disposeBox();
}

}  // namespace quindle::app
