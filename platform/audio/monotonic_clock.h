// The time speaker changes are stamped with and sound cards are scheduled by: CLOCK_MONOTONIC in microseconds.
#pragma once

#include <time.h>

#include <cstdint>

namespace quindle::platform::audio {

inline std::uint64_t monotonicUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000;
}

}  // namespace quindle::platform::audio
