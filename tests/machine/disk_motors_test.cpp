#include "machine/disk_motors.h"

#include <gtest/gtest.h>

#include "platform/virtual/virtual_machine.h"

namespace quindle::machine {
namespace {

using platform::virtual_machine::VirtualMachine;

TEST(DiskMotors, TheDeadlineIs91TicksOnWithinTheProgramsDay) {
  struct Case {
    std::uint32_t start;
    std::uint32_t deadline;
  } cases[] = {
      {0, 91},          {1'572'389, 1'572'480},  // exactly the day's length: no subtraction
      {1'572'390, 1},   {1'572'400, 11},
      {1'573'000, 611},  // past the program's day but before the BIOS counter turns
  };
  for (const Case& c : cases) EXPECT_EQ(motorDeadline(c.start), c.deadline) << c.start;
}

// 91 ticks of 18.2 a second are 5,000 ms on the virtual machine's tick count.
TEST(DiskMotors, WaitsWhileAMotorRunsAtMost91Ticks) {
  struct Case {
    const char* what;
    std::uint8_t status;
    std::uint64_t motorUntilMs;
    std::uint32_t startTicks;
    bool loading;
    std::uint64_t returnsAtMs;
  } cases[] = {
      {"no motor", 0x00, 60'000, 1000, false, 0},
      {"bit 7 alone is no motor", 0x80, 60'000, 1000, false, 0},
      {"drive A stops 30 ticks later", 0x01, 1649, 1000, true, 1649},
      {"drive D stops", 0x08, 700, 1000, true, 700},
      // 91 ticks of the BIOS timer's 0x1800B0 a day are 4,998.3 ms.
      {"a motor that keeps running", 0x02, 60'000, 1000, true, 4999},
      {"deadline 1,572,480 is waited for", 0x01, 60'000, 1'572'389, true, 4999},
      {"deadline reduced to 11 ends the wait at once", 0x01, 60'000, 1'572'400, true, 0},
  };
  for (const Case& c : cases) {
    VirtualMachine vm;
    vm.bios.setMotors(c.status, c.motorUntilMs);
    vm.bios.setStartTicks(c.startTicks);
    waitForDiskMotors(vm.machine().bios, vm.machine().console, vm.machine().clock);
    EXPECT_EQ(vm.now(), c.returnsAtMs) << c.what;
    if (c.loading) {
      EXPECT_EQ(vm.console.lines(), std::vector<std::string>{"Loading..."}) << c.what;
      EXPECT_EQ(vm.console.cursorRow(), 2) << c.what << ": the line break";
    } else {
      EXPECT_TRUE(vm.console.lines().empty()) << c.what;
      EXPECT_EQ(vm.clock.waits(), 0U) << c.what;
    }
  }
}

}  // namespace
}  // namespace quindle::machine
