// The profile dialog: name, birth date, sex, telephone and favourite colour, saved to the profile file on request.
#pragma once

#include <filesystem>

#include "profile/program_state.h"
#include "ui/dialog_form.h"
#include "ui/kit.h"

namespace quindle::profile {

// Accepting stores the five values, copies musicOn into musicAtStart and makes the profile present, then asks
// whether to save it to profilePath; a failed save is reported in a box. Cancelling changes nothing.
void editProfile(ProgramState& state, ui::Kit& kit, const std::filesystem::path& profilePath,
                 const ui::FormKeyHook& keyHook);

}  // namespace quindle::profile
