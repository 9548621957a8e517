// The closing screen: green stripes over the whole desktop and the "Save the Vexlins" appeal on top of them.
#pragma once

#include "app/run.h"

namespace quindle::app {

// Runs once after the menu loop. Keys typed ahead are thrown away first so that none of them closes the box;
// afterwards the stripes stay on screen, with no cursor, until the farewell replaces them.
void showEnvironmentalMessage(Run& run);

}  // namespace quindle::app
