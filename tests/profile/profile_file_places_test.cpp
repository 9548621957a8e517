// Where QUINDLE.PRF really lies and who owns it: links, shared folders, other users' files, crashes in the middle
// of a save and a file-size limit. Some cases need root (to own files as someone else); they skip without it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "profile/profile_file.h"
#include "support/temp_folder.h"

namespace quindle::profile {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test_support::fileBytes;
using test_support::folderNames;
using test_support::writeFileBytes;

constexpr uid_t kOtherUser = 65534;  // nobody
constexpr gid_t kOtherGroup = 65534;
constexpr uid_t kThirdUser = 1234;  // a user who owns nothing here

TEST(LinkRule, FollowsALinkAsTheProtectedSymlinksRuleDoes) {
  constexpr mode_t kShared = S_IFDIR | 01777;
  struct Case {
    const char* label;
    LinkOwnership facts;
    bool followed;
  } cases[] = {
      {"one's own link in a shared folder", {1000, 1000, 0, kShared}, true},
      {"another's link in a folder not sticky", {1000, 2000, 0, S_IFDIR | 0777}, true},
      {"another's link in a sticky folder not writable by all", {1000, 2000, 0, S_IFDIR | 01775}, true},
      {"another's link in a shared folder of a third", {1000, 2000, 0, kShared}, false},
      {"another's link in a shared folder of the follower", {1000, 2000, 1000, kShared}, false},
      {"root following a user's link in root's shared folder", {0, 2000, 0, kShared}, false},
      {"the folder owner's link in a shared folder", {1000, 2000, 2000, kShared}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(linkMayBeFollowed(c.facts), c.followed) << c.label;
}

bool runningAsRoot() { return ::geteuid() == 0; }

// Runs `body` in a child process and gives back its wait status; the child ends with what `body` returns.
int statusOfChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

class ProfilePlaces : public ::testing::Test {
 protected:
  void SetUp() override {
    oldBytes_ = bytesOf("Old Name", 33);
    state_.profile = defaultProfile();
    state_.profile.name = "New Name";
    state_.profile.highNumber = 77;
    newBytes_ = bytesOf("New Name", 77);
  }

  static Bytes bytesOf(const std::string& name, std::uint16_t high) {
    ProfileRecord record = defaultProfile();
    record.name = name;
    record.highNumber = high;
    const ProfileBytes bytes = encodeProfile(record);
    return Bytes(bytes.begin(), bytes.end());
  }
  static struct stat statusOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
  }
  std::string loadedName(const fs::path& file) const {
    ProgramState loaded;
    loadProfile(loaded, file);
    return loaded.profilePresent ? loaded.profile.name : "(no profile)";
  }

  test_support::TempFolder temp_{"quindle-places"};
  fs::path folder_ = temp_.path();
  fs::path file_ = folder_ / kProfileFileName;
  Bytes oldBytes_;
  Bytes newBytes_;
  ProgramState state_;
};

TEST_F(ProfilePlaces, RootSavingAUsersFileLeavesItTheirs) {
  if (!runningAsRoot()) GTEST_SKIP() << "needs root to give the profile to another user";
  struct Case {
    uid_t uid;
    gid_t gid;
    mode_t mode;
  } cases[] = {{kOtherUser, kOtherGroup, 0600}, {kOtherUser, 0, 0640}, {0, kOtherGroup, 0664}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.uid << ":" << c.gid << " mode " << std::oct << c.mode);
    writeFileBytes(file_, oldBytes_);
    ASSERT_EQ(::chown(file_.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(::chmod(file_.c_str(), c.mode), 0);
    ASSERT_TRUE(saveProfile(state_, file_));
    const struct stat after = statusOf(file_);
    EXPECT_EQ(after.st_uid, c.uid);
    EXPECT_EQ(after.st_gid, c.gid);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(fileBytes(file_), newBytes_);
    EXPECT_EQ(folderNames(folder_), std::vector<std::string>{kProfileFileName});
  }
}

// The link stays a link, and the file it leads to gets the new record in its own folder, by whatever name it has.
TEST_F(ProfilePlaces, ALinkIsReadAndSavedThrough) {
  fs::create_directory(folder_ / "kept");
  const fs::path target = folder_ / "kept" / "mine.dat";
  struct Case {
    const char* label;
    std::function<void()> link;
  } cases[] = {
      {"a relative link", [&] { fs::create_symlink("kept/mine.dat", file_); }},
      {"an absolute link", [&] { fs::create_symlink(target, file_); }},
      {"a link to a link",
       [&] {
         fs::create_symlink("mine.dat", folder_ / "kept" / "via");
         fs::create_symlink("kept/via", file_);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(file_);
    fs::remove(folder_ / "kept" / "via");
    writeFileBytes(target, oldBytes_);
    c.link();
    const fs::path linkText = fs::read_symlink(file_);
    EXPECT_EQ(loadedName(file_), "Old Name");
    ASSERT_TRUE(saveProfile(state_, file_));
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(fs::read_symlink(file_), linkText);
    EXPECT_EQ(fileBytes(target), newBytes_);
    EXPECT_EQ(loadedName(file_), "New Name");
    EXPECT_EQ(folderNames(folder_), (std::vector<std::string>{kProfileFileName, "kept"}));
  }
}

TEST_F(ProfilePlaces, ALinkThatLeadsNowhereIsNoProfileAndMakesNoFile) {
  fs::create_directory(folder_ / "kept");
  struct Case {
    const char* label;
    std::function<void()> link;
  } cases[] = {
      {"a link to nothing", [&] { fs::create_symlink("kept/absent.dat", file_); }},
      {"links in a circle",
       [&] {
         fs::create_symlink("kept/back", file_);
         fs::create_symlink("../" + std::string(kProfileFileName), folder_ / "kept" / "back");
       }},
      {"a link to a folder", [&] { fs::create_symlink("kept", file_); }},
      {"a link to a folder's parent", [&] { fs::create_symlink("kept/..", file_); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(file_);
    fs::remove(folder_ / "kept" / "back");
    c.link();
    const std::vector<std::string> keptBefore = folderNames(folder_ / "kept");
    EXPECT_EQ(loadedName(file_), "(no profile)");
    EXPECT_FALSE(saveProfile(state_, file_));
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(folderNames(folder_ / "kept"), keptBefore);
    EXPECT_EQ(folderNames(folder_), (std::vector<std::string>{kProfileFileName, "kept"}));
  }
}

// In a folder that is sticky and open to all (a /tmp), another user's link could aim the save at the follower's
// own files: it is neither read nor saved through, and the file it points at keeps its bytes.
TEST_F(ProfilePlaces, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  if (!runningAsRoot()) GTEST_SKIP() << "needs root to make a link that belongs to another user";
  const fs::path shared = folder_ / "shared";
  const fs::path target = folder_ / "mine.dat";
  const fs::path link = shared / kProfileFileName;
  struct Case {
    const char* label;
    uid_t linkOwner;
    uid_t folderOwner;
    bool followed;
  } cases[] = {
      {"another user's link in root's shared folder", kOtherUser, 0, false},
      {"the folder owner's link", kOtherUser, kOtherUser, true},
      {"one's own link in another's shared folder", 0, kOtherUser, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(shared);
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, 0), 0);
    writeFileBytes(target, oldBytes_);
    fs::create_symlink(target, link);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, 0), 0);

    EXPECT_EQ(loadedName(link), c.followed ? "Old Name" : "(no profile)");
    EXPECT_EQ(saveProfile(state_, link), c.followed);
    EXPECT_EQ(fileBytes(target), c.followed ? newBytes_ : oldBytes_);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(folderNames(shared), std::vector<std::string>{kProfileFileName});
  }
}

// A folder that lets the program write the file but not replace it: the record is written where it stands, the
// file keeps its inode and owner, and the old file's extra bytes go, as after any save.
TEST_F(ProfilePlaces, AFileThatCannotBeReplacedIsWrittenInPlace) {
  Bytes longer = oldBytes_;
  longer.resize(100, 0xEE);
  writeFileBytes(file_, longer);
  const ino_t inode = statusOf(file_).st_ino;
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(loadedName(file_), "Old Name");
  ASSERT_TRUE(saveProfile(state_, file_));
  EXPECT_EQ(fileBytes(file_), newBytes_);
  EXPECT_EQ(statusOf(file_).st_ino, inode);
  EXPECT_EQ(folderNames(folder_), std::vector<std::string>{kProfileFileName});
}

TEST_F(ProfilePlaces, AReadOnlyFolderWithNoProfileYetRefusesTheSave) {
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(saveProfile(state_, file_));
  EXPECT_TRUE(folderNames(folder_).empty());
}

// Another user's file of mode 666 in a shared sticky folder: the folder forbids replacing it, the file may be
// written, so it is, in place.
TEST_F(ProfilePlaces, AnotherUsersWritableFileInASharedFolderIsWrittenInPlace) {
  if (!runningAsRoot()) GTEST_SKIP() << "needs root to run the save as a third user";
  ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
  const fs::path shared = folder_ / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const fs::path file = shared / kProfileFileName;
  writeFileBytes(file, oldBytes_);
  ASSERT_EQ(::chown(file.c_str(), kOtherUser, kOtherGroup), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  const ino_t inode = statusOf(file).st_ino;

  const int status = statusOfChild([&] {
    if (::setresgid(kThirdUser, kThirdUser, kThirdUser) != 0 || ::setresuid(kThirdUser, kThirdUser, kThirdUser) != 0)
      return 2;
    return saveProfile(state_, file) ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save failed, 2: the child could not become the third user";
  const struct stat after = statusOf(file);
  EXPECT_EQ(after.st_ino, inode);
  EXPECT_EQ(after.st_uid, kOtherUser);
  EXPECT_EQ(fileBytes(file), newBytes_);
  EXPECT_EQ(folderNames(shared), std::vector<std::string>{kProfileFileName});
}

// A save killed once its new file is complete, before the rename: the old profile is whole, and no temporary file
// stays. The unnamed one vanishes with the process; a named one (where there are no unnamed files) is removed by
// the next save, its process being gone.
TEST_F(ProfilePlaces, ASaveKilledBeforeTheRenameLeavesNothingBehind) {
  struct Case {
    const char* label;
    bool namedTemporary;
    bool fileBefore;
  } cases[] = {
      {"unnamed, over an old file", false, true},
      {"unnamed, the first save", false, false},
      {"named, over an old file", true, true},
      {"named, the first save", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(file_);
    if (c.fileBefore) writeFileBytes(file_, oldBytes_);
    const int status = statusOfChild([&] {
      SaveSteering steering({c.namedTemporary, [] { ::raise(SIGKILL); }});
      saveProfile(state_, file_);
      return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), SIGKILL);
    if (c.fileBefore) {
      EXPECT_EQ(fileBytes(file_), oldBytes_);
    } else {
      EXPECT_FALSE(fs::exists(file_));
    }
    const std::size_t leftovers = folderNames(folder_).size() - (c.fileBefore ? 1 : 0);
    EXPECT_EQ(leftovers, c.namedTemporary ? 1U : 0U);

    ASSERT_TRUE(saveProfile(state_, file_));
    EXPECT_EQ(fileBytes(file_), newBytes_);
    EXPECT_EQ(folderNames(folder_), std::vector<std::string>{kProfileFileName});
  }
}

// Only a temporary file of this program whose process is gone is a leftover.
TEST_F(ProfilePlaces, ASaveRemovesOnlyTheLeftoversOfProcessesThatAreGone) {
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone);
  const std::string prefix = "." + std::string(kProfileFileName) + ".";
  const std::vector<std::string> removed = {prefix + dead + ".0.tmp", prefix + dead + ".17.tmp"};
  const std::vector<std::string> kept = {
      prefix + "1.0.tmp",  // init lives
      prefix + "0.0.tmp",  // no process has pid 0 (and kill(0) would ask about a whole group)
      prefix + dead + ".tmp",
      prefix + dead + ".x.tmp",
      prefix + dead + ".0.tmp.old",
      std::string(kProfileFileName) + "." + dead + ".0.tmp",
      ".OTHER.PRF." + dead + ".0.tmp",
  };
  for (const auto& name : removed) writeFileBytes(folder_ / name, {1});
  for (const auto& name : kept) writeFileBytes(folder_ / name, {1});
  ASSERT_TRUE(saveProfile(state_, file_));
  std::vector<std::string> expected = kept;
  expected.push_back(kProfileFileName);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folderNames(folder_), expected);
}

// With SIGXFSZ ignored (as the program runs), a write past the file-size limit fails instead of ending the
// process: the save reports the failure, and the old record is whole, whether it was to be replaced or written
// in place.
TEST_F(ProfilePlaces, ASizeLimitFailsTheSaveAndKeepsTheOldFile) {
  struct Case {
    const char* label;
    rlim_t limit;
    bool inPlace;
  } cases[] = {
      {"no room at all, replacing", 0, false},
      {"room for part of the record, replacing", 40, false},
      {"no room at all, in place", 0, true},
      {"room for part of the record, in place", 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
    writeFileBytes(file_, oldBytes_);
    if (c.inPlace) fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    const int status = statusOfChild([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{c.limit, c.limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
      return saveProfile(state_, file_) ? 1 : 0;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save claimed success, 2: no limit could be set";
    EXPECT_EQ(fileBytes(file_), oldBytes_);
    EXPECT_EQ(folderNames(folder_), std::vector<std::string>{kProfileFileName});
  }
}

TEST_F(ProfilePlaces, AFailedWriteInPlacePutsTheOldRecordBack) {
  writeFileBytes(file_, oldBytes_);
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  for (std::size_t before : {std::size_t{0}, std::size_t{40}, kProfileSize - 1}) {
    SCOPED_TRACE(before);
    SaveFault fault({before, ENOSPC, false});
    EXPECT_FALSE(saveProfile(state_, file_));
    EXPECT_EQ(fileBytes(file_), oldBytes_);
  }
}

}  // namespace
}  // namespace quindle::profile
