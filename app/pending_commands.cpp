#include "app/pending_commands.h"

#include "profile/options_dialog.h"
#include "profile/profile_dialog.h"

namespace quindle::app {

void buildNoteTables() {}
void waitForDiskMotors(Run&) {}
void showTitleWindow(Run&) {}
void showEnvironmentalMessage(Run&) {}

void showAbout(Run&) {}
void pickNumbers(Run&) {}
// The dialogs' key hook (the clock) comes with the information dialogs.
void editOptions(Run& run) { profile::editOptions(run.state, run.kit, ui::FormKeyHook{}); }
void editProfile(Run& run) { profile::editProfile(run.state, run.kit, run.profilePath, ui::FormKeyHook{}); }
void toggleMusic(Run&) {}

}  // namespace quindle::app
