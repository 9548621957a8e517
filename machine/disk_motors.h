// The start-up wait for the diskette motors: "Loading..." while a motor runs, at most 91 timer ticks.
#pragma once

#include <cstdint>

#include "platform/devices.h"

namespace quindle::machine {

inline constexpr std::uint32_t kMotorWaitTicks = 91;
// The program's length of a day in ticks (18.2 x 86,400); the BIOS counter itself turns at 1,573,040.
inline constexpr std::uint32_t kTicksPerDay = 1'572'480;
inline constexpr std::uint8_t kMotorBits = 0x0F;  // drives A to D

// The tick count at which the wait gives up, for a wait starting at startTicks.
std::uint32_t motorDeadline(std::uint32_t startTicks);

// Returns at once when no diskette motor runs; otherwise writes "Loading..." and a line end on the console and
// returns when every motor has stopped or the deadline has come.
void waitForDiskMotors(platform::BiosData& bios, platform::Console& console, platform::Clock& clock);

}  // namespace quindle::machine
