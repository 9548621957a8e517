// The About box, the music toggle and the clock box that the dialogs show on Alt-T.
#pragma once

#include <cstdint>

#include "app/run.h"
#include "ui/keys.h"
#include "ui/kit.h"

namespace quindle::app {

// The command of About... (CommandId 101): name, product line, version and copyright in a box of its own colours.
void showAbout(Run& run);

// The command of Music (CommandId 403): switches the music setting, says so in a box, then rewrites the status
// line (characters only). The state word ("ON " or "OFF") is left in textLine.
void toggleMusic(Run& run);

// The dialogs' key hook: Alt-T shows the time of day in a box over the dialog, then hands back no key (0), so the
// dialog's fields and focus stay as they were. Every other key and the mouse position pass unchanged.
// Always 0: no action.
std::uint8_t clockHook(ui::Kit& kit, ui::KeyCode& key, std::uint8_t& mouseColumn, std::uint8_t& mouseRow,
                       std::uint16_t& fieldId);

}  // namespace quindle::app
