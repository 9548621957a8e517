// The profile dialog on the virtual machine: its fields and their rules, the save question, the file it writes or
// leaves alone, and the file error notice.
#include "profile/profile_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "profile/profile_file.h"
#include "support/frame_text.h"
#include "support/screen_picture.h"
#include "support/temp_folder.h"
#include "support/virtual_kit.h"
#include "ui/message_box.h"

namespace quindle::profile {
namespace {

namespace fs = std::filesystem;
using platform::Frame;
using platform::virtual_machine::InputExhausted;
using test_support::fileBytes;
using test_support::frameShows;
using test_support::frameText;
using Bytes = std::vector<std::uint8_t>;

// The frame runs from 16,3 to 64,20: interior column c, row r is screen column 16 + c, row 3 + r.
constexpr int kFieldColumn = 30;
constexpr int kNameRow = 5;
constexpr int kDateRow = 7;
constexpr int kPhoneRow = 9;
constexpr int kColourRow = 11;
// Column 16 + 31, the cell between the brackets of a choice, where the mark itself stands.
constexpr int kMarkColumn = 47;  // the choices stand on rows 9, 10 and 11

// Julian Day Numbers: the virtual machine's today is 22 December 2026.
constexpr std::int32_t kToday = 2461397;
// Exactly 36525 days, or a hundred years, before kToday. Both read 12/22/26 in the field, so this
// date shows which century a typed 26 gets.
constexpr std::int32_t k22December1926 = 2424872;
constexpr std::int32_t k14March1915 = 2420571;
constexpr std::int32_t k29February2000 = 2451604;
constexpr std::int32_t kFirstOf1980 = 2444240;

// The loop goes through unsigned char so that a code page 437 letter such as 0x82 becomes key 130.
// A plain char may be signed and would widen to some other key code.
std::vector<ui::KeyCode> typed(const std::string& text) {
  std::vector<ui::KeyCode> keys;
  for (unsigned char c : text) keys.push_back(c);
  return keys;
}

// One machine, program state and profile path for a single pass through the dialog. A test scripts
// all keys and clicks first, then calls run once and looks at the state, the file and the frames
// shown. The path members are built from one another, so tempFolder, folder and file must stay
// declared in that order.
struct ProfileRig : test_support::VirtualKit {
  // Declaring press here hides the base class's own, so the using line below brings that back; a
  // test can then give one key or a whole list.
  void press(const std::vector<ui::KeyCode>& keys) {
    for (ui::KeyCode k : keys) VirtualKit::press(k);
  }
  using VirtualKit::press;
  // Runs the dialog to its end; false when it was still waiting when the script ran out.
  bool run(const ui::FormKeyHook& hook = {}) {
    // The machine throws when input is asked for and the script is used up. Tests use this on
    // purpose: a short script stops the dialog, or a box above it, in the middle, and the last
    // frame shows what was waiting.
    try {
      editProfile(state, kit, file, hook);
      return true;
    } catch (const InputExhausted&) {
      return false;
    }
  }
  // Call it only after a run that has shown something, since back() on an empty list is undefined.
  const Frame& lastShown() { return vm.display.shown().back().frame; }
  // Searches the whole history of frames, so it also finds a box that was closed again before the
  // run ended.
  bool everShown(const std::string& text) {
    const auto& all = vm.display.shown();
    return std::any_of(all.begin(), all.end(), [&](const auto& s) { return frameShows(s.frame, text); });
  }
  // Leaves the state and the file holding the same record. A failed ASSERT returns from this
  // helper only; the calling test is marked failed but goes on.
  void storeProfile(const ProfileRecord& record) {
    state.profile = record;
    state.profilePresent = true;
    ASSERT_TRUE(saveProfile(state, file));
  }

  ProgramState state;
  test_support::TempFolder tempFolder{"quindle-profile-dialog"};
  fs::path folder = tempFolder.path();
  fs::path file = folder / "QUINDLE.PRF";
};

constexpr ui::KeyCode kNaah = ui::kTab;  // in the save question: Tab to " Naah ", then Enter

TEST(ProfileDialog, AfterAStartWithoutAProfile) {
  ProfileRig rig;
  // With no keys scripted the run stops at the dialog's first wait, so the last frame is the
  // dialog as it opens.
  EXPECT_FALSE(rig.run());
  const Frame& f = rig.lastShown();
  // The fields empty but the birth date, today's; Male chosen.
  // clang-format off
  EXPECT_TRUE(test_support::showsPicture(f, 16, 3, {
      .text = {"┌─[■]──────────── User Profile ─────────────────┐",
               "│                                               │",
               "│       Name:                                   │",
               "│                                               │",
               "│  Birthdate: 12/22/26       Sex                │",
               "│                            ┌────────────┐     │",
               "│      Phone: (   )   -      │(∙) Male    │     │",
               "│                            │( ) Female  │     │",
               "│ Fav. Color:                │( ) Often   │     │",
               "│                            └────────────┘     │",
               "│                                               │",
               "│                                               │",
               "│                                               │",
               "│                                               │",
               "│                                               │",
               "│               OK        Cancel                │",
               "│                                               │",
               "└───────────────────────────────────────────────┘"},
      .colours = {"ffiiiffffffffffffiiiiiiiiiiiiiiffffffffffffffffff",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwweeeeeeeeeeeeeeeeeeeewwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwweeeeeeeewwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwweeeeeeeeeeeeewwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwweeeeeeeeeewwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwbbbbbbbbwwwwbbbbbbbbwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fffffffffffffffffffffffffffffffffffffffffffffffff"},
      .key = {{'f', 0x19}, {'i', 0x1A}, {'w', 0x1F}, {'e', 0x70}, {'b', 0x20}}}));
  // clang-format on
  EXPECT_TRUE(f.cursor.visible);
  EXPECT_EQ(f.cursor.column, kFieldColumn);
  EXPECT_EQ(f.cursor.row, kNameRow);
}

TEST(ProfileDialog, TheStoredSexIsSelectedAndKept) {
  struct Case {
    std::uint16_t stored;
    int markRow;
    std::uint16_t accepted;
  };
  // The choices are numbered 1 to 3 from the top, so a valid value n is marked on row 8 + n: 2 on
  // row 10, 3 on row 11. Values outside that range, here 0 and 7, show as the first choice and
  // come back as 1.
  for (const Case& c : {Case{2, 10, 2}, Case{3, 11, 3}, Case{0, 9, 1}, Case{7, 9, 1}}) {
    SCOPED_TRACE(c.stored);
    ProfileRig rig;
    rig.state.profile.sex = c.stored;
    // F10 accepts the dialog and Naah declines the save, so the result is read from the state
    // without a file being written.
    rig.press({ui::kF10, kNaah, ui::kEnter});
    ASSERT_TRUE(rig.run());
    const auto& shown = rig.vm.display.shown();
    // The last frame will not do, as the dialog has ended by then. The first one with the title
    // shows the mark as set from the stored value, before F10 is taken.
    const auto dialog =
        std::find_if(shown.begin(), shown.end(), [](const auto& s) { return frameShows(s.frame, " User Profile "); });
    ASSERT_NE(dialog, shown.end());
    // 0xF9 is the small bullet of code page 437, drawn as the mark in the opening picture.
    EXPECT_EQ(dialog->frame.at(kMarkColumn, c.markRow).character, 0xF9);
    EXPECT_EQ(rig.state.profile.sex, c.accepted);
  }
  // Within the group, Down moves the highlight and Space selects.
  ProfileRig rig;
  // Tab goes from name to date to telephone to the sex group. Two Downs lead from Male past Female
  // to Often, which is value 3.
  rig.press({ui::kTab, ui::kTab, ui::kTab, ui::kDown, ui::kDown, ui::kSpace, ui::kF10, kNaah, ui::kEnter});
  ASSERT_TRUE(rig.run());
  EXPECT_EQ(rig.state.profile.sex, 3);
}

TEST(ProfileDialog, TheBirthDate) {
  struct Case {
    const char* what;
    // 0 stands for a date not set, which the field shows as today's.
    std::int32_t stored;
    // Six digits fill the field's eight cells, because the cursor steps over the slashes.
    std::vector<ui::KeyCode> keys;  // typed in the date field, over its first digit
    std::int32_t accepted;          // 0: refused
  };
  const std::vector<Case> cases = {
      {"an emptied field is 1 January 1980",
       kToday,
       {ui::kDel, ui::kDel, ui::kDel, ui::kDel, ui::kDel, ui::kDel},
       kFirstOf1980},
      {"02/29/00 is 2000", 0, typed("022900"), k29February2000},
      {"02/29/99 does not exist", 0, typed("022999"), 0},
      {"13/01/80 does not exist", 0, typed("130180"), 0},
      // Untouched dates come back as they were, whatever the two-digit window would make of them.
      {"an untouched 1915 date stays 1915", k14March1915, {}, k14March1915},
      {"an unset date accepted untouched is today", 0, {}, kToday},
      {"12/22/26 typed is 1926", k14March1915, typed("122226"), k22December1926},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProfileRig rig;
    rig.state.profile.birthDate = c.stored;
    // The focus starts in the name field; one Tab brings it to the date.
    rig.press(ui::kTab);
    rig.press(c.keys);
    rig.press(ui::kF10);
    if (c.accepted == 0) {
      // After the message the dialog is still open with its bad date, so Esc is needed for the run
      // to end at all.
      rig.press({ui::kEnter, ui::kEsc});  // closes the message, then cancels
    } else {
      rig.press({kNaah, ui::kEnter});
    }
    ASSERT_TRUE(rig.run());
    EXPECT_EQ(rig.everShown(" Invalid Input! "), c.accepted == 0);
    // Cancelling after a refusal must leave the stored date alone, even though the field held
    // other digits.
    EXPECT_EQ(rig.state.profile.birthDate, c.accepted == 0 ? c.stored : c.accepted);
    // A fresh state has no profile present, so the flag can only have been set by accepting the
    // dialog.
    EXPECT_EQ(rig.state.profilePresent, c.accepted != 0);
  }
  // The message, and the focus kept in the field after it.
  ProfileRig rig;
  rig.press(ui::kTab);
  // Typed over 12/22/26 this makes 13/01/26, and there is no month 13. The Tab that follows shows
  // that leaving the field checks it, not only F10.
  rig.press(typed("1301"));
  rig.press(ui::kTab);
  EXPECT_FALSE(rig.run());
  // 0xC9 is the double-line corner; the dialog's own frame is drawn with single lines.
  EXPECT_EQ(rig.lastShown().at(21, 7).character, 0xC9) << "frame style 2";
  EXPECT_TRUE(frameShows(rig.lastShown(), "  The date you entered is invalid. "));
  EXPECT_TRUE(frameShows(rig.lastShown(), "  Enter a date in the format:"));
  EXPECT_TRUE(frameShows(rig.lastShown(), "       MM/DD/YY"));
  ProfileRig after;
  after.press(ui::kTab);
  after.press(typed("1301"));
  // Tab raises the message, Enter closes it, and the 0 shows where typing goes on.
  after.press({ui::kTab, ui::kEnter, '0'});
  EXPECT_FALSE(after.run());
  // The 0 replaced the 2 of 26, the digit the cursor had reached before the message. Had the
  // cursor gone back to the start, the field would read 03/01/26.
  EXPECT_EQ(frameText(after.lastShown(), kFieldColumn, kDateRow, 8), "13/01/06");
  EXPECT_EQ(after.lastShown().cursor.row, kDateRow);
}

TEST(ProfileDialog, NamePhoneAndColourAsTyped) {
  struct Case {
    const char* what;
    std::vector<ui::KeyCode> keys;
    std::string name;
    std::string phone;
    std::string colour;
  };
  const std::vector<Case> cases = {
      {"a letter first replaces the old name", typed("Zed"), "Zed", "6135550123", "Puce"},
      {"End first, then typing appends", {ui::kEnd, '!', '!'}, "Dulo!!", "6135550123", "Puce"},
      {"every telephone position typed",
       [] {
         // Two Tabs lead from the name to the telephone. The ten digits fill its open positions;
         // the brackets and the dash are not part of the stored number.
         auto k = std::vector<ui::KeyCode>{ui::kTab, ui::kTab};
         auto digits = typed("5551234567");
         k.insert(k.end(), digits.begin(), digits.end());
         return k;
       }(),
       "Dulo", "5551234567", "Puce"},
      {"the colour field takes ten characters",
       [] {
         // Shift-Tab wraps backwards from the name to Cancel, then OK, then the colour field.
         auto k = std::vector<ui::KeyCode>{ui::kShiftTab, ui::kShiftTab, ui::kShiftTab};
         // Eleven letters for ten cells: Ultramarin fills the field, and the last e then
         // overwrites the n in the tenth cell, giving Ultramarie.
         auto text = typed("Ultramarine");
         k.insert(k.end(), text.begin(), text.end());
         return k;
       }(),
       "Dulo", "6135550123", "Ultramarie"},
      {"code page 437 letters", typed("Jos\x82 N\xA4\x81"), "Jos\x82 N\xA4\x81", "6135550123", "Puce"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProfileRig rig;
    rig.state.profile.name = "Dulo";
    rig.state.profile.phone = "6135550123";
    rig.state.profile.favouriteColour = "Puce";
    rig.press(c.keys);
    rig.press({ui::kF10, kNaah, ui::kEnter});
    ASSERT_TRUE(rig.run());
    // All three fields are compared in each case, so typing in one is also shown to leave the
    // other two as stored.
    EXPECT_EQ(rig.state.profile.name, c.name);
    EXPECT_EQ(rig.state.profile.phone, c.phone);
    EXPECT_EQ(rig.state.profile.favouriteColour, c.colour);
  }
}

TEST(ProfileDialog, SaveWritesTheRecordOtherAnswersLeaveTheFile) {
  ProfileRecord old = defaultProfile();
  old.name = "Old";
  struct Case {
    const char* what;
    std::vector<ui::KeyCode> keys;
    // Accepted and saved are separate results. F10 or OK puts the fields into the state whatever
    // is answered next; only Save at the question writes the file.
    bool accepted;
    bool saved;
  };
  const std::vector<Case> cases = {
      {"Save", {'N', 'e', 'w', ui::kF10, ui::kEnter}, true, true},
      {"OK, then Save", {'N', 'e', 'w', ui::kShiftTab, ui::kShiftTab, ui::kEnter, ui::kEnter}, true, true},
      {"Naah", {'N', 'e', 'w', ui::kF10, kNaah, ui::kEnter}, true, false},
      {"Esc at the question", {'N', 'e', 'w', ui::kF10, ui::kEsc}, true, false},
      {"F10 at the question", {'N', 'e', 'w', ui::kF10, ui::kF10}, true, false},
      {"Esc in the dialog", {'N', 'e', 'w', ui::kEsc}, false, false},
      {"Cancel in the dialog", {'N', 'e', 'w', ui::kShiftTab, ui::kEnter}, false, false},
  };
  for (const bool fileBefore : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (fileBefore ? ", over an old file" : ", no file before"));
      ProfileRig rig;
      if (fileBefore) rig.storeProfile(old);
      // storeProfile has set this flag. It is cleared so that the check after the run sees only
      // what the dialog did.
      rig.state.profilePresent = false;
      // Accepting is expected to carry musicOn into the record's musicAtStart. Both starting
      // records have that field false, so it tells an accepted dialog from a cancelled one.
      rig.state.musicOn = true;
      const ProgramState before = rig.state;
      const Bytes bytesBefore = fileBytes(rig.file);
      rig.press(c.keys);
      ASSERT_TRUE(rig.run());
      EXPECT_EQ(rig.everShown(" Burning Question "), c.accepted);
      EXPECT_EQ(rig.state.profilePresent, c.accepted);
      EXPECT_EQ(rig.state.profile.name, c.accepted ? "New" : before.profile.name);
      EXPECT_EQ(rig.state.profile.musicAtStart, c.accepted);
      if (c.saved) {
        const ProfileBytes expected = encodeProfile(rig.state.profile);
        EXPECT_EQ(fileBytes(rig.file), Bytes(expected.begin(), expected.end()));
        // The size is 72 bytes whether the file is new or replaces an old one.
        EXPECT_EQ(fs::file_size(rig.file), 72u);
      } else {
        EXPECT_EQ(fileBytes(rig.file), bytesBefore);
        // Existence is asked separately, so that an empty file left where none stood would be
        // noticed too.
        EXPECT_EQ(fs::exists(rig.file), fileBefore);
      }
      // Every way out, saved, declined or cancelled, must leave the cursor hidden.
      EXPECT_FALSE(rig.frame().cursor.visible);
    }
  }
}

TEST(ProfileDialog, TheSaveQuestion) {
  ProfileRig rig;
  // No field has been touched, yet F10 still brings up the question.
  rig.press(ui::kF10);
  EXPECT_FALSE(rig.run());
  const Frame& f = rig.lastShown();
  EXPECT_EQ(f.at(14, 8).character, 0xDA);
  EXPECT_EQ(f.at(14, 8).attribute, 0x1F);
  EXPECT_EQ(f.at(65, 15).character, 0xD9);
  // The box spans columns 14 to 65, 52 cells. The title takes 18, and (52 - 18) / 2 puts it at
  // offset 17.
  EXPECT_EQ(frameText(f, 14, 8, 52).find(" Burning Question "), 17u);
  // These are offsets 2 to 4 of the top border, where the dialog has its close icon; here the
  // plain line runs through.
  EXPECT_EQ(frameText(f, 16, 8, 3), "\xC4\xC4\xC4") << "no close icon";
  EXPECT_EQ(frameText(f, 15, 10, 50), "    Your User Profile information has changed.    ");
  EXPECT_EQ(frameText(f, 15, 11, 50), " Would you like to save this information to disk? ");
  EXPECT_EQ(frameText(f, 27, 13, 6), " Save ");
  EXPECT_EQ(frameText(f, 46, 13, 6), " Naah ");
  // The two buttons share background 2, and only the text differs: bright white F with the focus,
  // black 0 without.
  EXPECT_EQ(f.at(27, 13).attribute, 0x2F) << "the focus starts on Save";
  EXPECT_EQ(f.at(46, 13).attribute, 0x20);
  EXPECT_FALSE(f.cursor.visible) << "no field cursor over the question";

  // Clicks choose the buttons too.
  ProfileRig clicked;
  clicked.press(ui::kF10);
  // Column 46 is the first cell of Naah and column 32 below is the last cell of Save, so the
  // clicks also test the edges of the buttons.
  clicked.click(46, 13);
  ASSERT_TRUE(clicked.run());
  EXPECT_FALSE(fs::exists(clicked.file));
  ProfileRig saved;
  saved.press(ui::kF10);
  saved.click(32, 13);
  ASSERT_TRUE(saved.run());
  EXPECT_TRUE(fs::exists(saved.file));
}

TEST(ProfileDialog, TheCloseIconCancels) {
  ProfileRig rig;
  // Something is typed first so that cancelling has a change to throw away.
  rig.press({'N', 'e', 'w'});
  // The icon covers offsets 2 to 4 of the frame's top row; 16 + 3 is its middle cell.
  rig.click(19, 3);
  ASSERT_TRUE(rig.run());
  EXPECT_EQ(rig.state.profile, defaultProfile());
  EXPECT_FALSE(rig.state.profilePresent);
  EXPECT_FALSE(rig.everShown(" Burning Question "));
}

TEST(ProfileDialog, AFailedSaveIsReportedAndTheProfileStillCounts) {
  ProfileRig rig;
  // Without write permission on the folder no new file can be made in it, so the save fails.
  fs::permissions(rig.folder, fs::perms::owner_read | fs::perms::owner_exec);
  rig.press({'N', 'e', 'w', ui::kF10, ui::kEnter});
  // The run is left waiting at the error notice, with its OK not yet pressed.
  EXPECT_FALSE(rig.run());
  const Frame& f = rig.lastShown();
  EXPECT_EQ(f.at(19, 8).character, 0xDA);
  EXPECT_EQ(f.at(60, 16).character, 0xD9);
  // The box is 42 cells wide and the title 12, so (42 - 12) / 2 gives offset 15.
  EXPECT_EQ(frameText(f, 19, 8, 42).find(" File Error "), 15u);
  EXPECT_EQ(frameText(f, 20, 10, 40), "  There is a problem writing the file   ");
  EXPECT_EQ(frameText(f, 20, 11, 40), "  QUINDLE.PRF.  Changes have NOT been   ");
  EXPECT_EQ(frameText(f, 20, 12, 40), "      saved to disk.  Too bad, eh?      ");
  EXPECT_EQ(frameText(f, 36, 14, 6), "  OK  ");
  EXPECT_TRUE(frameShows(f, " User Profile ")) << "over the still open dialog";

  ProfileRig closed;
  fs::permissions(closed.folder, fs::perms::owner_read | fs::perms::owner_exec);
  // The first Enter chooses Save and the second closes the notice. The dialog then ends as
  // accepted and does not go back to editing.
  closed.press({'N', 'e', 'w', ui::kF10, ui::kEnter, ui::kEnter});
  ASSERT_TRUE(closed.run());
  EXPECT_TRUE(closed.state.profilePresent) << "Custodian Dulo works for the rest of the run";
  EXPECT_EQ(closed.state.profile.name, "New");
  EXPECT_FALSE(fs::exists(closed.file));
}

TEST(ProfileDialog, CodePage437TextComesBackAfterARestart) {
  ProfileRig rig;
  // The literal is split because a hex escape takes in every hex digit after it: written in one
  // piece, \x82 would swallow the e.
  rig.press(
      typed("Ren\x82"
            "e M\x81\xA4oz"));
  rig.press({ui::kF10, ui::kEnter});
  ASSERT_TRUE(rig.run());
  const Bytes bytes = fileBytes(rig.file);
  ASSERT_EQ(bytes.size(), 72u);
  // The record opens with the name's length, here 11, followed by its characters as unchanged code
  // page 437 bytes.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12),
            (Bytes{11, 'R', 'e', 'n', 0x82, 'e', ' ', 'M', 0x81, 0xA4, 'o', 'z'}));

  // A second machine and an empty state stand for the restart, so the name can reach the screen
  // only through the file.
  test_support::VirtualKit restarted;
  ProgramState state;
  loadProfile(state, rig.file);
  ASSERT_TRUE(state.profilePresent);
  // No keys are scripted on this machine, so the dialog throws at its first wait, with the loaded
  // name already shown.
  EXPECT_THROW(editProfile(state, restarted.kit, rig.file, {}), InputExhausted);
  EXPECT_EQ(frameText(restarted.vm.display.shown().back().frame, kFieldColumn, kNameRow, 11),
            "Ren\x82"
            "e M\x81\xA4oz");
}

// A clock-like hook: Alt-T opens a box over the dialog and spends the key.
TEST(ProfileDialog, TheHookSeesTheDialogsKeysButNotTheQuestions) {
  ProfileRig rig;
  int altT = 0;
  // The hook gets the key by reference and may change it before the dialog acts on it. Returning
  // kNone asks for no action of its own.
  const ui::FormKeyHook hook = [&](ui::KeyCode& key, std::uint8_t&, std::uint8_t&, std::uint16_t&) {
    if (key != ui::kAltT) return ui::form_action::kNone;
    ++altT;
    // The box runs on the same kit and so takes its keys from the same script: the Enter after
    // Alt-T closes the box and never reaches the date field.
    ui::MessageBox box(rig.kit);
    box.initMessageBox(ui::kFrameSingle, " VexlinTime ");
    box.addLine("");
    box.addLine(" 10:00:00 a.m. ");
    box.addLine("");
    box.showMessage();
    box.disposeBox();
    // Clearing the key spends it; otherwise the dialog would still be handed Alt-T once the box is
    // gone.
    key = ui::kNoKey;
    return ui::form_action::kNone;
  };
  // In the date field 0 and 1 make the month, the box comes and goes, and the next 0 and 2 make
  // the day, so 12/22/26 ends as 01/02/26.
  rig.press({ui::kTab, '0', '1', ui::kAltT, ui::kEnter, '0', '2'});
  EXPECT_FALSE(rig.run(hook));
  EXPECT_EQ(altT, 1);
  EXPECT_TRUE(rig.everShown(" VexlinTime "));
  EXPECT_EQ(frameText(rig.lastShown(), kFieldColumn, kDateRow, 8), "01/02/26") << "value and focus as before";
  // Four digits and two slashes have been passed, which puts the cursor on the first digit of the
  // year.
  EXPECT_EQ(rig.lastShown().cursor.column, kFieldColumn + 6);

  ProfileRig question;
  altT = 0;
  // Alt-T arrives while the question is open. It does not answer it either: Tab and Enter still
  // choose Naah and end the run.
  question.press({ui::kF10, ui::kAltT, kNaah, ui::kEnter});
  ASSERT_TRUE(question.run([&](ui::KeyCode& key, std::uint8_t&, std::uint8_t&, std::uint16_t&) {
    altT += key == ui::kAltT;
    return ui::form_action::kNone;
  }));
  EXPECT_EQ(altT, 0) << "the save question is no form";
}

}  // namespace
}  // namespace quindle::profile
