// The palette fade: DAC registers 0 to 63 saved, then dimmed to black or brought back from black in 25 steps.
#pragma once

#include "platform/devices.h"

namespace quindle::machine {

// Registers 0 to 63, three bytes each (red, green, blue, 0..63): byte 3r + c is component c of register r.
using PaletteBuffer = platform::DacRegisters;

inline constexpr int kFadeSteps = 25;
inline constexpr std::uint16_t kFadeStepMs = 15;

enum class Fade : bool { in = false, out = true };

PaletteBuffer readPalette(platform::Display& display);

// The colours of one step, 0..24: a fade-out writes the buffer unchanged at step 0 and black at step 24, a fade-in
// the other way round. Each component is scaled to the nearest integer, halves upward.
PaletteBuffer fadeStep(const PaletteBuffer& colours, int step, Fade direction);

// Writes the 25 steps to the DAC, 15 ms apart; every step comes from the unchanged colours, never from the step
// before. The caller's buffer is left as it was.
void fadePalette(platform::Display& display, platform::Clock& clock, const PaletteBuffer& buffer, Fade direction);

}  // namespace quindle::machine
