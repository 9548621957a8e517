// Runs of the built program on a heap that runs out at every point of its start and first screens: it always ends
// with a kit unit's one-line message on standard output and exit code 1, after the terminal has been given back.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/private_modes.h"
#include "tests/e2e/pty_harness.h"

namespace quindle::e2e {
namespace {

#ifdef QUINDLE_FAILING_HEAP

constexpr milliseconds kWait{10000};

bool toldByTheKit(const std::string& output) {
  for (const char* unit : {"totFAST error: ", "WinTOT error: ", "totMENU error: "}) {
    if (output.find(unit) != std::string::npos) return true;
  }
  return false;
}

TEST(HeapShortageRun, EndsWithTheKitsMessageAfterTheTerminalIsGivenBack) {
  // From just after the runtime's own first allocation (with none at all, C++ cannot even throw) to well into
  // the title window, which waits for a key.
  for (const long allowed : {1L, 3L, 10L, 30L, 60L, 100L, 130L, 160L, 200L, 250L, 300L, 350L, 400L}) {
    SCOPED_TRACE("allocations let through: " + std::to_string(allowed));
    LaunchOptions options;
    options.argv = {quindleBinary(), "--no-sound"};
    options.environment = {{"TERM", "xterm-256color"},
                           {"LD_PRELOAD", QUINDLE_FAILING_HEAP},
                           {"QUINDLE_TEST_HEAP_ALLOCATIONS", std::to_string(allowed)}};
    PtyHarness h(options);
    auto status = h.waitExit(milliseconds{600});
    // A run that got as far as a screen waiting for a key is given keys until the heap runs out.
    for (int i = 0; !status && i < 20; ++i) {
      h.send(i % 2 == 0 ? " " : "\r");
      status = h.waitExit(milliseconds{300});
    }
    if (!status) status = h.waitExit(kWait);
    ASSERT_TRUE(status.has_value()) << h.dump();
    EXPECT_TRUE(status->exited && status->code == 1) << *status;
    EXPECT_TRUE(toldByTheKit(h.output())) << h.dump();
    EXPECT_EQ(h.output().find("terminate called"), std::string::npos);
    EXPECT_EQ(h.output().find("out of memory"), std::string::npos);
    EXPECT_EQ(h.settingsNow(), h.settingsBefore()) << "terminal settings (stty -g) not restored";
    EXPECT_TRUE(h.modes().modesChanged().empty()) << "private modes left changed";
  }
}

#endif

}  // namespace
}  // namespace quindle::e2e
