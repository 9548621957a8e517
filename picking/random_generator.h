// The program's random generator: seeded once from the time of day, uniform over 0..n-1 without bias.
#pragma once

#include <cstdint>

#include "platform/devices.h"

namespace quindle::picking {

class RandomGenerator {
 public:
  void seed(std::uint64_t value);
  // Hundredths of a second since midnight make the seed, as the time of day is all there is to go on.
  void seedFromTimeOfDay(const platform::TimeOfDay& time);
  // A uniform integer in 0..n-1; 0 for n = 0.
  std::uint32_t random(std::uint32_t n);

 private:
  std::uint32_t next();  // PCG32 (XSH RR)
  std::uint64_t state_ = 0x853C49E6748FEA9BULL;
  std::uint64_t increment_ = 0xDA3E39CB94B95BDBULL;
};

}  // namespace quindle::picking
