// Saving the profile onto a full disk or a failing device: the save reports the failure, the old QUINDLE.PRF is
// left as it was, and nothing half-written stays behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "profile/profile_file.h"
#include "support/frame_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"
#include "ui/keys.h"

namespace quindle::profile {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class ProfileSaveFault : public ::testing::Test {
 protected:
  void SetUp() override {
    ProfileRecord old = defaultProfile();
    old.name = "Old Name";
    old.highNumber = 33;
    const ProfileBytes bytes = encodeProfile(old);
    oldBytes_.assign(bytes.begin(), bytes.end());
    test_support::writeFileBytes(file_, oldBytes_);
    state_.profile = defaultProfile();
    state_.profile.name = "New Name";
    state_.profile.highNumber = 77;
  }

  Bytes fileBytes() const { return test_support::fileBytes(file_); }
  std::vector<std::string> folderNames() const { return temp_.names(); }

  test_support::TempFolder temp_{"quindle-save-fault"};
  fs::path folder_ = temp_.path();
  fs::path file_ = folder_ / kProfileFileName;
  Bytes oldBytes_;
  ProgramState state_;
};

TEST_F(ProfileSaveFault, LeavesTheOldFileAndNoPartOfTheNewOne) {
  struct Case {
    const char* what;
    SaveFault::Plan plan;
  };
  const Case cases[] = {
      {"a full disk from the first byte", {0, ENOSPC, false}},
      {"a full disk in the middle of the record", {40, ENOSPC, false}},
      {"a disk that fills at the last byte", {kProfileSize - 1, ENOSPC, false}},
      {"a device that fails to write", {0, EIO, false}},
      {"a device that fails to put the written record on the disk", {0, EIO, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveFault fault(c.plan);
    EXPECT_FALSE(saveProfile(state_, file_));
    EXPECT_EQ(fileBytes(), oldBytes_);
    EXPECT_EQ(folderNames(), std::vector<std::string>{kProfileFileName});
  }
}

TEST_F(ProfileSaveFault, TheNextSaveWorksOnceTheDiskHasRoom) {
  {
    SaveFault fault({0, ENOSPC, false});
    ASSERT_FALSE(saveProfile(state_, file_));
  }
  ASSERT_TRUE(saveProfile(state_, file_));
  const ProfileBytes expected = encodeProfile(state_.profile);
  EXPECT_EQ(fileBytes(), Bytes(expected.begin(), expected.end()));
  EXPECT_EQ(folderNames(), std::vector<std::string>{kProfileFileName});
}

// The whole program: Save in the profile dialog onto a full disk shows the notice over the dialog, and the old
// profile is still there to be read at the next start.
TEST(ProfileSaveFaultRun, TheFileErrorNoticeAndTheOldProfileKept) {
  test_support::ProgramRun run;
  ProfileRecord old = defaultProfile();
  old.name = "Old Name";
  const ProfileBytes oldBytes = encodeProfile(old);
  test_support::writeFileBytes(run.profilePath, Bytes(oldBytes.begin(), oldBytes.end()));
  // The music stored off: the title waits for the first key. Then Options, Edit profile, a new name, accepted,
  // and Save.
  run.press({ui::kSpace, ui::kAltO, ui::kDown, ui::kEnter});
  run.type("New Name");
  run.press({ui::kF10, ui::kEnter});
  {
    SaveFault fault({8, ENOSPC, false});
    EXPECT_EQ(run.run(), -1);
  }
  const auto shows = [&](const std::string& text) { return test_support::frameShows(run.screen(), text); };
  EXPECT_TRUE(shows(" File Error "));
  EXPECT_TRUE(shows("There is a problem writing the file"));
  EXPECT_TRUE(shows(" User Profile ")) << "the notice stands over the dialog";
  EXPECT_EQ(test_support::fileBytes(run.profilePath), Bytes(oldBytes.begin(), oldBytes.end()));
  EXPECT_EQ(test_support::folderNames(run.folder), std::vector<std::string>{kProfileFileName});
}

}  // namespace
}  // namespace quindle::profile
