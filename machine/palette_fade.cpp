#include "machine/palette_fade.h"

namespace quindle::machine {

namespace {
constexpr int kLastStep = kFadeSteps - 1;
}  // namespace

PaletteBuffer readPalette(platform::Display& display) { return display.readDac(); }

PaletteBuffer fadeStep(const PaletteBuffer& colours, int step, Fade direction) {
  const int share = direction == Fade::out ? kLastStep - step : step;  // in 24ths of the full colour
  PaletteBuffer values{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    // colour x share / 24 rounded in whole numbers, so 63 at half way is exactly 31.5 and becomes 32.
    values[i] = static_cast<std::uint8_t>((2 * colours[i] * share + kLastStep) / (2 * kLastStep));
  }
  return values;
}

void fadePalette(platform::Display& display, platform::Clock& clock, const PaletteBuffer& buffer, Fade direction) {
  const PaletteBuffer copy = buffer;
  for (int step = 0; step < kFadeSteps; ++step) {
    display.writeDac(fadeStep(copy, step, direction));
    clock.waitMs(kFadeStepMs);
  }
}

}  // namespace quindle::machine
