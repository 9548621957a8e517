/*
 * Runs the whole program on a virtual machine, from the drive wait through the title and the menu
 * to the farewell, and reads what the screen, speaker and console hold afterwards. A profile has
 * to be in place before run() is called, as it settles the music and with it how the title waits.
 * Time is simulated in milliseconds, so a key can be placed, and its effect checked, at an exact
 * moment.
 */
#include "app/program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "profile/profile_record.h"
#include "support/program_run.h"
#include "support/screen_predicates.h"

namespace quindle::app {
namespace {

using test_support::ProgramRun;

void writeProfile(const std::filesystem::path& path, bool musicAtStart, bool readOnly) {
  profile::ProfileRecord record = profile::defaultProfile();
  record.name = "Ada";
  record.musicAtStart = musicAtStart;
  const profile::ProfileBytes bytes = profile::encodeProfile(record);
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before chmod takes away the right to write.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (readOnly) ::chmod(path.c_str(), 0444);
}

// The read-only profile stores music off, yet ON is expected: that shows the file was passed over
// for the default.
TEST(Program, TheProfileDecidesTheMusicOnTheStatusLine) {
  struct Case {
    const char* what;
    bool file;
    bool musicAtStart;
    bool readOnly;
    const char* status;
  } cases[] = {
      {"no profile", false, false, false, "Music: ON "},
      {"music stored off", true, false, false, "Music: OFF"},
      {"music stored on", true, true, false, "Music: ON "},
      {"a read-only profile counts as none", true, false, true, "Music: ON "},
  };
  for (const Case& c : cases) {
    ProgramRun r;
    r.pressDuringTitle();
    if (c.file) writeProfile(r.profilePath, c.musicAtStart, c.readOnly);
    EXPECT_EQ(r.run(), -1);
    EXPECT_EQ(r.text(70, 25, 10), c.status) << c.what;
    for (int column = 70; column <= 79; ++column) EXPECT_EQ(r.attribute(column, 25), 0x70) << c.what;
  }
}

TEST(Program, TheTitlePlaysItsTuneOrWaitsSilentlyAsTheProfileSaysThenTheMenuFollows) {
  for (const bool musicOff : {false, true}) {
    SCOPED_TRACE(musicOff ? "music stored off" : "no profile");
    ProgramRun r;
    if (musicOff) writeProfile(r.profilePath, false, false);
    r.pressDuringTitle();
    EXPECT_EQ(r.run(), -1);
    const auto& shown = r.vm.display.shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(test_support::titleShown(test_support::FrameText{shown.front().frame}))
        << "the first screen shown holds the title window";
    // Silence and music stored off go together: the run without a profile must touch the speaker
    // at least once.
    EXPECT_EQ(r.vm.speaker.changes().empty(), musicOff);
    EXPECT_EQ(r.text(2, 3, 10), " About... ") << "the menu follows";
    EXPECT_EQ(r.vm.display.dac(), platform::vgaDefaultDac());
  }
}

TEST(Program, TheDriveWaitComesBeforeTheDesktopAndKeysTypedMeanwhileDoNotEndTheTitle) {
  ProgramRun r;
  r.vm.bios.setMotors(0x01, 2000);
  r.vm.input.script(ui::keyEventOf('a'), 500);
  r.vm.input.script(ui::keyEventOf(' '), 2505);
  EXPECT_EQ(r.run(), -1);
  EXPECT_EQ(r.vm.console.lines(), std::vector<std::string>{"Loading..."});
  ASSERT_FALSE(r.vm.speaker.changes().empty());
  EXPECT_EQ(r.vm.speaker.changes().front().atMs, 2000U) << "the tune starts as the motor stops";
  const auto& writes = r.vm.display.dacWrites();
  ASSERT_FALSE(writes.empty());
  // The key typed during "Loading..." was thrown away; the one during the tune ends it after its 12 ms note.
  EXPECT_GE(writes.front().atMs, 2505U);
  // The first write to the colour registers starts the fade-out. The key at 2,505 ms takes effect
  // when the sounding note ends, at most 12 ms on, so by 2,517 ms.
  EXPECT_LE(writes.front().atMs, 2505U + 12);
  EXPECT_EQ(r.text(2, 3, 10), " About... ");
}

TEST(Program, CtrlBreakAndStrayKeysInTheMenuDoNotEndTheRun) {
  ProgramRun r;
  r.pressDuringTitle();
  r.press({3, 'z', ui::kF10, ui::kEsc});
  EXPECT_EQ(r.run(), -1) << "the program ended without the exit prompt";
  EXPECT_TRUE(r.vm.console.lines().empty());
}

TEST(Program, ExitEndsWithTheFarewellAndCodeZero) {
  ProgramRun r;
  r.pressDuringTitle();
  // The first Enter presses Exit in the prompt, the second acknowledges the closing message.
  r.press({ui::kAltX, ui::kEnter, ui::kEnter});
  EXPECT_EQ(r.run(), 0);
  // The closing message stood on the stripes before the farewell.
  EXPECT_EQ(r.text(31, 3, 18), " Save the Vexlins ");
  EXPECT_EQ(r.text(1, 1, 4), " \xB1 \xB1");
  EXPECT_EQ(r.attribute(2, 1), 0x02);
  EXPECT_EQ(r.vm.console.lines().size(), 3U);
  EXPECT_EQ(r.vm.console.rowText(1), "Hey, thanks for using Greyhollow's Lottery Number Generator, v1.2.");
  // Three lines printed from row 1 leave the cursor at the start of row 4.
  EXPECT_EQ(r.vm.console.cursorRow(), 4);
  EXPECT_EQ(r.vm.console.cursorColumn(), 1);
  EXPECT_FALSE(std::filesystem::exists(r.profilePath)) << "nothing asked for the profile to be saved";
}

}  // namespace
}  // namespace quindle::app

namespace quindle::app {
namespace {

// A script that waits for the program to block, while the title tune only polls, fails instead of hanging.
TEST(Program, AScriptThatNeverReachesTheProgramFailsTheRun) {
  test_support::ProgramRun r;
  // Without a profile the music is on, so the title polls instead of blocking and this Enter is
  // not handed over. pressDuringTitle is what carries a run past this point.
  r.press(ui::kEnter);
  EXPECT_THROW(r.run(), platform::virtual_machine::RunawayProgram);
}

}  // namespace
}  // namespace quindle::app
