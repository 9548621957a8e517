// The program's name and version as it shows them.
#pragma once

namespace quindle::app {

inline constexpr const char* kProgramName = "quindle";
inline constexpr const char* kVersion = "1.2";
inline constexpr const char* kTitle = "Greyhollow's Lottery Number Generator";

}  // namespace quindle::app
