// A file watched as it grows, such as the raw stream ALSA's file device writes for a sound card: when each of its
// 16-bit mono frames first reached the file, on the monotonic clock the audio thread stamps with.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/monotonic_clock.h"

namespace quindle::test_support {

class GrowthLog {
 public:
  explicit GrowthLog(std::filesystem::path path) : path_(std::move(path)), watcher_([this] { watch(); }) {}
  ~GrowthLog() { stop(); }
  GrowthLog(const GrowthLog&) = delete;
  GrowthLog& operator=(const GrowthLog&) = delete;

  void stop() {
    running_.store(false);
    if (watcher_.joinable()) watcher_.join();
  }
  // When the file first held that frame; 0 if it never did. Read once stopped.
  std::uint64_t reachedUs(std::size_t frame) const {
    const auto at = std::lower_bound(log_.begin(), log_.end(), (frame + 1) * 2,
                                     [](const auto& entry, std::uintmax_t bytes) { return entry.second < bytes; });
    return at == log_.end() ? 0 : at->first;
  }

 private:
  void watch() {
    std::uintmax_t last = 0;
    while (running_.load()) {
      struct stat status {};
      if (::stat(path_.c_str(), &status) == 0 && static_cast<std::uintmax_t>(status.st_size) != last) {
        last = static_cast<std::uintmax_t>(status.st_size);
        log_.emplace_back(platform::audio::monotonicUs(), last);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  std::filesystem::path path_;
  std::atomic<bool> running_{true};
  std::vector<std::pair<std::uint64_t, std::uintmax_t>> log_;
  std::thread watcher_;
};

}  // namespace quindle::test_support
