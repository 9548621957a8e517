// The Go command: six lottery numbers by the chosen method, the notice about the method and the results window.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "picking/random_generator.h"
#include "profile/program_state.h"
#include "ui/kit.h"

namespace quindle::picking {

inline constexpr std::size_t kNumbersPicked = 6;
using PickedNumbers = std::array<std::uint8_t, kNumbersPicked>;

// "Mathematical", "Random" or "Custodian Dulo"; empty for a code that is none of the three.
std::string methodName(profile::GenerationMethod method);

// The highest number the methods work with: highNumber brought into 6..99, as the profile loader does, so that
// Random always finds six distinct values and every number fits its 8-bit place.
std::uint16_t highNumberInPlay(std::uint16_t highNumber);

// Mathematical: 1 to 6. Random: six distinct numbers from 1..high, each drawn again for its own place while it
// repeats an earlier one, then sorted ascending. Custodian Dulo: high down to high - 5. All zero for another code.
PickedNumbers pickSix(profile::GenerationMethod method, std::uint16_t highNumber, RandomGenerator& random);

// Each number in decimal followed by one blank: "1 2 3 4 5 6 ".
std::string numbersLine(const PickedNumbers& numbers);

inline constexpr std::string_view kWhoopsTitle = " Whoops! ";
inline constexpr std::string_view kPleaseNoteTitle = " PLEASE NOTE! ";

// The lines of the two notices as written before each is centred in its box; an empty line stands blank.
std::vector<std::string_view> whoopsLines();
std::vector<std::string_view> pleaseNoteLines(std::string_view methodName);

// What one run of Go comes to before anything is shown: the screen shows it in its boxes and its window, and
// `quindle --pick` prints it.
struct GoOutcome {
  std::string methodName;    // empty for a code that is none of the three: Go then does nothing
  bool refused = false;      // Custodian Dulo with no profile: the Whoops! notice and no numbers
  bool praiseFirst = false;  // the PLEASE NOTE! notice comes before the numbers
  PickedNumbers numbers{};
};
GoOutcome goOutcome(const profile::ProgramState& state, RandomGenerator& random);

// The command of Go (CommandId 201). Writes the numbers line into state.textLine and changes nothing else.
void pickNumbers(profile::ProgramState& state, ui::Kit& kit, RandomGenerator& random);

}  // namespace quindle::picking
