// The options dialog: the highest number in play and the method the Go command picks by.
#pragma once

#include "profile/program_state.h"
#include "ui/dialog_form.h"
#include "ui/kit.h"

namespace quindle::profile {

// Accepting stores the method and the high number and copies musicOn into the profile's musicAtStart; nothing
// is written to disk. Keys typed while the dialog closes are dropped.
void editOptions(ProgramState& state, ui::Kit& kit, const ui::FormKeyHook& keyHook);

}  // namespace quindle::profile
