// What the options and the profile dialogs share: labels in white on blue, OK and Cancel at the foot, the window
// placed and titled, and the run until the dialog is accepted or escaped.
#pragma once

#include <string>

#include "ui/dialog_form.h"

namespace quindle::profile {

struct DialogPlace {
  ui::Area frame;
  std::string title;
  int okColumn;  // Cancel stands 12 columns to the right of OK, on the same row
  int okRow;
};

// Adds OK and Cancel after the dialog's own items, places and titles its window (colours and close icon are the
// caller's) and runs the form with the key hook; true when it was accepted.
bool runDialog(ui::Kit& kit, ui::DialogForm& form, const DialogPlace& place, const ui::FormKeyHook& keyHook);

}  // namespace quindle::profile
