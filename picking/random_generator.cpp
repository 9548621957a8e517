/*
 * Implements PCG32: each draw advances a 64-bit state and scrambles the old one into 32 bits,
 * which random then reduces to the wanted range.
 */
#include "picking/random_generator.h"

namespace quindle::picking {

void RandomGenerator::seed(std::uint64_t value) {
  state_ = 0;
  // The increment must be odd for the state to run through its full period of 2^64.
  increment_ = (value << 1U) | 1U;
  next();
  state_ += 0x853C49E6748FEA9BULL ^ value;
  next();
}

void RandomGenerator::seedFromTimeOfDay(const platform::TimeOfDay& time) {
  seed(((static_cast<std::uint64_t>(time.hours) * 60 + static_cast<std::uint64_t>(time.minutes)) * 60 +
        static_cast<std::uint64_t>(time.seconds)) *
           100 +
       static_cast<std::uint64_t>(time.hundredths));
}

std::uint32_t RandomGenerator::next() {
  const std::uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + increment_;
  const auto xorShifted = static_cast<std::uint32_t>(((old >> 18U) ^ old) >> 27U);
  const auto rotation = static_cast<std::uint32_t>(old >> 59U);
  // The mask turns a shift by 32, undefined when rotation is 0, into a shift by 0.
  return (xorShifted >> rotation) | (xorShifted << ((32U - rotation) & 31U));
}

std::uint32_t RandomGenerator::random(std::uint32_t n) {
  if (n == 0) return 0;
  // Draws in the top partial block of 2^32 would favour the small values: throw them back.
  const std::uint32_t limit = static_cast<std::uint32_t>(-n) % n;  // 2^32 mod n
  for (;;) {
    const std::uint32_t r = next();
    // For n = 49 the limit is 39: draws 0 to 38 are rejected, leaving 49 * 87652393 values, so
    // each remainder is equally likely.
    if (r >= limit) return r % n;
  }
}

}  // namespace quindle::picking
