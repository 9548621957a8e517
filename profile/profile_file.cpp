#include "profile/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

namespace quindle::profile {
namespace {

constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kOrdinaryMode = 0644;  // before the umask
constexpr int kTempNameTries = 100;

// Owns a descriptor; close() reports the result where it matters, the destructor closes quietly on early returns.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

  // Linux releases the descriptor even when close is interrupted, so EINTR is no failure and must not be retried.
  bool close() {
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 || errno == EINTR;
  }

 private:
  void reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }
  int fd_;
};

// Root may write anything, so a DOS-style read-only file is recognised by its mode bits, not by access() alone.
bool hasWriteBit(const struct stat& info) { return (info.st_mode & kAnyWriteBit) != 0; }

std::optional<ProfileRecord> readProfileFile(const std::filesystem::path& file) {
  // Only a plain file is opened at all: opening a FIFO for reading and writing would release a reader blocked
  // on it and take a writer's data, and a device may act on being opened.
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !hasWriteBit(info)) return std::nullopt;
  // O_NONBLOCK: should the name have become a FIFO since, the open cannot hang; fstat then turns it away.
  FileDescriptor fd(::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return std::nullopt;
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || !hasWriteBit(info)) return std::nullopt;

  ProfileBytes bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (!fd.close()) return std::nullopt;
  return profileFromFileBytes(std::span<const std::uint8_t>(bytes.data(), got));
}

// The fault a test has put in the file layer's way; none in the program.
const SaveFault::Plan* gFault = nullptr;

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (!bytes.empty()) {
    std::size_t chunk = bytes.size();
    if (gFault != nullptr && !gFault->atSync) {
      if (written >= gFault->bytesBeforeFailure) {
        errno = gFault->error;
        return false;
      }
      chunk = std::min(chunk, gFault->bytesBeforeFailure - written);
    }
    const ssize_t n = ::write(fd, bytes.data(), chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

bool fsyncRetrying(int fd) {
  if (gFault != nullptr && gFault->atSync) {
    errno = gFault->error;
    return false;
  }
  int result;
  do result = ::fsync(fd);
  while (result != 0 && errno == EINTR);
  return result == 0;
}

bool folderWritable(const std::filesystem::path& folder) {
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && hasWriteBit(info) &&
         ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// What stands at the profile's name now: nothing (a first save), or a file that may be replaced (its permission
// bits, which the new file takes over), or something that must be left alone: a read-only file, or anything
// that is not a plain file (a FIFO, a device, a socket, a folder), which the program neither reads nor replaces.
enum class Target { absent, replaceable, untouchable };

Target examineTarget(const std::filesystem::path& file, mode_t& permissions) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return errno == ENOENT ? Target::absent : Target::untouchable;
  if (!S_ISREG(info.st_mode) || !hasWriteBit(info) || ::access(file.c_str(), W_OK) != 0) return Target::untouchable;
  permissions = info.st_mode & 0777;
  return Target::replaceable;
}

// A new file beside the profile, so the final rename stays within one file system.
struct TempFile {
  FileDescriptor fd;
  std::filesystem::path path;
};

std::optional<TempFile> createTempBeside(const std::filesystem::path& file) {
  const std::string stem = "." + file.filename().string() + "." + std::to_string(::getpid()) + ".";
  for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
    std::filesystem::path candidate = file;
    candidate.replace_filename(stem + std::to_string(attempt) + ".tmp");
    FileDescriptor fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, kOrdinaryMode));
    if (fd) return TempFile{std::move(fd), std::move(candidate)};
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// Some file systems refuse fsync on a directory; the record itself is already on disk by then, so this is best
// effort and does not fail the save.
void syncFolder(const std::filesystem::path& folder) {
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) fsyncRetrying(fd.get());
}

bool writeReplacement(TempFile& temp, const std::filesystem::path& file, const ProfileBytes& bytes) {
  mode_t permissions = 0;
  const Target before = examineTarget(file, permissions);
  if (before == Target::untouchable) return false;
  if (before == Target::replaceable && ::fchmod(temp.fd.get(), permissions) != 0) return false;
  if (!writeAll(temp.fd.get(), bytes) || !fsyncRetrying(temp.fd.get()) || !temp.fd.close()) return false;
  // Looked at again just before the rename: the file may have been made read-only meanwhile.
  if (examineTarget(file, permissions) == Target::untouchable) return false;
  return ::rename(temp.path.c_str(), file.c_str()) == 0;
}

}  // namespace

SaveFault::SaveFault(Plan plan) : plan_(plan) { gFault = &plan_; }
SaveFault::~SaveFault() { gFault = nullptr; }

std::optional<ProfileRecord> profileFromFileBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kProfileSize) return std::nullopt;
  ProfileRecord record = decodeProfile(bytes.first<kProfileSize>());
  record.highNumber = std::clamp(record.highNumber, kLowestHighNumber, kHighestHighNumber);
  return record;
}

void loadProfile(ProgramState& state, const std::filesystem::path& file) {
  state.profilePresent = false;
  if (std::optional<ProfileRecord> record = readProfileFile(file)) {
    state.profile = std::move(*record);
    state.profilePresent = true;
    state.musicOn = state.profile.musicAtStart;
    return;
  }
  state.profile = defaultProfile();
  state.musicOn = true;
}

bool saveProfile(const ProgramState& state, const std::filesystem::path& file) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  if (!folderWritable(folder)) return false;
  std::optional<TempFile> temp = createTempBeside(file);
  if (!temp) return false;
  if (!writeReplacement(*temp, file, encodeProfile(state.profile))) {
    ::unlink(temp->path.c_str());
    return false;
  }
  syncFolder(folder);
  return true;
}

}  // namespace quindle::profile
