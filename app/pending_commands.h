// Steps of the run whose screens are still to come. Each keeps its place in the sequence and does nothing yet.
#pragma once

#include "app/run.h"

namespace quindle::app {

void editOptions(Run& run);
void editProfile(Run& run);

}  // namespace quindle::app
