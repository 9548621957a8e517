#include "app/pending_commands.h"

namespace quindle::app {

void buildNoteTables() {}
void waitForDiskMotors(Run&) {}
void showTitleWindow(Run&) {}

void editOptions(Run&) {}
void editProfile(Run&) {}

}  // namespace quindle::app
