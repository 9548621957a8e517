// The program at rest and under job control: it blocks while it waits, and a suspend gives the terminal back.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/e2e/pty_harness.h"
#include "tests/e2e/terminal_keys.h"

namespace quindle::e2e {
namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait{15000};

std::string binary() {
  const char* other = std::getenv("QUINDLE_E2E_BINARY");
  return other != nullptr ? other : QUINDLE_BINARY;
}

// User and system time of a process, in clock ticks.
long cpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may hold blanks: count fields from after its closing bracket.
  std::istringstream fields(all.substr(all.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stol(field);
    if (i == 15) break;
  }
  return ticks;
}

bool menuShown(const PtyHarness& h) { return h.text(18, 25, 38) == "Show version and copyright information"; }

class QuindleAtRest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quindle-e2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  LaunchOptions launch(std::vector<std::string> argv) const {
    LaunchOptions options;
    options.argv = std::move(argv);
    options.environment = {{"TERM", "xterm-256color"}, {"QUINDLE_ESC_TIMEOUT_MS", "25"}};
    options.workingDirectory = directory_.string();
    return options;
  }
  std::filesystem::path directory_;
};

TEST_F(QuindleAtRest, UsesNoProcessorWhileTheMenuWaits) {
  PtyHarness h(launch({binary()}));
  ASSERT_TRUE(h.waitFor(menuShown, kWait, "the first menu"));
  h.settle();
  const long before = cpuTicks(h.pid());
  h.pump(milliseconds{1500});
  const long used = cpuTicks(h.pid()) - before;
  // A program that polled would burn most of the 150 ticks of those 1.5 s; a blocked one uses none.
  EXPECT_LE(used, 3) << "ticks of processor time while waiting for a key";
  h.send(keys::kAltX);
  h.send(keys::kEnter);
  ASSERT_TRUE(h.waitExit(kWait).has_value());
}

TEST_F(QuindleAtRest, SuspendGivesTheTerminalBackAndResumeRepaints) {
  // A shell with job control runs the program, notes the terminal's settings while it is stopped, then brings it
  // back with fg.
  const std::string script = "set -m; stty -g > started; '" + binary() +
                             "'; stty -g > stopped; printf '\\033[2J\\033[Hshell was here'; fg; exit $?";
  PtyHarness h(launch({"/bin/bash", "-c", script}));
  ASSERT_TRUE(h.waitFor(menuShown, kWait, "the first menu"));
  h.settle();

  std::ifstream children("/proc/" + std::to_string(h.pid()) + "/task/" + std::to_string(h.pid()) + "/children");
  pid_t program = 0;
  ASSERT_TRUE(children >> program) << "the shell's child";
  ASSERT_EQ(::kill(program, SIGTSTP), 0);

  // The shell ran while the program was stopped; back in the foreground, the program paints the whole screen
  // again over what the shell wrote meanwhile.
  const auto shellRan = [&](const PtyHarness& t) {
    return std::filesystem::exists(directory_ / "stopped") && menuShown(t) &&
           t.output().find("shell was here") != std::string::npos;
  };
  ASSERT_TRUE(h.waitFor(shellRan, kWait, "the shell's turn, then the menu again"));
  h.settle();
  EXPECT_EQ(h.text(9, 1, 7), "Quindle");
  EXPECT_EQ(h.text(2, 25, 11), "Quindle 1.2");
  EXPECT_EQ(h.text(2, 3, 10), " About... ");

  std::ifstream started(directory_ / "started");
  std::ifstream stopped(directory_ / "stopped");
  std::string before;
  std::string during;
  started >> before;
  stopped >> during;
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(during, before) << "terminal settings while suspended";

  h.send(keys::kAltX);
  h.send(keys::kEnter);
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value()) << h.dump();
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(h.settingsNow(), h.settingsBefore());
}

}  // namespace
}  // namespace quindle::e2e
