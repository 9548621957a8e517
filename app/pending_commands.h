// Steps of the run whose screens are still to come. Each keeps its place in the sequence and does nothing yet.
#pragma once

#include "app/run.h"

namespace quindle::app {

void showEnvironmentalMessage(Run& run);

void showAbout(Run& run);
void pickNumbers(Run& run);
void editOptions(Run& run);
void editProfile(Run& run);
void toggleMusic(Run& run);

}  // namespace quindle::app
