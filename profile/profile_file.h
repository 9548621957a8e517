// QUINDLE.PRF: loading the profile at start-up and saving it on request.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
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
// is not a plain file (a FIFO, a device, a socket), which is not even opened. A symbolic link is read through,
// where linkMayBeFollowed lets it be.
void loadProfile(ProgramState& state, const std::filesystem::path& file = kProfileFileName);

// Writes state.profile as exactly 72 bytes. The old file is replaced only once the new one is complete on disk,
// so a failure (the result is false) leaves it as it was; the new file takes the old one's owner (where the
// program may give it) and permission bits. A read-only file is not written, nor is a name that stands for
// anything but a plain file (a FIFO, a device, a socket, a link that leads nowhere): that is refused the same way.
// A link is saved through: the file it leads to is replaced in its own folder and the link stays. Where the folder
// does not let the file be replaced (read-only, or sticky and neither the folder nor the file ours), a file that
// may be written is written in place.
bool saveProfile(const ProgramState& state, const std::filesystem::path& file = kProfileFileName);

// The facts the kernel's fs.protected_symlinks rule weighs before a link is followed.
struct LinkOwnership {
  uid_t follower;     // the effective user following the link
  uid_t linkOwner;    // the owner of the link itself
  uid_t folderOwner;  // the owner of the folder that holds the link
  mode_t folderMode;
};

// The rule as the kernel applies it with fs.protected_symlinks = 1: a link in a folder that is both sticky and
// writable by all is followed only by its owner, or when it belongs to the folder's owner. Anyone else's link
// there could aim a save at the follower's own files. The profile keeps to it whatever the setting is.
bool linkMayBeFollowed(const LinkOwnership& facts);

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

// For tests: while one lives, saves take a named temporary file where they would take an unnamed one (as on a file
// system without O_TMPFILE), and `beforeRename` runs once the new file is complete, just before it is given the
// profile's name: the moment a crash must not cost anything.
class SaveSteering {
 public:
  struct Plan {
    bool namedTemporary = false;
    std::function<void()> beforeRename;
  };
  explicit SaveSteering(Plan plan);
  ~SaveSteering();
  SaveSteering(const SaveSteering&) = delete;
  SaveSteering& operator=(const SaveSteering&) = delete;

 private:
  Plan plan_;
};

}  // namespace quindle::profile
