/*
 * Performs one draw on a program state of its own and returns texts and an exit code, leaving the
 * printing to the caller. The order matters: the profile is loaded first, the options then
 * override it, and the generator is seeded before the draw uses it.
 */
#include "app/pick_command.h"

#include <string_view>
#include <vector>

#include "picking/pick_numbers.h"
#include "picking/random_generator.h"

namespace quindle::app {

namespace {

constexpr int kRefusedExitCode = 1;

// The title and the lines of a notice, as a screen reader would want them: no frame, no centring, no blanks.
std::string noticeWords(std::string_view title, const std::vector<std::string_view>& lines) {
  // The title needs a character that is not a blank, because substr throws when the search finds
  // none. For " Note " first is 1 and last is 4, which keeps four characters.
  const std::size_t first = title.find_first_not_of(' ');
  const std::size_t last = title.find_last_not_of(' ');
  std::string words(title.substr(first, last - first + 1));
  words += '\n';
  for (std::string_view line : lines) {
    if (line.empty()) continue;
    words += line;
    words += '\n';
  }
  return words;
}

}  // namespace

PickResult runPick(const PickOptions& options, const platform::TimeOfDay& now,
                   const std::filesystem::path& profilePath) {
  profile::ProgramState state;
  profile::loadProfile(state, profilePath);
  // Set whether or not a method was asked for, so a method found in the state after loading does
  // not count.
  state.method = options.method.value_or(profile::GenerationMethod::custodianDulo);
  if (options.highNumber) state.profile.highNumber = *options.highNumber;
  picking::RandomGenerator random;
  // Tests for presence and not for value, so a seed of 0 is used as given.
  if (options.seed) {
    random.seed(*options.seed);
  } else {
    random.seedFromTimeOfDay(now);
  }

  const picking::GoOutcome outcome = picking::goOutcome(state, random);
  PickResult result;
  if (outcome.refused) {
    result.exitCode = kRefusedExitCode;
    result.err = noticeWords(picking::kWhoopsTitle, picking::whoopsLines());
    // out stays empty here, which tells the caller that there is nothing for standard output.
    // --quiet does not silence this notice.
    return result;
  }
  if (outcome.praiseFirst && !options.quiet) {
    result.err = noticeWords(picking::kPleaseNoteTitle, picking::pleaseNoteLines(outcome.methodName));
  }
  result.out = picking::numbersLine(outcome.numbers);
  // Needs a line that ends in one blank; a line without it would lose its last digit.
  result.out.back() = '\n';  // the line's trailing blank
  return result;
}

}  // namespace quindle::app
