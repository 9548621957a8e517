/*
 * Tests the generator behind the random method: even spread over small ranges, and a sequence
 * fixed by the time of day it is seeded with. The seeds are constants, so every run gives the same
 * result.
 */
#include "picking/random_generator.h"

#include <gtest/gtest.h>

#include <vector>

namespace quindle::picking {
namespace {

TEST(RandomGenerator, StaysInRangeAndReachesEveryValueEvenly) {
  RandomGenerator generator;
  generator.seedFromTimeOfDay({13, 7, 45, 12});
  for (std::uint32_t n : {1U, 2U, 6U, 48U, 99U}) {
    std::vector<int> counts(n, 0);
    const int draws = 2000 * static_cast<int>(n);
    // The draws grow with n, so the same limits fit each range; for n = 1 every draw has to be 0.
    for (int i = 0; i < draws; ++i) {
      const std::uint32_t r = generator.random(n);
      ASSERT_LT(r, n);
      ++counts[r];
    }
    // Each value is expected 2000 times; a fair generator stays well within +-15%.
    for (std::uint32_t v = 0; v < n; ++v) {
      EXPECT_GT(counts[v], 1700) << "n " << n << " value " << v;
      EXPECT_LT(counts[v], 2300) << "n " << n << " value " << v;
    }
  }
  // An empty range gives 0 and must not divide by zero.
  EXPECT_EQ(generator.random(0), 0U);
}

TEST(RandomGenerator, TheTimeOfDayDecidesTheSequence) {
  RandomGenerator a, b, c;
  a.seedFromTimeOfDay({9, 30, 0, 0});
  b.seedFromTimeOfDay({9, 30, 0, 0});
  // Differs from the others by 1 in the last field only, which must be enough for another
  // sequence.
  c.seedFromTimeOfDay({9, 30, 0, 1});
  std::vector<std::uint32_t> sa, sb, sc;
  for (int i = 0; i < 16; ++i) {
    sa.push_back(a.random(1000000));
    sb.push_back(b.random(1000000));
    sc.push_back(c.random(1000000));
  }
  EXPECT_EQ(sa, sb);
  EXPECT_NE(sa, sc);
}

}  // namespace
}  // namespace quindle::picking
