/*
 * Tests reading the VGA palette and fading it to and from black on a virtual machine. The display
 * records each DAC write with its time, so a fade can be checked step by step: 25 writes, steps 0
 * to 24, 15 ms apart. A fresh machine for each fade keeps the clock and the write record starting
 * from nothing.
 */
#include "machine/palette_fade.h"

#include <gtest/gtest.h>

#include "platform/virtual/virtual_machine.h"

namespace quindle::machine {
namespace {

using platform::virtual_machine::VirtualMachine;

// The VGA default (register 7 is 42, 42, 42; register 63 is 63, 63, 63) with register 0 set to 1, 63, 42 so that
// a half (1 x 12 / 24) shows how it is rounded.
PaletteBuffer testPalette() {
  PaletteBuffer p = platform::vgaDefaultDac();
  p[0] = 1;
  p[1] = 63;
  p[2] = 42;
  return p;
}

TEST(PaletteFade, ReadPaletteTakesTheDacRegisters) {
  VirtualMachine vm;
  vm.display.writeDac(testPalette());
  EXPECT_EQ(readPalette(vm.display), testPalette());
}

TEST(PaletteFade, StepsScaleTheUnchangedColoursWithHalvesRoundedUp) {
  struct Case {
    Fade direction;
    int step;
    // An index into three bytes per register: 3 * 7 is the first component of register 7, while 0
    // and 1 are changed bytes of register 0.
    std::size_t byte;
    std::uint8_t value;
  } cases[] = {
      {Fade::out, 0, 3 * 7, 42},  {Fade::out, 0, 3 * 63, 63},  {Fade::out, 1, 3 * 63, 60},  // 63 x 23 / 24 = 60.375
      {Fade::out, 1, 3 * 7, 40},                                                            // 42 x 23 / 24 = 40.25
      {Fade::out, 12, 3 * 7, 21}, {Fade::out, 12, 3 * 63, 32},                              // 31.5 goes up
      {Fade::out, 12, 0, 1},                                                                // 0.5 goes up
      {Fade::out, 24, 3 * 7, 0},  {Fade::out, 24, 3 * 63, 0},  {Fade::in, 0, 3 * 63, 0},
      {Fade::in, 1, 3 * 63, 3},  // 2.625
      {Fade::in, 1, 3 * 7, 2},   // 1.75
      {Fade::in, 12, 3 * 7, 21},  {Fade::in, 12, 3 * 63, 32},  {Fade::in, 12, 0, 1},
      {Fade::in, 24, 3 * 7, 42},  {Fade::in, 24, 3 * 63, 63},  {Fade::in, 24, 1, 63},
  };
  for (const Case& c : cases) {
    VirtualMachine vm;
    const PaletteBuffer buffer = testPalette();
    fadePalette(vm.display, vm.clock, buffer, c.direction);
    ASSERT_EQ(vm.display.dacWrites().size(), 25U);
    const auto& write = vm.display.dacWrites()[static_cast<std::size_t>(c.step)];
    EXPECT_EQ(write.registers[c.byte], c.value)
        << (c.direction == Fade::out ? "out" : "in") << ", step " << c.step << ", byte " << c.byte;
    EXPECT_EQ(write.atMs, 15U * static_cast<std::uint64_t>(c.step));
    // A step is worked out from the full buffer, not from the step before, so rounding does not
    // build up: 63 at step 12 is 31.5, hence 32, in both directions.
    EXPECT_EQ(fadeStep(buffer, c.step, c.direction), write.registers);
    EXPECT_EQ(buffer, testPalette()) << "the caller's buffer changed";
  }
}

TEST(PaletteFade, EachFadeEndsExactlyAndTakes375Ms) {
  for (const Fade direction : {Fade::out, Fade::in}) {
    VirtualMachine vm;
    fadePalette(vm.display, vm.clock, testPalette(), direction);
    // The wait after the last write counts too: step 24 is written at 360 ms and the fade returns
    // 15 ms later.
    EXPECT_EQ(vm.now(), 375U);
    EXPECT_EQ(vm.clock.waits(), 25U);
    const PaletteBuffer black{};
    EXPECT_EQ(vm.display.dac(), direction == Fade::out ? black : testPalette());
    EXPECT_EQ(vm.display.dacWrites().front().registers, direction == Fade::out ? testPalette() : black);
  }
}

}  // namespace
}  // namespace quindle::machine
