#include "app/pending_commands.h"

namespace quindle::app {

void showEnvironmentalMessage(Run&) {}

void showAbout(Run&) {}
void pickNumbers(Run&) {}
void editOptions(Run&) {}
void editProfile(Run&) {}
void toggleMusic(Run&) {}

}  // namespace quindle::app
