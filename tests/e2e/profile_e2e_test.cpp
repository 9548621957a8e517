// The options and the profile through a real terminal: set the options, edit and save a profile typed in UTF-8,
// restart the program in the same folder and find the saved values again.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/screen_predicates.h"
#include "support/temp_folder.h"
#include "tests/e2e/pty_harness.h"
#include "tests/e2e/terminal_keys.h"

namespace quindle::e2e {
namespace {

using test_support::environmentalMessageShown;
using test_support::exitPromptShown;
using test_support::farewellShown;
using test_support::firstMenuShown;
using test_support::menuShown;
using test_support::optionsShown;
using test_support::profileShown;
using test_support::questionShown;
using test_support::resultsShown;
using test_support::titleShown;

namespace fs = std::filesystem;

constexpr milliseconds kWait{15000};

// The name as typed: é, ü and ñ exist in code page 437, the euro sign does not and is refused.
const std::string kTypedName = "Ren\u00e9e M\u00fc\u00f1\u20aco\u017ez";
const std::string kShownName = "Ren\u00e9e M\u00fc\u00f1oz";
const std::string kTypedColour = "Gr\u00fcn";

class ProfileRun : public ::testing::Test {
 protected:
  LaunchOptions program() const {
    LaunchOptions options;
    options.argv = {quindleBinary(), "--no-sound"};  // a developer's sound card stays quiet
    options.environment = {{"TERM", "xterm-256color"}, {"QUINDLE_ESC_TIMEOUT_MS", "25"}};
    options.workingDirectory = directory_.string();
    return options;
  }

  // The title window comes first and goes at a key.
  static ::testing::AssertionResult startToMenu(PtyHarness& h) {
    auto shown = h.waitFor(titleShown, kWait, "the title window");
    if (!shown) return shown;
    h.send(" ");
    shown = h.waitFor(firstMenuShown, kWait, "the first menu");
    h.settle();
    return shown;
  }

  static ::testing::AssertionResult exitProgram(PtyHarness& h) {
    h.send(keys::kAltX);
    if (auto prompt = h.waitFor(exitPromptShown, kWait, "the exit prompt"); !prompt) return prompt;
    h.send(keys::kEnter);
    auto next = h.waitFor(environmentalMessageShown, kWait, "the environmental message");
    if (!next) return next;
    h.send(keys::kEnter);
    next = h.waitFor(farewellShown, kWait, "the farewell lines");
    if (!next) return next;
    const auto status = h.waitExit(kWait);
    if (!status || !status->exited || status->code != 0) {
      return ::testing::AssertionFailure() << "the program did not end with code 0\n" << h.dump();
    }
    return ::testing::AssertionSuccess();
  }

  // Closes a dialog and waits until the menu runs again with nothing over it.
  static ::testing::AssertionResult backToMenu(PtyHarness& h, bool (*dialog)(const PtyHarness&)) {
    auto gone = h.waitFor([&](const PtyHarness& t) { return !dialog(t) && !questionShown(t) && menuShown(t); }, kWait,
                          "the menu again");
    h.settle();
    return gone;
  }

  static ::testing::AssertionResult typeAndSee(PtyHarness& h, const std::string& keys, int column, int row,
                                               const std::string& text) {
    h.send(keys);
    return h.waitFor([&](const PtyHarness& t) { return t.text(column, row, 20).rfind(text, 0) == 0; }, kWait,
                     "\"" + text + "\" typed");
  }

  std::vector<std::uint8_t> savedBytes() const {
    std::ifstream in(directory_ / "QUINDLE.PRF", std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  test_support::TempFolder folder_{"quindle-e2e-profile"};
  fs::path directory_ = folder_.path();
};

TEST_F(ProfileRun, SavedOptionsAndProfileComeBackAfterARestart) {
  {
    PtyHarness h(program());
    ASSERT_TRUE(startToMenu(h));

    h.send(keys::alt('o') + "b");
    ASSERT_TRUE(h.waitFor(optionsShown, kWait, "the options dialog"));
    h.settle();
    EXPECT_EQ(h.text(40, 6, 2), "48");
    EXPECT_TRUE(h.cursorVisible());
    EXPECT_EQ(h.cursorColumn(), 40);
    EXPECT_EQ(h.cursorRow(), 6);
    h.send("57r");
    h.send(keys::functionKey(10));
    ASSERT_TRUE(backToMenu(h, optionsShown));
    EXPECT_FALSE(h.cursorVisible()) << "the cursor goes with the dialog";

    h.send(keys::alt('o') + "d");
    ASSERT_TRUE(h.waitFor(profileShown, kWait, "the profile dialog"));
    h.settle();
    EXPECT_EQ(h.cursorColumn(), 30);
    EXPECT_EQ(h.cursorRow(), 5);
    // In steps the screen confirms: the keyboard buffer holds 15 keys, as a PC's did.
    ASSERT_TRUE(typeAndSee(h, kTypedName, 30, 5, kShownName));
    ASSERT_TRUE(typeAndSee(h, keys::kTab + "070476", 30, 7, "07/04/76"));
    ASSERT_TRUE(typeAndSee(h, keys::kTab + "5551234567", 30, 9, "(555)123-4567"));
    ASSERT_TRUE(typeAndSee(h, keys::kTab + keys::kDown + " ", 46, 10, "(\u2219) Female"));
    ASSERT_TRUE(typeAndSee(h, keys::kTab + kTypedColour, 30, 11, kTypedColour));
    h.send(keys::functionKey(10));
    ASSERT_TRUE(h.waitFor(questionShown, kWait, "the save question"));
    h.send(keys::kEnter);
    ASSERT_TRUE(backToMenu(h, profileShown));
    ASSERT_TRUE(exitProgram(h));
  }

  // The saved record: code page 437 texts, the day number of 4 July 1976, Female, the high number, music on.
  const std::vector<std::uint8_t> bytes = savedBytes();
  ASSERT_EQ(bytes.size(), 72u);
  const std::vector<std::uint8_t> name = {11, 'R', 'e', 'n', 0x82, 'e', ' ', 'M', 0x81, 0xA4, 'o', 'z'};
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 12), name);
  const std::uint32_t birthDate =
      bytes[21] | bytes[22] << 8 | bytes[23] << 16 | static_cast<std::uint32_t>(bytes[24]) << 24;
  EXPECT_EQ(birthDate, 2442964u);
  EXPECT_EQ(bytes[25] | bytes[26] << 8, 2);
  EXPECT_EQ(std::string(bytes.begin() + 27, bytes.begin() + 38),
            "\x0A"
            "5551234567");
  EXPECT_EQ(std::string(bytes.begin() + 48, bytes.begin() + 53), "\x04Gr\x81n");
  EXPECT_EQ(bytes[69] | bytes[70] << 8, 57);
  EXPECT_EQ(bytes[71], 1);

  PtyHarness h(program());
  ASSERT_TRUE(startToMenu(h));
  h.send(keys::alt('o') + "d");
  ASSERT_TRUE(h.waitFor(profileShown, kWait, "the profile dialog after the restart"));
  h.settle();
  EXPECT_EQ(h.text(30, 5, 11), kShownName);
  EXPECT_EQ(h.text(30, 7, 8), "07/04/76");
  EXPECT_EQ(h.text(30, 9, 13), "(555)123-4567");
  EXPECT_EQ(h.text(46, 10, 10), "(\u2219) Female");
  EXPECT_EQ(h.text(30, 11, 4), kTypedColour);
  h.send(keys::kEsc);
  ASSERT_TRUE(backToMenu(h, profileShown));

  h.send(keys::alt('o') + "b");
  ASSERT_TRUE(h.waitFor(optionsShown, kWait, "the options dialog after the restart"));
  h.settle();
  EXPECT_EQ(h.text(40, 6, 2), "57");
  EXPECT_EQ(h.text(26, 12, 18), "(\u2219) Custodian Dulo") << "every run starts with the third method";
  h.send(keys::kEsc);
  ASSERT_TRUE(backToMenu(h, optionsShown));

  // The profile from the file lets Custodian Dulo give the six highest numbers of the saved high number.
  h.send(keys::alt('q') + "g");
  ASSERT_TRUE(h.waitFor(resultsShown, kWait, "the results window"));
  h.settle();
  EXPECT_EQ(h.text(29, 12, 14), "Custodian Dulo");
  EXPECT_EQ(h.text(32, 15, 18), "57 56 55 54 53 52 ");
  h.send(keys::kEnter);
  ASSERT_TRUE(h.waitFor([](const PtyHarness& t) { return !resultsShown(t) && menuShown(t); }, kWait,
                        "the menu after the results"));
  h.settle();
  ASSERT_TRUE(exitProgram(h));
  EXPECT_EQ(savedBytes(), bytes) << "reading and cancelling leave the file alone";
}

}  // namespace
}  // namespace quindle::e2e
