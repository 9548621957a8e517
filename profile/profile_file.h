// QUINDLE.PRF: loading the profile at start-up and saving it on request.
#pragma once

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

}  // namespace quindle::profile
