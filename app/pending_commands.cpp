#include "app/pending_commands.h"

namespace quindle::app {

void editOptions(Run&) {}
void editProfile(Run&) {}

}  // namespace quindle::app
