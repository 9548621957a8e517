// The built program with a library that writes to standard error during the title window: nothing of it shows on
// the screen, and the text comes on standard error after the program has given the terminal back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/screen_predicates.h"
#include "support/temp_folder.h"
#include "tests/e2e/pty_harness.h"
#include "tests/e2e/terminal_keys.h"

namespace quindle::e2e {
namespace {

using test_support::exitPromptShown;
using test_support::firstMenuShown;
using test_support::titleShown;

#ifdef QUINDLE_STDERR_TALKER

namespace fs = std::filesystem;

constexpr milliseconds kWait{15000};
// Has no newline of its own: the test adds "\n" to what the library is told to write, and looks
// for "\r\n" in what comes out of the terminal.
constexpr std::string_view kSaid = "mmap() failed: Cannot allocate memory";

// Compares only the first 12 characters, "mmap() faile", so a message cut off or wrapped further
// along the row is still found. Rows count from 1.
bool onTheScreen(const PtyHarness& h, std::string_view text) {
  for (int row = 1; row <= h.rows(); ++row) {
    if (h.rowText(row).find(text.substr(0, 12)) != std::string::npos) return true;
  }
  return false;
}

TEST(StandardErrorRun, ALibrarysMessageWaitsUntilTheTerminalIsGivenBack) {
  const test_support::TempFolder folder("quindle-stderr");
  const fs::path directory = folder.path();
  const fs::path go = directory / "go";
  LaunchOptions options;
  options.argv = {quindleBinary(), "--no-sound"};
  options.environment = {{"TERM", "xterm-256color"},
                         {"QUINDLE_ESC_TIMEOUT_MS", "25"},
                         {"LD_PRELOAD", QUINDLE_STDERR_TALKER},
                         {"QUINDLE_TEST_SAY_WHEN", go.string()},
                         {"QUINDLE_TEST_SAY", std::string(kSaid) + "\n"}};
  options.workingDirectory = directory.string();
  {
    // The inner block ends the harness before its working directory is removed below.
    PtyHarness h(options);
    ASSERT_TRUE(h.waitFor(titleShown, kWait, "the title window"));
    h.settle();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // wait for its ".said" counterpart begins.
    std::ofstream(go) << "now";
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!fs::exists(go.string() + ".said") && std::chrono::steady_clock::now() < deadline) h.pump(milliseconds{10});
    ASSERT_TRUE(fs::exists(go.string() + ".said")) << "the library never spoke";
    h.settle();
    EXPECT_TRUE(titleShown(h)) << h.dump();
    EXPECT_FALSE(onTheScreen(h, kSaid)) << "written over the screen\n" << h.dump();
    // The raw output is searched as well, because text that a later repaint covered would no
    // longer be in the screen's rows.
    EXPECT_EQ(h.output().find(kSaid), std::string::npos) << "written while the full screen was up";

    h.send(" ");
    ASSERT_TRUE(h.waitFor(firstMenuShown, kWait, "the first menu"));
    h.settle();
    h.send(keys::kAltX);
    ASSERT_TRUE(h.waitFor(exitPromptShown, kWait, "the exit prompt"));
    h.send(keys::kEnter);
    // Up to three more Enters take the program through whatever still waits for a key; running()
    // is asked again after settling, so none is sent once it has ended.
    for (int i = 0; i < 3 && h.running(); ++i) {
      h.settle();
      if (h.running()) h.send(keys::kEnter);
    }
    const auto status = h.waitExit(kWait);
    ASSERT_TRUE(status.has_value()) << h.dump();
    EXPECT_EQ(status->code, 0) << *status;
    const std::size_t said = h.output().find(std::string(kSaid) + "\r\n");
    ASSERT_NE(said, std::string::npos) << "the library's message was lost";
    // Were the alternate screen never left, rfind would give npos, which no position exceeds, so
    // this fails then too.
    EXPECT_GT(said, h.output().rfind("\x1b[?1049l")) << "told before the normal screen was back";
    EXPECT_FALSE(h.alternateScreen());
  }
  std::error_code ignored;
  fs::remove_all(directory, ignored);
}

#endif

}  // namespace
}  // namespace quindle::e2e
