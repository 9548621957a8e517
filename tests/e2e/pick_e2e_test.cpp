// `quindle --pick` as scripts and cron run it: standard output a pipe, no controlling terminal, no TERM; and in a
// terminal, where it must leave every mode as it found it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "profile/profile_file.h"
#include "profile/profile_record.h"
#include "support/temp_folder.h"
#include "tests/e2e/pipe_run.h"
#include "tests/e2e/pty_harness.h"

namespace quindle::e2e {
namespace {

namespace fs = std::filesystem;

constexpr milliseconds kWait{15000};

// Each test gets a fresh temporary folder that serves as the program's working directory, so a
// profile exists for a run only when writeProfile has put one there first.
class PickRun : public ::testing::Test {
 protected:
  void writeProfile(std::uint16_t high) const {
    profile::ProfileRecord record = profile::defaultProfile();
    record.highNumber = high;
    const profile::ProfileBytes bytes = profile::encodeProfile(record);
    // The stream is a temporary, closed at the end of this statement, so the whole profile is on
    // disk before a test starts the program.
    std::ofstream(directory_ / profile::kProfileFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  LaunchOptions program(std::vector<std::string> arguments) const {
    LaunchOptions options;
    options.argv = {quindleBinary()};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.workingDirectory = directory_.string();
    return options;
  }

  test_support::TempFolder folder_{"quindle-e2e-pick"};
  // Must stay declared below folder_: members are initialised in the order of declaration, and
  // this one reads folder_.
  fs::path directory_ = folder_.path();
};

// The stored profile has 40 as its highest number, so a plain --pick counts down from 40 to 35,
// while --high=99 overrides it and gives 99 to 94. Random with --high=6 can be compared exactly
// because six different numbers out of 1 to 6, printed in ascending order, leave one possible
// line.
TEST_F(PickRun, PrintsTheNumbersIntoAPipeWithNoTerminal) {
  struct Case {
    std::vector<std::string> arguments;
    bool profile;
    int exitCode;
    std::string out;
    std::string errStart;  // empty: nothing on standard error
  } cases[] = {
      {{"--pick"}, true, 0, "40 39 38 37 36 35\n", ""},
      {{"--pick", "--high=99"}, true, 0, "99 98 97 96 95 94\n", ""},
      {{"--pick"}, false, 1, "", "Whoops!\nSorry, but the Custodian Dulo method generates\n"},
      {{"--pick", "--method=mathematical"}, false, 0, "1 2 3 4 5 6\n", "PLEASE NOTE!\n"},
      {{"--pick", "--method=random", "--high=6", "--quiet"}, false, 0, "1 2 3 4 5 6\n", ""},
      {{"--pick", "--high=5"}, true, 2, "", "quindle: invalid highest number '5'"},
      {{"--pick", "--method=lucky"}, true, 2, "", "quindle: invalid method 'lucky'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments) + (c.profile ? " with a profile" : " without one"));
    // The cases share one folder, so a profile left by the case before would otherwise reach a
    // case that expects none. Removing a file that is not there is no error.
    fs::remove(directory_ / profile::kProfileFileName);
    if (c.profile) writeProfile(40);
    const PipeResult r = runWithPipes(program(c.arguments), "", kWait);
    ASSERT_FALSE(r.timedOut);
    EXPECT_TRUE(r.status.exited) << r.status;
    EXPECT_EQ(r.status.code, c.exitCode);
    EXPECT_EQ(r.out, c.out);
    if (c.errStart.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      // Compares the beginning alone, so the wording after errStart may change freely.
      EXPECT_EQ(r.err.substr(0, c.errStart.size()), c.errStart) << r.err;
    }
    // The first line break must also be the last character. Empty output would satisfy this as
    // well (npos equals 0 - 1), but the check of errStart above has already failed then.
    if (c.exitCode == 2) {
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
  }
}

TEST_F(PickRun, TheSameSeedGivesTheSameRandomNumbers) {
  const auto run = [&](const std::string& seed) {
    return runWithPipes(program({"--pick", "--method=random", "--quiet", "--seed=" + seed}), "", kWait).out;
  };
  const std::string first = run("2026");
  std::istringstream numbers(first);
  int count = 0;
  for (int n; numbers >> n;) ++count;
  EXPECT_EQ(count, 6) << first;
  EXPECT_EQ(first.back(), '\n') << first;
  // A separate process with the same seed has to repeat the whole line, not just the count.
  EXPECT_EQ(run("2026"), first);
  EXPECT_NE(run("2027"), first);
}

// In a terminal it writes its lines as any command does: no escape sequence, and the settings untouched.
TEST_F(PickRun, LeavesATerminalAsItFoundIt) {
  PtyHarness h(program({"--pick", "--method=mathematical"}));
  const std::optional<ExitStatus> status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited && status->code == 0) << *status;
  EXPECT_EQ(h.output().find('\x1b'), std::string::npos) << "an escape sequence was written";
  EXPECT_EQ(h.settingsNow(), h.settingsBefore());
  // The terminal turns each line feed into CR LF, unlike the pipe runs, where the same line ends
  // in a bare line feed.
  EXPECT_NE(h.output().find("1 2 3 4 5 6\r\n"), std::string::npos) << h.output();
  EXPECT_NE(h.output().find("PLEASE NOTE!"), std::string::npos) << h.output();
}

}  // namespace
}  // namespace quindle::e2e
