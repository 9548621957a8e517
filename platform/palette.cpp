/*
 * Builds the default DAC contents from the bits of each register number, and resolves a text
 * colour to RGB through the DAC contents it is given.
 */
#include "platform/palette.h"

namespace quindle::platform {

DacRegisters vgaDefaultDac() {
  DacRegisters dac{};
  for (int r = 0; r < kDacRegisters; ++r) {
    const int red = ((r >> 2) & 1) * 42 + ((r >> 5) & 1) * 21;
    const int green = ((r >> 1) & 1) * 42 + ((r >> 4) & 1) * 21;
    const int blue = (r & 1) * 42 + ((r >> 3) & 1) * 21;
    dac[3 * r] = static_cast<std::uint8_t>(red);
    dac[3 * r + 1] = static_cast<std::uint8_t>(green);
    dac[3 * r + 2] = static_cast<std::uint8_t>(blue);
  }
  return dac;
}

Rgb colourRgb(const DacRegisters& dac, int colour) {
  const int reg = kColourRegister[static_cast<std::size_t>(colour & 0x0F)];
  // Adding 31 rounds to the nearest value: 42 gives (10710 + 31) / 63 = 170.
  auto scale = [](std::uint8_t v) { return static_cast<std::uint8_t>(((v & 0x3F) * 255 + 31) / 63); };
  return {scale(dac[3 * reg]), scale(dac[3 * reg + 1]), scale(dac[3 * reg + 2])};
}

}  // namespace quindle::platform
