// The 64 VGA DAC colour registers and how a text attribute's colours reach them.
#pragma once

#include <array>
#include <cstdint>

namespace quindle::platform {

inline constexpr int kDacRegisters = 64;

// Register r's red, green and blue at bytes 3r, 3r+1, 3r+2; six significant bits each (0..63).
using DacRegisters = std::array<std::uint8_t, 3 * kDacRegisters>;

// The registers as the VGA BIOS sets them for colour text mode: bits 2,1,0 add 42 to red, green, blue and
// bits 5,4,3 add 21.
DacRegisters vgaDefaultDac();

// The DAC register that each of the 16 text colours goes through in text mode (brown is register 20).
inline constexpr std::array<std::uint8_t, 16> kColourRegister{0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Text colour 0..15 through the DAC to 8-bit RGB (6-bit values scaled so that 63 becomes 255).
Rgb colourRgb(const DacRegisters& dac, int colour);

}  // namespace quindle::platform
