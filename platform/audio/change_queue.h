// The speaker's changes on their way from the program's thread to the audio thread: a fixed ring of one writer and
// one reader that neither ever waits on, so a tone never blocks the program and the audio thread never takes a lock.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quindle::platform::audio {

struct SpeakerChange {
  std::uint16_t hertz = 0;  // 0: silent
  std::uint64_t atUs = 0;   // on CLOCK_MONOTONIC
};

class ChangeQueue {
 public:
  // Two changes a note: enough for half a minute of 12 ms notes that the reader has not yet taken.
  static constexpr std::size_t kCapacity = 4096;

  // Writer only. False when full: the change is lost, the queue unchanged.
  bool push(const SpeakerChange& change) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == kCapacity) return false;
    slots_[tail % kCapacity] = change;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // Reader only: the oldest change, left in place; nullptr when there is none.
  const SpeakerChange* front() const {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return nullptr;
    return &slots_[head % kCapacity];
  }
  // Reader only, after front() gave a change.
  void pop() { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
  bool empty() const { return front() == nullptr; }

 private:
  static_assert((kCapacity & (kCapacity - 1)) == 0, "the indexes wrap through the ring");
  static constexpr std::size_t kLine = 64;  // a cache line: the two ends never share one

  alignas(kLine) std::atomic<std::size_t> head_{0};
  alignas(kLine) std::atomic<std::size_t> tail_{0};
  alignas(kLine) std::array<SpeakerChange, kCapacity> slots_{};
};

}  // namespace quindle::platform::audio
