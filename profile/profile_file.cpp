#include "profile/profile_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace quindle::profile {
namespace {

constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kOrdinaryMode = 0644;  // before the umask
constexpr int kTempNameTries = 100;
constexpr int kMostLinksFollowed = 40;  // as many as the kernel follows in one lookup
constexpr std::string_view kTempSuffix = ".tmp";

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
  int release() { return std::exchange(fd_, -1); }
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

// The fault a test has put in the file layer's way, and the steering it asked for; none in the program.
const SaveFault::Plan* gFault = nullptr;
const SaveSteering::Plan* gSteering = nullptr;

// Root may write anything, so a DOS-style read-only file is recognised by its mode bits, not by access() alone.
bool hasWriteBit(const struct stat& info) { return (info.st_mode & kAnyWriteBit) != 0; }

// A folder held open and a name in it. Every step after the lookup works on the pair, so that a folder renamed or
// a link changed meanwhile cannot send the save somewhere the lookup did not go.
struct Place {
  FileDescriptor folder;
  std::string name;
};

// The folder that holds a path's last name, opened relative to `base` (a path from a link is taken relative to
// the link's folder), and that name. A path that ends in a folder ("x/", "..") has no file name: nothing.
std::optional<Place> placeOf(int base, const std::string& path) {
  if (path.empty() || path.back() == '/') return std::nullopt;
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") return std::nullopt;
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  FileDescriptor fd(::openat(base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  return Place{std::move(fd), std::move(name)};
}

std::optional<std::string> linkText(const Place& place) {
  std::array<char, PATH_MAX> text{};
  const ssize_t n = ::readlinkat(place.folder.get(), place.name.c_str(), text.data(), text.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= text.size()) return std::nullopt;
  return std::string(text.data(), static_cast<std::size_t>(n));
}

// Where the profile really lies: at its name, or, through links the protected-symlinks rule lets the program
// follow, where they lead. Nothing for a link the rule refuses, a loop, or a lookup that fails.
struct Resolved {
  Place place;
  bool throughLink = false;
};

std::optional<Resolved> resolve(const std::filesystem::path& file) {
  std::optional<Place> place = placeOf(AT_FDCWD, file.string());
  bool throughLink = false;
  for (int followed = 0; place; ++followed) {
    struct stat info {};
    if (::fstatat(place->folder.get(), place->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(info.st_mode)) {
      return Resolved{std::move(*place), throughLink};
    }
    struct stat folder {};
    if (followed == kMostLinksFollowed || ::fstat(place->folder.get(), &folder) != 0) return std::nullopt;
    if (!linkMayBeFollowed({::geteuid(), info.st_uid, folder.st_uid, folder.st_mode})) return std::nullopt;
    const std::optional<std::string> target = linkText(*place);
    if (!target) return std::nullopt;
    place = placeOf(place->folder.get(), *target);
    throughLink = true;
  }
  return std::nullopt;
}

std::optional<ProfileRecord> readProfileFile(const std::filesystem::path& file) {
  const std::optional<Resolved> resolved = resolve(file);
  if (!resolved) return std::nullopt;
  const Place& place = resolved->place;
  // Only a plain file is opened at all: opening a FIFO for reading and writing would release a reader blocked
  // on it and take a writer's data, and a device may act on being opened.
  struct stat info {};
  if (::fstatat(place.folder.get(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
      !hasWriteBit(info)) {
    return std::nullopt;
  }
  // O_NONBLOCK: should the name have become a FIFO since, the open cannot hang; fstat then turns it away.
  // O_NOFOLLOW: nor can it have become a link the rule was not asked about.
  FileDescriptor fd(
      ::openat(place.folder.get(), place.name.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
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
    // With SIGXFSZ ignored, a file-size limit makes this fail with EFBIG instead of ending the program.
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

// What stands at the profile's name now: nothing (a first save), or a file that may be written (its status, whose
// owner and permission bits the new file takes over), or something that must be left alone: a read-only file, or
// anything that is not a plain file (a FIFO, a device, a socket, a folder), which the program neither reads nor
// replaces.
enum class Target { absent, writable, untouchable };

Target examineTarget(const Place& place, struct stat& info) {
  if (::fstatat(place.folder.get(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Target::absent : Target::untouchable;
  }
  if (!S_ISREG(info.st_mode) || !hasWriteBit(info) ||
      ::faccessat(place.folder.get(), place.name.c_str(), W_OK, AT_EACCESS) != 0) {
    return Target::untouchable;
  }
  return Target::writable;
}

// Whether the folder lets a file be put at the name: it must be writable, and in a sticky folder a file that is
// there already must be ours or stand in a folder of ours (root is exempt, as the kernel exempts it).
bool folderLetsReplace(const Place& place, Target target, const struct stat& old) {
  struct stat folder {};
  if (::fstat(place.folder.get(), &folder) != 0 || !S_ISDIR(folder.st_mode) || !hasWriteBit(folder) ||
      ::faccessat(place.folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
    return false;
  }
  const uid_t self = ::geteuid();
  return target != Target::writable || (folder.st_mode & S_ISVTX) == 0 || self == 0 || self == old.st_uid ||
         self == folder.st_uid;
}

// The name a temporary file takes beside the profile: ".QUINDLE.PRF.<pid>.<n>.tmp".
std::string tempName(const Place& place, int attempt) {
  return "." + place.name + "." + std::to_string(::getpid()) + "." + std::to_string(attempt) + std::string(kTempSuffix);
}

// The pid in a temporary file's name, when the name is one: nothing for any other name.
std::optional<pid_t> tempNamePid(std::string_view candidate, std::string_view name) {
  const std::string prefix = "." + std::string(name) + ".";
  if (!candidate.starts_with(prefix) || !candidate.ends_with(kTempSuffix)) return std::nullopt;
  candidate = candidate.substr(prefix.size(), candidate.size() - prefix.size() - kTempSuffix.size());
  const std::size_t dot = candidate.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view pidText = candidate.substr(0, dot);
  const std::string_view attemptText = candidate.substr(dot + 1);
  const auto digitsOnly = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digitsOnly(pidText) || !digitsOnly(attemptText)) return std::nullopt;
  pid_t pid = 0;
  const auto parsed = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
  if (parsed.ec != std::errc() || pid <= 0) return std::nullopt;  // kill(0) would ask about a whole group
  return pid;
}

// A save killed between its temporary file and the rename left the file under its temporary name, where nobody
// will ever rename it. Its process gone, the next save removes it; no save of this process is under way, so its
// own are leftovers too (of a process that had its pid before).
void removeLeftovers(const Place& place) {
  FileDescriptor listing(::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing) return;
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(listing.get()), ::closedir);
  if (!folder) return;
  listing.release();
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::optional<pid_t> pid = tempNamePid(entry->d_name, place.name);
    if (!pid) continue;
    if (*pid == ::getpid() || (::kill(*pid, 0) != 0 && errno == ESRCH)) {
      ::unlinkat(place.folder.get(), entry->d_name, 0);
    }
  }
}

// The new file takes the old one's permission bits and, where the program may (root always; anyone their own
// groups), its owner and group: root saving a user's profile must leave it the user's.
bool takeOverOwnership(int fd, const struct stat* old) {
  if (old == nullptr) return true;
  if (::fchmod(fd, old->st_mode & 0777) != 0) return false;
  // Where neither is allowed the new file stays the saver's, which is still a save.
  [[maybe_unused]] const bool kept =
      ::fchown(fd, old->st_uid, old->st_gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), old->st_gid) == 0;
  return true;
}

bool fillNewFile(int fd, const struct stat* old, const ProfileBytes& bytes) {
  return takeOverOwnership(fd, old) && writeAll(fd, bytes) && fsyncRetrying(fd);
}

void beforeRename() {
  if (gSteering != nullptr && gSteering->beforeRename) gSteering->beforeRename();
}

// Looked at again just before the rename: the file may have been made read-only meanwhile.
bool stillWritable(const Place& place) {
  struct stat info {};
  return examineTarget(place, info) != Target::untouchable;
}

enum class Replaced { done, failed, folderRefused };

Replaced renameOver(const Place& place, const std::string& temp) {
  if (!stillWritable(place)) {
    ::unlinkat(place.folder.get(), temp.c_str(), 0);
    return Replaced::failed;
  }
  if (::renameat(place.folder.get(), temp.c_str(), place.folder.get(), place.name.c_str()) == 0) return Replaced::done;
  const int error = errno;
  ::unlinkat(place.folder.get(), temp.c_str(), 0);
  return error == EPERM || error == EACCES ? Replaced::folderRefused : Replaced::failed;
}

// Gives an unnamed file a name in the folder. Without CAP_DAC_READ_SEARCH, kernels before 6.10 link an unnamed
// file only through its /proc entry.
bool linkUnnamed(int fd, const Place& place, const std::string& name) {
  if (::linkat(fd, "", place.folder.get(), name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  const std::string procEntry = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, procEntry.c_str(), place.folder.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// The record goes into a file with no name, which no crash can leave behind, and is on disk before the file gets
// one. A first save links it in at the profile's name; otherwise it takes a temporary name and is renamed over
// the old file at once, which a crash can interrupt only between two system calls (removeLeftovers clears that).
// Nothing when the file system has no unnamed files, or they cannot be linked in here.
std::optional<Replaced> replaceThroughUnnamed(const Place& place, Target target, const struct stat* old,
                                              const ProfileBytes& bytes) {
  if (gSteering != nullptr && gSteering->namedTemporary) return std::nullopt;
  FileDescriptor fd(::openat(place.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kOrdinaryMode));
  if (!fd) return errno == EACCES || errno == EPERM ? std::optional(Replaced::folderRefused) : std::nullopt;
  if (!fillNewFile(fd.get(), old, bytes)) return Replaced::failed;
  beforeRename();
  if (target == Target::absent) {
    if (linkUnnamed(fd.get(), place, place.name)) return Replaced::done;
    if (errno != EEXIST) return std::nullopt;
    // Someone else made the file meanwhile: replace theirs as any other.
  }
  for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
    const std::string temp = tempName(place, attempt);
    if (linkUnnamed(fd.get(), place, temp)) return renameOver(place, temp);
    if (errno != EEXIST) return std::nullopt;
  }
  return Replaced::failed;
}

// Where unnamed files cannot be had: a named temporary file beside the profile, renamed over it.
Replaced replaceThroughNamed(const Place& place, const struct stat* old, const ProfileBytes& bytes) {
  for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
    const std::string temp = tempName(place, attempt);
    FileDescriptor fd(::openat(place.folder.get(), temp.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, kOrdinaryMode));
    if (!fd && errno == EEXIST) continue;
    if (!fd) return errno == EACCES || errno == EPERM ? Replaced::folderRefused : Replaced::failed;
    if (!fillNewFile(fd.get(), old, bytes) || !fd.close()) {
      ::unlinkat(place.folder.get(), temp.c_str(), 0);
      return Replaced::failed;
    }
    beforeRename();
    return renameOver(place, temp);
  }
  return Replaced::failed;
}

// A write of the record where it stands, for a file the program may write but not replace. The old record is
// read first and put back should the new one not go out whole.
bool writeInPlace(const Place& place, const ProfileBytes& bytes) {
  FileDescriptor fd(
      ::openat(place.folder.get(), place.name.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || !hasWriteBit(info)) return false;
  ProfileBytes old{};
  const ssize_t oldSize = ::pread(fd.get(), old.data(), old.size(), 0);
  if (oldSize < 0 || ::lseek(fd.get(), 0, SEEK_SET) != 0) return false;
  if (!writeAll(fd.get(), bytes)) {
    const int error = errno;
    for (std::size_t done = 0; done < static_cast<std::size_t>(oldSize);) {
      const ssize_t n =
          ::pwrite(fd.get(), old.data() + done, static_cast<std::size_t>(oldSize) - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // A shorter file grew under the write; it goes back to its old length, as far as it can.
    if (oldSize < static_cast<ssize_t>(old.size()) && ::ftruncate(fd.get(), oldSize) != 0) errno = error;
    errno = error;
    return false;
  }
  return ::ftruncate(fd.get(), static_cast<off_t>(kProfileSize)) == 0 && fsyncRetrying(fd.get()) && fd.close();
}

// Some file systems refuse fsync on a directory; the record itself is already on disk by then, so this is best
// effort and does not fail the save.
void syncFolder(const Place& place) {
  FileDescriptor fd(::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) fsyncRetrying(fd.get());
}

}  // namespace

SaveFault::SaveFault(Plan plan) : plan_(plan) { gFault = &plan_; }
SaveFault::~SaveFault() { gFault = nullptr; }

SaveSteering::SaveSteering(Plan plan) : plan_(std::move(plan)) { gSteering = &plan_; }
SaveSteering::~SaveSteering() { gSteering = nullptr; }

bool linkMayBeFollowed(const LinkOwnership& facts) {
  constexpr mode_t kStickyAndOpenToAll = S_ISVTX | S_IWOTH;
  return facts.follower == facts.linkOwner || (facts.folderMode & kStickyAndOpenToAll) != kStickyAndOpenToAll ||
         facts.folderOwner == facts.linkOwner;
}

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
  const std::optional<Resolved> resolved = resolve(file);
  if (!resolved) return false;
  const Place& place = resolved->place;
  struct stat info {};
  const Target target = examineTarget(place, info);
  // A link that leads nowhere is no plain file: the program does not make one where it points.
  if (target == Target::untouchable || (target == Target::absent && resolved->throughLink)) return false;
  const struct stat* old = target == Target::writable ? &info : nullptr;
  const ProfileBytes bytes = encodeProfile(state.profile);

  Replaced replaced = Replaced::folderRefused;
  if (folderLetsReplace(place, target, info)) {
    removeLeftovers(place);
    const std::optional<Replaced> unnamed = replaceThroughUnnamed(place, target, old, bytes);
    replaced = unnamed ? *unnamed : replaceThroughNamed(place, old, bytes);
  }
  switch (replaced) {
    case Replaced::done: syncFolder(place); return true;
    case Replaced::failed: return false;
    case Replaced::folderRefused: return target == Target::writable && writeInPlace(place, bytes);
  }
  return false;
}

}  // namespace quindle::profile
