/*
 * Exercises loadProfile and saveProfile against real files in a temporary folder. Loading is
 * checked by starting from a state that differs from the expected result, so a field the loader
 * forgets to write shows up. Saving is checked by reading the raw bytes back and comparing them
 * with encodeProfile, and by listing the folder, where a leftover temporary file would appear
 * beside QUINDLE.PRF. Many tests build the 72-byte image by hand, so offsets 69 and 70
 * (highNumber) and 71 (music) appear as plain indexes. The table-driven tests reuse one path, so
 * they must reset it before the next case.
 */
#include "profile/profile_file.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace quindle::profile {
namespace {

using test_support::fileBytes;
using test_support::writeFileBytes;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class ProfileFile : public ::testing::Test {
 protected:
  // Copies into a vector because fileBytes results are compared with vectors, whose length is part
  // of the comparison.
  static Bytes asBytes(const ProfileBytes& bytes) { return Bytes(bytes.begin(), bytes.end()); }
  // The names in the folder, so a test can tell that no temporary file was left behind.
  std::vector<std::string> folderNames() const { return temp_.names(); }
  // A state that loadProfile must overwrite in every field it owns.
  static ProgramState staleState() {
    // These values are the opposite of, or different from, what expectDefaults asks for, so a load
    // that returns early without touching the state fails the check.
    ProgramState state;
    state.profilePresent = true;
    state.musicOn = false;
    state.profile.name = "stale";
    state.profile.highNumber = 7;
    return state;
  }
  static ProfileRecord sampleRecord() {
    ProfileRecord record;
    record.name = "Dulo";
    record.birthDate = 2444240;
    record.sex = 3;
    record.phone = "6135550123";
    record.favouriteColour = "Puce";
    record.highNumber = 49;
    record.musicAtStart = true;
    return record;
  }
  // The encoded images are compared as well as the records, so leftover text bytes kept from an
  // earlier profile would show even if record equality did not look at them.
  static void expectDefaults(const ProgramState& state, const std::string& label) {
    EXPECT_FALSE(state.profilePresent) << label;
    EXPECT_TRUE(state.musicOn) << label;
    EXPECT_EQ(state.profile, defaultProfile()) << label;
    EXPECT_EQ(encodeProfile(state.profile), encodeProfile(defaultProfile())) << label;
  }

  // The order of these three members matters: they are initialised as declared, and folder_ needs
  // temp_ while file_ needs folder_.
  test_support::TempFolder temp_{"quindle-profile"};
  fs::path folder_ = temp_.path();
  fs::path file_ = folder_ / "QUINDLE.PRF";
};

TEST_F(ProfileFile, WhatCountsAsNoProfileGivesTheDefaults) {
  // One byte short of the 72-byte record, the longest file that must still count as no profile.
  Bytes almost(71, 0x11);
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> prepare;
  } cases[] = {
      {"no file", [](const fs::path&) {}},
      {"empty file", [](const fs::path& f) { writeFileBytes(f, {}); }},
      {"one byte", [](const fs::path& f) { writeFileBytes(f, {1}); }},
      {"71 bytes", [&](const fs::path& f) { writeFileBytes(f, almost); }},
      {"read-only file",
       [](const fs::path& f) {
         // The content is a complete, valid record, so the missing write permission is the one
         // thing that can make this case give the defaults.
         writeFileBytes(f, asBytes(encodeProfile(sampleRecord())));
         fs::permissions(f, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       }},
      {"a folder of that name", [](const fs::path& f) { fs::create_directory(f); }},
  };
  for (const Case& c : cases) {
    // remove_all accepts a missing path, a file and a folder alike, so it clears whatever the
    // previous case left.
    fs::remove_all(file_);
    c.prepare(file_);
    ProgramState state = staleState();
    loadProfile(state, file_);
    expectDefaults(state, c.label);
  }
}

TEST_F(ProfileFile, FreshStateAfterLoadingNothing) {
  ProgramState state;
  loadProfile(state, file_);
  expectDefaults(state, "fresh");
  EXPECT_EQ(state.method, GenerationMethod::custodianDulo);
  EXPECT_FALSE(state.exitRequested);
  EXPECT_EQ(state.lastKey, 0);
}

TEST_F(ProfileFile, MusicByteDecidesTheMusicAtStart) {
  struct Case {
    std::uint8_t stored;
    bool musicOn;
  } cases[] = {{0, false}, {1, true}, {7, true}};
  for (const Case& c : cases) {
    Bytes bytes(72, 0);
    // Puts highNumber at 48, inside 6 to 99, so the record has no out-of-range value besides the
    // byte under test.
    bytes[69] = 48;
    bytes[71] = c.stored;
    writeFileBytes(file_, bytes);
    ProgramState state = staleState();
    // Starting from the opposite value proves that the load sets musicOn. For the stored byte 7 it
    // starts as false and must become true.
    state.musicOn = !c.musicOn;
    loadProfile(state, file_);
    EXPECT_TRUE(state.profilePresent) << int{c.stored};
    EXPECT_EQ(state.musicOn, c.musicOn) << int{c.stored};
    EXPECT_EQ(state.profile.musicAtStart, c.musicOn) << int{c.stored};
  }
}

TEST_F(ProfileFile, LoadedAndSavedUnchangedComesBackByteForByte) {
  Bytes image(72);
  // 53 is odd, so the 72 values all differ modulo 256, and a byte that moved or was lost cannot
  // match by chance. Byte 1 is 64, and byte 5 is 276 - 256 = 20.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 53 + 11);
  image[0] = 4;  // leftovers after each text's characters
  image[27] = 10;
  image[48] = 0;
  image[69] = 60;  // highNumber in range
  image[70] = 0;
  // Must be 0 or 1 here: another non-zero value would be written back as 1 and break the
  // byte-for-byte comparison.
  image[71] = 1;
  writeFileBytes(file_, image);

  ProgramState state;
  loadProfile(state, file_);
  ASSERT_TRUE(state.profilePresent);
  ASSERT_TRUE(saveProfile(state, file_));
  EXPECT_EQ(fileBytes(file_), image);
}

TEST_F(ProfileFile, SavedRecordLoadsBackTheSame) {
  ProgramState saved;
  saved.profile = sampleRecord();
  ASSERT_TRUE(saveProfile(saved, file_));
  EXPECT_EQ(fileBytes(file_), asBytes(encodeProfile(saved.profile)));

  ProgramState loaded;
  loadProfile(loaded, file_);
  EXPECT_TRUE(loaded.profilePresent);
  EXPECT_EQ(loaded.profile, saved.profile);
  // Follows from musicAtStart being true in the sample record.
  EXPECT_TRUE(loaded.musicOn);
}

TEST_F(ProfileFile, OnlyTheFirst72BytesOfALongerFileCount) {
  Bytes bytes = asBytes(encodeProfile(sampleRecord()));
  // Makes a file of 112 bytes. The extra 40 must neither cause a refusal nor leak into the record.
  bytes.insert(bytes.end(), 40, 0xEE);
  writeFileBytes(file_, bytes);
  ProgramState state;
  loadProfile(state, file_);
  EXPECT_TRUE(state.profilePresent);
  EXPECT_EQ(state.profile, sampleRecord());
}

TEST_F(ProfileFile, HighNumberFromAForeignFileIsBroughtInto6To99) {
  // 0x0100 and 65535 catch wrong readings of the two bytes. Taking just the low byte of 0x0100
  // would give 0 and so 6, and reading 65535 as signed would give -1 and also 6, whereas both must
  // end at 99.
  struct Case {
    std::uint16_t stored;
    std::uint16_t loaded;
  } cases[] = {{0, 6}, {5, 6}, {6, 6}, {48, 48}, {99, 99}, {100, 99}, {0x0100, 99}, {65535, 99}};
  for (const Case& c : cases) {
    Bytes bytes(72, 0);
    // Low byte first: 0x0100 is stored as 0x00 at 69 and 0x01 at 70.
    bytes[69] = static_cast<std::uint8_t>(c.stored & 0xFF);
    bytes[70] = static_cast<std::uint8_t>(c.stored >> 8);
    writeFileBytes(file_, bytes);
    ProgramState state;
    loadProfile(state, file_);
    EXPECT_TRUE(state.profilePresent) << c.stored;
    EXPECT_EQ(state.profile.highNumber, c.loaded) << c.stored;
  }
}

TEST_F(ProfileFile, SavingTwiceLeavesTheLaterRecordIn72Bytes) {
  // The old file is longer than a record, so writing over it without shortening it would leave 28
  // stray bytes at the end.
  Bytes longer(100, 0x33);
  writeFileBytes(file_, longer);
  ProgramState state;
  state.profile = sampleRecord();
  ASSERT_TRUE(saveProfile(state, file_));
  state.profile.name = "Second";
  state.profile.highNumber = 6;
  ASSERT_TRUE(saveProfile(state, file_));
  EXPECT_EQ(fileBytes(file_), asBytes(encodeProfile(state.profile)));
  EXPECT_EQ(folderNames(), std::vector<std::string>{"QUINDLE.PRF"});
}

TEST_F(ProfileFile, NewFileGetsOrdinaryPermissionsAndAnOldFileKeepsItsOwn) {
  // umask can be read only by setting it, so the second call puts the process's own value back at
  // once.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  ProgramState state;
  ASSERT_TRUE(saveProfile(state, file_));
  // With a mask of 022 this is 0644, with 077 it is 0600.
  EXPECT_EQ(static_cast<mode_t>(fs::status(file_).permissions()), 0644 & ~mask);

  // Under a usual mask of 022 a new file would get 0644, so 0600 surviving the next save shows
  // that the old permissions were carried over.
  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(saveProfile(state, file_));
  EXPECT_EQ(fs::status(file_).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ProfileFile, DefaultNameIsQuindlePrfInTheCurrentFolder) {
  // The current folder belongs to the whole process. The results are therefore collected first and
  // asserted after it is restored, since a failing ASSERT returns at once and would leave later
  // tests running in the temporary folder.
  const fs::path before = fs::current_path();
  fs::current_path(folder_);
  ProgramState state;
  state.profile = sampleRecord();
  const bool saved = saveProfile(state);
  ProgramState loaded;
  loadProfile(loaded);
  fs::current_path(before);
  ASSERT_TRUE(saved);
  EXPECT_EQ(fileBytes(file_), asBytes(encodeProfile(sampleRecord())));
  EXPECT_TRUE(loaded.profilePresent);
  EXPECT_EQ(folderNames(), std::vector<std::string>{"QUINDLE.PRF"});
}

// Every failed save leaves the old file as it was and no temporary file behind.
TEST_F(ProfileFile, FailedSaveLeavesTheOldFileAlone) {
  const Bytes old = asBytes(encodeProfile(sampleRecord()));
  const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  struct Case {
    const char* label;
    std::function<void(const fs::path& folder, const fs::path& file)> prepare;
  } cases[] = {
      {"read-only file", [&](const fs::path&, const fs::path& f) { fs::permissions(f, readOnly); }},
      {"read-only file in a read-only folder",
       [&](const fs::path& d, const fs::path& f) {
         fs::permissions(f, readOnly);
         // The execute bits stay on so that the file inside can still be reached and its bytes
         // compared after the failed save.
         fs::permissions(d, readOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
       }},
  };
  for (const Case& c : cases) {
    // The previous case may have taken write permission from the folder, and without it remove_all
    // could not delete the file.
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(file_);
    writeFileBytes(file_, old);
    c.prepare(folder_, file_);
    ProgramState state;
    // Differs from the stored name, so a save that went through by mistake would change the bytes.
    state.profile.name = "New";
    EXPECT_FALSE(saveProfile(state, file_)) << c.label;
    EXPECT_EQ(fileBytes(file_), old) << c.label;
    EXPECT_EQ(folderNames(), std::vector<std::string>{"QUINDLE.PRF"}) << c.label;
  }
}

TEST_F(ProfileFile, SaveIntoAMissingFolderFails) {
  ProgramState state;
  EXPECT_FALSE(saveProfile(state, folder_ / "absent" / "QUINDLE.PRF"));
  EXPECT_FALSE(fs::exists(folder_ / "absent"));
}

TEST_F(ProfileFile, SaveThatCannotReplaceRemovesItsTemporaryFile) {
  fs::create_directory(file_);  // rename cannot put a file over a folder
  // Content inside the folder shows that a failed save does not empty or replace it.
  writeFileBytes(file_ / "inside", {1, 2, 3});
  ProgramState state;
  EXPECT_FALSE(saveProfile(state, file_));
  EXPECT_TRUE(fs::is_directory(file_));
  EXPECT_EQ(fileBytes(file_ / "inside"), (Bytes{1, 2, 3}));
  EXPECT_EQ(folderNames(), std::vector<std::string>{"QUINDLE.PRF"});
}

// A FIFO, a socket or a device under the profile's name is no profile: it is not opened when loading (opening a
// FIFO for reading and writing would release a reader blocked on it and take a writer's data), and saving is
// refused, as for a read-only file, instead of putting a plain file in its place.
TEST_F(ProfileFile, ANameThatIsNoPlainFileIsNeitherOpenedNorReplaced) {
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> make;
    fs::file_type type;
  } cases[] = {
      {"FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }, fs::file_type::fifo},
      {"socket",
       [](const fs::path& f) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // Strictly less, because strcpy also writes the terminating zero into sun_path.
         ASSERT_LT(f.string().size(), sizeof address.sun_path);
         std::strcpy(address.sun_path, f.c_str());
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         ASSERT_GE(fd, 0);
         // bind creates the socket's name in the folder, and that name stays after the descriptor
         // is closed.
         ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       },
       fs::file_type::socket},
      {"link to a device", [](const fs::path& f) { fs::create_symlink("/dev/null", f); }, fs::file_type::character},
  };
  for (const Case& c : cases) {
    fs::remove_all(file_);
    c.make(file_);
    // Every open of the FIFO shows as an event here; the device is shared with the whole machine, so not it.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    if (c.type == fs::file_type::fifo) {
      ASSERT_GE(::inotify_add_watch(watch, file_.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY), 0);
    }
    ProgramState state = staleState();
    loadProfile(state, file_);
    expectDefaults(state, c.label);
    state.profile.name = "New";
    EXPECT_FALSE(saveProfile(state, file_)) << c.label;
    // fs::status follows links, so the link case reports the type of the device it points to.
    EXPECT_EQ(fs::status(file_).type(), c.type) << c.label;
    EXPECT_EQ(folderNames(), std::vector<std::string>{"QUINDLE.PRF"}) << c.label;
    char events[4096];
    // The watch is non-blocking, so read returns -1 when no event is queued instead of hanging the
    // test. The cases without a watch added get the same result.
    EXPECT_LT(::read(watch, events, sizeof events), 0) << c.label << " was opened";
    ::close(watch);
  }
}

}  // namespace
}  // namespace quindle::profile
