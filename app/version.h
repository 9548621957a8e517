// The program's name, version and maker's details as it shows them.
#pragma once

namespace quindle::app {

inline constexpr const char* kProgramName = "quindle";
inline constexpr const char* kVersion = "1.2";
inline constexpr const char* kTitle = "Greyhollow's Lottery Number Generator";
// The title window and the About box give the same notice.
inline constexpr const char* kCopyrightLine = "Copyright (C) 1993, 1994 Greyhollow";
// The maker's bulletin board, as the title window and the farewell give it.
inline constexpr const char* kBbsPhone = "(555) 014-2400";

}  // namespace quindle::app
