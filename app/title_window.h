// The opening screen: the title window with the program's name, picture and the maker's bulletin board, the title
// tune (or a silent wait) until a key, then the fade to black, the window's removal and the fade back in.
#pragma once

#include "app/run.h"
#include "app/version.h"
#include "sound/tune.h"

namespace quindle::app {

// Plays the title tune while the music is on.
void showTitleWindow(Run& run);
// The same with another tune (tests play short ones).
void showTitleWindow(Run& run, const sound::Tune& tune);

}  // namespace quindle::app
