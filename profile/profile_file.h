// QUINDLE.PRF: loading the profile at start-up and saving it on request.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "profile/profile_record.h"
#include "profile/program_state.h"

namespace quindle::profile {

inline constexpr const char* kProfileFileName = "QUINDLE.PRF";

// What the loader makes of the bytes it read from the file: nothing when there are fewer than 72, else the record
// of the first 72 with highNumber brought into 6..99, so that no command can loop or show a number out of range.
std::optional<ProfileRecord> profileFromFileBytes(std::span<const std::uint8_t> bytes);

// Sets profilePresent, profile and musicOn. A file that cannot be opened for reading and writing (absent,
// read-only) or that yields fewer than 72 bytes leaves the defaults, music on and no profile; so does a name that
// is not a plain file (a FIFO, a device, a socket), which is not even opened.
void loadProfile(ProgramState& state, const std::filesystem::path& file = kProfileFileName);

// Writes state.profile as exactly 72 bytes. The old file is replaced only once the new one is complete on disk,
// so a failure (the result is false) leaves it as it was; a read-only file or folder is not written, nor is a
// name that stands for anything but a plain file (a FIFO, a device, a socket): that is refused the same way.
bool saveProfile(const ProgramState& state, const std::filesystem::path& file = kProfileFileName);

// For tests: while one lives, every save meets a full disk or a failing device. Its writes fail with `error` once
// `bytesBeforeFailure` bytes of the record have gone out, or, with `atSync`, the record is written and the sync
// that puts it on the disk fails.
class SaveFault {
 public:
  struct Plan {
    std::size_t bytesBeforeFailure = 0;
    int error = ENOSPC;
    bool atSync = false;
  };
  explicit SaveFault(Plan plan);
  ~SaveFault();
  SaveFault(const SaveFault&) = delete;
  SaveFault& operator=(const SaveFault&) = delete;

 private:
  Plan plan_;
};

}  // namespace quindle::profile
