// The built program on a terminal that takes its output slowly or not at all, with repaints queued: one SIGTERM or
// SIGHUP ends it within a bound, and what reaches the terminal in the end gives it back (the normal screen, the
// cursor, mouse and bracketed paste off, the frame's synchronized update closed), whether the program has a file
// description of its own for the terminal or only the shell's (a terminal it may not open again, as after su).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/screen_predicates.h"
#include "support/temp_folder.h"
#include "tests/e2e/pty_harness.h"
#include "tests/e2e/terminal_keys.h"

namespace quindle::e2e {
namespace {

using test_support::firstMenuShown;
using test_support::titleShown;

namespace fs = std::filesystem;

constexpr milliseconds kWait{15000};
// How long a program asked to end may take on a terminal that is far behind.
constexpr milliseconds kPromptly{1500};
constexpr std::size_t kSlowLink = 2000;  // bytes a second
constexpr int kMenuMoves = 300;
// What a pseudo-terminal's line discipline holds for its reader (N_TTY_BUF_SIZE): the program cannot drop that,
// only what is queued behind it. Twice as much, for what is in flight and the way out itself.
constexpr std::size_t kUndroppable = 2 * 4096;

// Whether the process holds the terminal on its standard input in a non-blocking write-only description of its
// own, besides the shell's.
bool hasItsOwnWriter(pid_t pid) {
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  const fs::path terminal = fs::read_symlink(fds / "0", error);
  for (const auto& entry : fs::directory_iterator(fds, error)) {
    if (fs::read_symlink(entry.path(), error) != terminal) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry.path().filename().string());
    std::string line;
    while (std::getline(info, line)) {
      if (line.rfind("flags:", 0) != 0) continue;
      const long flags = std::stol(line.substr(6), nullptr, 8);
      if ((flags & O_ACCMODE) == O_WRONLY && (flags & O_NONBLOCK) != 0) return true;
    }
  }
  return false;
}

struct Link {
  const char* name;
  std::size_t bytesPerSecond;  // 0: the terminal reads nothing until the program has ended
  bool mayReopen;              // else the terminal cannot be opened again (another user's, as after su)
  int signal;
};
void PrintTo(const Link& l, std::ostream* out) { *out << l.name; }

class SlowTerminal : public ::testing::TestWithParam<Link> {
 protected:
  void SetUp() override {
    // The program may run as another user here.
    fs::permissions(directory_, fs::perms::all);
  }
  LaunchOptions program(bool mayReopen) const {
    LaunchOptions options;
    const std::string binary = "'" + quindleBinary() + "' --no-sound";
    // Its terminal closed to it: mode 0 stops its owner, and root runs the program as nobody.
    const std::string closed =
        "chmod 0 \"$(tty)\" && if [ \"$(id -u)\" = 0 ]; then exec setpriv --reuid=65534 "
        "--regid=65534 --clear-groups " +
        binary + "; fi; exec " + binary;
    options.argv = {"/bin/bash", "-c", mayReopen ? "exec " + binary : closed};
    options.environment = {{"TERM", "xterm-256color"}, {"QUINDLE_ESC_TIMEOUT_MS", "25"}};
    options.workingDirectory = directory_.string();
    return options;
  }

  test_support::TempFolder folder_{"quindle-slow"};
  fs::path directory_ = folder_.path();
};

TEST_P(SlowTerminal, OneSignalEndsItAndTheWayOutReachesTheTerminal) {
  const Link& link = GetParam();
  if (!link.mayReopen && access("/usr/bin/setpriv", X_OK) != 0 && geteuid() == 0) GTEST_SKIP() << "no setpriv";
  PtyHarness h(program(link.mayReopen));
  auto shown =
      h.waitFor([](const PtyHarness& t) { return titleShown(t) || firstMenuShown(t); }, kWait, "the title window");
  ASSERT_TRUE(shown);
  if (!firstMenuShown(h)) {
    h.send(" ");
    ASSERT_TRUE(h.waitFor(firstMenuShown, kWait, "the first menu"));
  }
  h.settle();
  ASSERT_EQ(hasItsOwnWriter(h.pid()), link.mayReopen) << "the terminal was (not) opened again as the case wants";

  // Menu moves faster than the link takes their repaints: the terminal falls behind by many of them.
  for (int i = 0; i < kMenuMoves; ++i) {
    h.send(i % 2 == 0 ? keys::kRight : keys::kDown);
    h.trickle(link.bytesPerSecond, milliseconds{10});
  }
  const std::size_t beforeTheSignal = h.output().size();
  h.kill(link.signal);
  const auto signalled = std::chrono::steady_clock::now();
  while (h.running() && std::chrono::steady_clock::now() - signalled < kWait) {
    h.trickle(link.bytesPerSecond, milliseconds{10});
  }
  const auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - signalled);
  EXPECT_LE(took.count(), kPromptly.count()) << "ms from the signal to the end, the terminal behind";

  // What the terminal still had to take comes in now: the way out must be in it.
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value()) << "still running after the signal\n" << h.dump();
  EXPECT_EQ(status->signal, link.signal) << *status;
  EXPECT_EQ(h.settingsNow(), h.settingsBefore()) << "terminal settings (stty -g) not restored";
  EXPECT_TRUE(h.modes().modesChanged().empty())
      << "private modes left changed: " << describeModes(h.modes().modesChanged());
  EXPECT_FALSE(h.alternateScreen());
  EXPECT_TRUE(h.cursorVisible());
  // The repaints still queued were dropped, not played out before the way out.
  EXPECT_LE(h.output().size() - beforeTheSignal, kUndroppable) << "bytes the terminal took after the signal";
}

INSTANTIATE_TEST_SUITE_P(Links, SlowTerminal,
                         ::testing::Values(Link{"SlowTerm", kSlowLink, true, SIGTERM},
                                           Link{"SlowHup", kSlowLink, true, SIGHUP},
                                           Link{"SlowTermClosedToIt", kSlowLink, false, SIGTERM},
                                           Link{"SlowHupClosedToIt", kSlowLink, false, SIGHUP},
                                           Link{"NotReadingTerm", 0, true, SIGTERM},
                                           Link{"NotReadingTermClosedToIt", 0, false, SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quindle::e2e
