// Input into the built program in a pseudo-terminal: a flood of keys in one write is acted on whole and drawn in a
// few frames; while the terminal is too small to show the screen, keys wait and clicks are dropped.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "support/screen_predicates.h"
#include "support/temp_folder.h"
#include "tests/e2e/pty_harness.h"
#include "tests/e2e/terminal_keys.h"

namespace quindle::e2e {
namespace {

using test_support::titleShown;

constexpr milliseconds kWait{15000};
// The bottom bar's description of the highlighted entry.
constexpr int kDescriptionColumn = 18;
constexpr int kDescriptionRow = 25;
const std::string kBasicOptions = "Change Limits and Methods";
const std::string kMusic = "Toggle Music on and off";
const std::string kAbout = "Show version and copyright information";

bool describes(const PtyHarness& h, const std::string& description) {
  return h.text(kDescriptionColumn, kDescriptionRow, static_cast<int>(description.size())) == description;
}

bool noticeShown(const PtyHarness& h) {
  std::string all;
  for (int row = 1; row <= h.rows(); ++row) all += h.rowText(row);
  return all.find("80") != std::string::npos && all.find("25") != std::string::npos &&
         all.find("\u2592") == std::string::npos;
}

std::size_t framesIn(std::string_view output) {
  std::size_t frames = 0;
  for (std::size_t at = output.find("\x1b[?2026h"); at != std::string::npos; at = output.find("\x1b[?2026h", at + 1))
    ++frames;
  return frames;
}

class InputFlow : public ::testing::Test {
 protected:
  LaunchOptions program() const {
    LaunchOptions options;
    options.argv = {quindleBinary()};
    options.environment = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}, {"QUINDLE_ESC_TIMEOUT_MS", "25"}};
    options.workingDirectory = directory_.string();
    return options;
  }

  // To the first menu run, past the title window where there is one, and until the program waits.
  static ::testing::AssertionResult startToMenu(PtyHarness& h) {
    auto shown = h.waitFor([](const PtyHarness& t) { return describes(t, kAbout) || titleShown(t); }, kWait,
                           "the title window or the first menu");
    if (shown && !describes(h, kAbout)) {
      h.send(" ");
      shown = h.waitFor([](const PtyHarness& t) { return describes(t, kAbout); }, kWait, "the first menu");
    }
    h.settle();
    return shown;
  }

  test_support::TempFolder folder_{"quindle-e2e"};
  std::filesystem::path directory_ = folder_.path();
};

TEST_F(InputFlow, AFloodOfDownKeysIsActedOnWholeInAFewFrames) {
  PtyHarness h(program());
  ASSERT_TRUE(startToMenu(h));
  h.send(keys::alt('o'));
  ASSERT_TRUE(
      h.waitFor([](const PtyHarness& t) { return describes(t, kBasicOptions); }, kWait, "the Options pull-down"));
  h.settle();

  struct Flood {
    int downs;
    const std::string& endsOn;  // three entries round
  };
  for (const Flood& flood : {Flood{2000, kMusic}, Flood{1000, kBasicOptions}}) {
    SCOPED_TRACE(flood.downs);
    const std::size_t before = h.output().size();
    std::string keys;
    for (int i = 0; i < flood.downs; ++i) keys += keys::kDown;
    h.send(keys);
    h.settle();
    EXPECT_TRUE(describes(h, flood.endsOn)) << h.dump();
    const std::string_view drawn = std::string_view(h.output()).substr(before);
    EXPECT_LT(drawn.size(), 10'000U) << framesIn(drawn) << " frames";
  }
  // Still answering at once.
  h.send(keys::kAltX);
  ASSERT_TRUE(h.waitFor([](const PtyHarness& t) { return t.text(43, 13, 8) == " Cancel "; }, kWait, "the exit prompt"));
  h.send(keys::kEnter);
  if (!h.waitExit(milliseconds{2000})) h.send(keys::kEnter);
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0) << *status;
}

// The key that ends the title and an Esc right behind it: the Esc is typed ahead of the menu, and the title throws
// such keys away after its fade. The decoder still holds it then (a long Esc timeout here: 2 s), and it must go
// with the rest, not join the next key.
TEST_F(InputFlow, AnEscStillHeldByTheDecoderIsThrownAwayWithTheKeysTypedAhead) {
  LaunchOptions options = program();
  for (auto& [name, value] : options.environment) {
    if (name == "QUINDLE_ESC_TIMEOUT_MS") value = "2000";
  }
  PtyHarness h(options);
  ASSERT_TRUE(h.waitFor(titleShown, kWait, "the title window"));
  h.settle();
  h.send(" \x1b");
  ASSERT_TRUE(h.waitFor([](const PtyHarness& t) { return describes(t, kAbout); }, kWait, "the first menu"));
  // Kept, the Esc would make this x Alt-X, and the exit prompt would open.
  h.send("x");
  h.settle(milliseconds{300});
  EXPECT_TRUE(describes(h, kAbout)) << h.dump();
}

// GNU screen holds a lone Esc back until the next key for as long as an application has the mouse on: under it the
// program leaves the mouse off, and Esc closes a dialog by itself.
TEST_F(InputFlow, UnderGnuScreenTheMouseStaysOffAndEscWorksAlone) {
  LaunchOptions options = program();
  options.environment.emplace_back("STY", "4242.pts-0.host");
  const auto shows = [](const std::string& text) {
    return [text](const PtyHarness& t) {
      for (int row = 1; row <= t.rows(); ++row) {
        if (t.rowText(row).find(text) != std::string::npos) return true;
      }
      return false;
    };
  };
  PtyHarness h(options);
  ASSERT_TRUE(startToMenu(h));
  for (const int mouseMode : {1000, 1002, 1003, 1006}) EXPECT_FALSE(h.modes().isOn(mouseMode)) << mouseMode;
  h.send(keys::kEnter);
  ASSERT_TRUE(h.waitFor(shows(" About Quindle "), kWait, "the About box"));
  h.settle();
  h.send(keys::kEsc);
  ASSERT_TRUE(h.waitFor(std::not_fn(shows(" About Quindle ")), kWait, "the About box closed"));
  h.send(keys::kAltX);
  ASSERT_TRUE(h.waitFor(shows(" Exit Quindle "), kWait, "the exit prompt"));
  h.send(keys::kEnter);
  // The closing message waits for a key too.
  for (int i = 0; i < 3 && !h.waitExit(milliseconds{2000}); ++i) h.send(keys::kEnter);
  ASSERT_TRUE(h.waitExit(kWait).has_value()) << h.dump();
  for (const int mouseMode : {1000, 1002, 1003, 1006}) EXPECT_FALSE(h.modes().isOn(mouseMode)) << mouseMode;
}

// The keys learned from the terminal's description are those of its keypad mode (st sends Delete as CSI 3~ only
// then): on with the screen, off again at the end, as the shell expects the keys it knows.
TEST_F(InputFlow, TheTerminalsKeypadModeIsOnWhileTheProgramRunsAndOffAfter) {
  PtyHarness h(program());
  ASSERT_TRUE(startToMenu(h));
  EXPECT_TRUE(h.modes().isOn(1));
  const std::size_t on = h.output().rfind("\x1b[?1h\x1b=");
  ASSERT_NE(on, std::string::npos);
  h.send(keys::kAltX);
  h.settle();
  h.send(keys::kEnter);
  if (!h.waitExit(milliseconds{3000})) h.send(keys::kEnter);
  ASSERT_TRUE(h.waitExit(kWait).has_value()) << h.dump();
  EXPECT_FALSE(h.modes().isOn(1));
  EXPECT_GT(h.output().rfind("\x1b[?1l\x1b>"), on);
}

TEST_F(InputFlow, WhileTheTerminalIsTooSmallKeysWaitAndClicksAreDropped) {
  PtyHarness h(program());
  ASSERT_TRUE(startToMenu(h));

  // A click where the Quindle heading would stand: nobody sees it, so it opens nothing.
  h.resize(70, 20);
  ASSERT_TRUE(h.waitFor(noticeShown, kWait, "the notice asking for 80x25"));
  h.send(keys::mouseClick(9, 1));
  h.pump(milliseconds{300});
  h.resize(80, 25);
  ASSERT_TRUE(
      h.waitFor([](const PtyHarness& t) { return t.text(2, 25, 11) == "Quindle 1.2"; }, kWait, "the screen again"));
  h.settle();
  EXPECT_TRUE(describes(h, kAbout)) << h.dump();
  EXPECT_EQ(h.text(2, 3, 10), " About... ");

  // Alt-X and Enter typed blind wait until the screen can be seen, then act.
  h.resize(70, 20);
  ASSERT_TRUE(h.waitFor(noticeShown, kWait, "the notice asking for 80x25"));
  h.send(keys::kAltX);
  h.send(keys::kEnter);
  h.pump(milliseconds{300});
  ASSERT_TRUE(h.running()) << "keys typed at the notice ended the program";
  EXPECT_TRUE(noticeShown(h)) << h.dump();
  h.resize(80, 25);
  if (!h.waitExit(milliseconds{3000})) h.send(keys::kEnter);  // past the environmental message, where there is one
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value()) << h.dump();
  EXPECT_EQ(status->code, 0) << *status;
  EXPECT_EQ(h.settingsNow(), h.settingsBefore());
}

}  // namespace
}  // namespace quindle::e2e
