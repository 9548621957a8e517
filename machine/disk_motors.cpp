#include "machine/disk_motors.h"

namespace quindle::machine {

namespace {

constexpr std::uint8_t kConsoleColour = 0x07;
// Between two looks at the BIOS data. The tick count only moves while time passes, and on the virtual machine
// time only passes in a wait; a tick is 55 ms, so 1 ms keeps the end within a millisecond of the motor stopping.
constexpr std::uint16_t kLookEveryMs = 1;

bool motorRunning(platform::BiosData& bios) { return (bios.diskMotorStatus() & kMotorBits) != 0; }

}  // namespace

std::uint32_t motorDeadline(std::uint32_t startTicks) {
  std::uint32_t deadline = startTicks + kMotorWaitTicks;
  if (deadline > kTicksPerDay) deadline -= kTicksPerDay;
  return deadline;
}

void waitForDiskMotors(platform::BiosData& bios, platform::Console& console, platform::Clock& clock) {
  if (!motorRunning(bios)) return;
  console.writeLine("Loading...", kConsoleColour);
  const std::uint32_t deadline = motorDeadline(bios.tickCount());
  while (motorRunning(bios) && bios.tickCount() < deadline) clock.waitMs(kLookEveryMs);
}

}  // namespace quindle::machine
