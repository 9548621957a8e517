/*
 * Checks the pick command as a plain function: options, a time of day and a profile path go in,
 * and an exit code with the texts for output and errors comes back. Each test gets a fixture with
 * its own temporary folder, which holds no profile until writeProfile puts one there. Custodian
 * Dulo and the notices are held against fixed texts, Random against the same generator and picking
 * functions called directly.
 */
#include "app/pick_command.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "picking/pick_numbers.h"
#include "picking/random_generator.h"
#include "profile/profile_record.h"
#include "support/temp_folder.h"

namespace quindle::app {
namespace {

namespace fs = std::filesystem;
using profile::GenerationMethod;

constexpr platform::TimeOfDay kMorning{9, 30, 15, 42};

PickOptions options(std::optional<GenerationMethod> method = {}, std::optional<std::uint16_t> high = {},
                    std::optional<std::uint64_t> seed = {}, bool quiet = false) {
  return {method, high, seed, quiet};
}

// Members are public because the prepare functions in the case table reach writeProfile and file_
// through a reference to this class, where protected access would not compile.
class PickCommand : public ::testing::Test {
 public:
  void writeProfile(std::uint16_t storedHigh) const {
    profile::ProfileRecord record = profile::defaultProfile();
    record.name = "Dulo";
    record.highNumber = storedHigh;  // as a foreign file may hold it: the record keeps what it is given
    const profile::ProfileBytes bytes = profile::encodeProfile(record);
    test_support::writeFileBytes(file_, {bytes.begin(), bytes.end()});
  }
  PickResult pick(const PickOptions& options, const platform::TimeOfDay& now = kMorning) const {
    return runPick(options, now, file_);
  }
  // Reading stops at the end of the text or at the first thing that is no number, so a stray word
  // shows up as too few numbers.
  static std::vector<int> numbersOf(const std::string& out) {
    std::istringstream in(out);
    std::vector<int> numbers;
    for (int n; in >> n;) numbers.push_back(n);
    return numbers;
  }

  // Declared first because members are initialised in this order: folder_ needs the temporary
  // folder's path and file_ needs folder_.
  test_support::TempFolder temp_{"quindle-pick"};
  fs::path folder_ = temp_.path();
  fs::path file_ = folder_ / profile::kProfileFileName;
};

TEST_F(PickCommand, CustodianDuloIsTheDefaultAndNeedsAProfile) {
  struct Case {
    const char* label;
    std::function<void(const PickCommand&)> prepare;
    PickOptions options;
    int exitCode;
    const char* out;
  } cases[] = {
      {"no profile", [](const PickCommand&) {}, options(), 1, ""},
      {"no profile, asked for by name", [](const PickCommand&) {}, options(GenerationMethod::custodianDulo, 20), 1, ""},
      {"a read-only profile counts as none",
       [](const PickCommand& t) {
         t.writeProfile(30);
         fs::permissions(t.file_, fs::perms::owner_read);
       },
       options(), 1, ""},
      {"the profile's highest number", [](const PickCommand& t) { t.writeProfile(30); }, {}, 0, "30 29 28 27 26 25\n"},
      {"the profile's, brought into 6..99", [](const PickCommand& t) { t.writeProfile(500); }, options(), 0,
       "99 98 97 96 95 94\n"},
      {"--high over the profile's", [](const PickCommand& t) { t.writeProfile(30); }, options({}, 6), 0,
       "6 5 4 3 2 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each row starts without a profile. The read-only file of one row could otherwise be in the
    // way when the next one writes its own; a file that isn't there is no error for remove.
    fs::remove(file_);
    c.prepare(*this);
    const PickResult result = pick(c.options);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.out, c.out);
    if (c.exitCode == 0) {
      EXPECT_EQ(result.err, "") << "Custodian Dulo needs no notice";
    } else {
      EXPECT_EQ(result.err,
                "Whoops!\n"
                "Sorry, but the Custodian Dulo method generates\n"
                "its numbers based upon information entered\n"
                "into the user profile.  Please select EDIT\n"
                "PROFILE from the Main Menu.  Thank you.\n");
    }
  }
}

TEST_F(PickCommand, TheOtherMethodsSayTheirNoticeUnlessQuiet) {
  for (GenerationMethod method : {GenerationMethod::mathematical, GenerationMethod::random}) {
    const std::string name = picking::methodName(method);
    SCOPED_TRACE(name);
    const PickResult told = pick(options(method, 6));
    EXPECT_EQ(told.exitCode, 0);
    EXPECT_EQ(told.out, "1 2 3 4 5 6\n");  // Random with 6 in play has only these
    EXPECT_EQ(told.err,
              "PLEASE NOTE!\n"
              "You have selected the following method:\n" +
                  name +
                  "\n"
                  "Although this method may yield winning\n"
                  "results, they are clearly inferior to\n"
                  "those that COULD be generated using the\n"
                  "Custodian Dulo method.  But, since we're\n"
                  "nice guys, we'll display 'em anyway.\n");
    const PickResult silent = pick(options(method, 6, {}, true));
    EXPECT_EQ(silent.out, told.out);
    EXPECT_EQ(silent.err, "");
  }
  writeProfile(80);
  EXPECT_EQ(pick(options(GenerationMethod::mathematical)).out, "1 2 3 4 5 6\n") << "whatever the highest number";
}

// Random draws as Go on the screen draws: from the generator seeded with the time of day at start, or from the
// seed given, and the highest number in play bounds it.
TEST_F(PickCommand, RandomIsSeededAsTheProgramSeedsIt) {
  // Builds the expected line with the generator itself; a null time of day means the numeric seed
  // is used.
  const auto screenLine = [](const platform::TimeOfDay* now, std::uint64_t seed, std::uint16_t high) {
    picking::RandomGenerator random;
    if (now != nullptr) {
      random.seedFromTimeOfDay(*now);
    } else {
      random.seed(seed);
    }
    std::string line = picking::numbersLine(picking::pickSix(GenerationMethod::random, high, random));
    // The line's last character gives way to the newline instead of being followed by it, so the
    // length stays the same.
    line.back() = '\n';
    return line;
  };
  // One step in the last field is the only difference from kMorning, and it must be enough to
  // change the draw.
  const platform::TimeOfDay later{9, 30, 15, 43};
  // Neither a profile nor a highest number is given here, and the draw is then bounded by 48.
  EXPECT_EQ(pick(options(GenerationMethod::random)).out, screenLine(&kMorning, 0, 48));
  EXPECT_EQ(pick(options(GenerationMethod::random), later).out, screenLine(&later, 0, 48));
  EXPECT_NE(pick(options(GenerationMethod::random)).out, pick(options(GenerationMethod::random), later).out);

  const PickOptions seeded = options(GenerationMethod::random, 99, 12345);
  EXPECT_EQ(pick(seeded).out, screenLine(nullptr, 12345, 99));
  EXPECT_EQ(pick(seeded, later).out, pick(seeded).out) << "a seed given makes the time of day no matter";

  std::set<std::string> lines;
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    // With 7 in play a draw leaves just one number out, so a repeat or a number out of range would
    // soon show; 99 tries the wide end.
    for (std::uint16_t high : {std::uint16_t{7}, std::uint16_t{99}}) {
      const PickResult result = pick(options(GenerationMethod::random, high, seed));
      const std::vector<int> numbers = numbersOf(result.out);
      ASSERT_EQ(numbers.size(), 6U) << result.out;
      EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << result.out;
      // Equal numbers stand side by side once the list is sorted, so this finds a repeat.
      EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end()) << result.out;
      EXPECT_GE(numbers.front(), 1) << result.out;
      EXPECT_LE(numbers.back(), high) << result.out;
      // With 7 in play there are only seven possible lines, so counting distinct ones makes sense
      // for 99 alone.
      if (high == 99) lines.insert(result.out);
    }
  }
  // Of the 300 seeds, up to nine may repeat a line already drawn.
  EXPECT_GT(lines.size(), 290U) << "the seed decides the draw";
}

}  // namespace
}  // namespace quindle::app
