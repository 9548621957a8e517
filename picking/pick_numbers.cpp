/*
 * Runs one Go command in two stages: the outcome is worked out first without touching the screen,
 * then shown. pickNumbers takes from goOutcome the method's name, a possible refusal and the six
 * numbers, and by these shows a notice, the results window, both, or nothing. The results window
 * keeps control until it is closed or Enter or Esc is pressed. The numbers line is stored in the
 * program state, and the window displays that stored text.
 */
#include "picking/pick_numbers.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "profile/profile_record.h"
#include "ui/centre_text.h"
#include "ui/keys.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace quindle::picking {

namespace {

using profile::GenerationMethod;

constexpr int kNoticeWidth = 50;

constexpr std::string_view kWhoopsLines[] = {
    "",
    "Sorry, but the Custodian Dulo method generates",
    "its numbers based upon information entered",
    "into the user profile.  Please select EDIT",
    "PROFILE from the Main Menu.  Thank you.",
    "",
};

constexpr std::string_view kPraiseLines[] = {
    "Although this method may yield winning",  "results, they are clearly inferior to",
    "those that COULD be generated using the", "Custodian Dulo method.  But, since we're",
    "nice guys, we'll display 'em anyway.",
};

// The results window and what stands in it, in positions relative to its interior.
constexpr ui::Area kResultsFrame{15, 10, 65, 20};
constexpr std::uint8_t kLabelColour = 0x1E;
constexpr std::uint8_t kValueColour = 0x1F;
constexpr int kCentreLeft = 1;
constexpr int kCentreRight = 50;

void addNoticeLine(ui::MessageBox& box, std::string_view text) {
  box.addLine(text.empty() ? std::string() : ui::centreText(text, kNoticeWidth));
}

void showNotice(ui::Kit& kit, std::string_view title, const std::vector<std::string_view>& lines) {
  ui::MessageBox box(kit);
  box.initMessageBox(ui::kFrameSingle, std::string(title));
  for (std::string_view line : lines) addNoticeLine(box, line);
  box.showMessage();
  box.disposeBox();
}

// The close event counts whatever its source, but Enter and Esc count only when the event is not
// the mouse's, so a mouse event carrying the same code does not end the wait.
bool endsResults(const ui::KitEvent& e) {
  return e.code == ui::kWindowClosed || (!e.mouse && (e.code == ui::kEnter || e.code == ui::kEsc));
}

void showResults(ui::Kit& kit, std::string_view name, std::string_view numbers) {
  ui::Window window(kit);
  window.initMoveableWindow();
  window.setWindowSize(kResultsFrame.left, kResultsFrame.top, kResultsFrame.right, kResultsFrame.bottom,
                       ui::kFrameSingle);
  window.setWindowTitle(" Your Lottery Numbers ");
  window.drawWindow();

  ui::TextScreen& screen = kit.screen();
  screen.writeText(6, 2, kLabelColour, "Method:");
  screen.writeText(14, 2, kValueColour, name);
  // Rows 4 to 6 leave row 5 inside the frame for the numbers. Columns 10 to 40 have their middle
  // at 25, within half a column of the middle of 1 to 50, so text centred over the wider span also
  // sits centred in this frame.
  screen.drawFrame(10, 4, 40, 6, kLabelColour, ui::kFrameSingle);
  screen.writeCentred(kCentreLeft, kCentreRight, 5, kValueColour, numbers);
  screen.writeCentred(kCentreLeft, kCentreRight, 7, kLabelColour, "Write these numbers down.  They will be");
  screen.writeCentred(kCentreLeft, kCentreRight, 8, kLabelColour, "eventual winning numbers.");

  // Moving and dragging the window are events too; only these three end the wait.
  while (!endsResults(window.getWindowEvent())) {
  }
  window.disposeWindow();
}

}  // namespace

std::string methodName(GenerationMethod method) {
  switch (method) {
    case GenerationMethod::mathematical: return "Mathematical";
    case GenerationMethod::random: return "Random";
    case GenerationMethod::custodianDulo: return "Custodian Dulo";
  }
  // Reached only by a value outside the enumerators; goOutcome takes the empty name as the sign to
  // stop.
  return {};
}

std::uint16_t highNumberInPlay(std::uint16_t highNumber) {
  return std::clamp(highNumber, profile::kLowestHighNumber, profile::kHighestHighNumber);
}

PickedNumbers pickSix(GenerationMethod method, std::uint16_t highNumber, RandomGenerator& random) {
  PickedNumbers picked{};
  const std::uint16_t high = highNumberInPlay(highNumber);
  switch (method) {
    case GenerationMethod::mathematical:
      for (std::size_t i = 0; i < kNumbersPicked; ++i) picked[i] = static_cast<std::uint8_t>(i + 1);
      break;
    case GenerationMethod::random:
      for (std::size_t i = 0; i < kNumbersPicked; ++i) {
        bool accepted;
        // Only place i is drawn again; the earlier places are final. With high = 6 the last place
        // has a single value left, so about one try in six succeeds.
        do {
          accepted = true;
          picked[i] = static_cast<std::uint8_t>(random.random(high) + 1);
          // The test comes before the decrement, so the unsigned j visits i - 1 down to 0 without
          // wrapping, and the first number has nothing to be compared with.
          for (std::size_t j = i; j-- > 0;) {
            if (picked[j] == picked[i]) accepted = false;
          }
        } while (!accepted);
      }
      // Exchange sort in place, smallest first: each pass bubbles the least of the rest down to place i.
      for (std::size_t i = 1; i < kNumbersPicked; ++i) {
        // j never falls below i, which is at least 1, so j - 1 stays in range. From 9 4 7 2 8 5
        // the first pass gives 2 9 4 7 5 8.
        for (std::size_t j = kNumbersPicked - 1; j >= i; --j) {
          if (picked[j - 1] > picked[j]) std::swap(picked[j - 1], picked[j]);
        }
      }
      break;
    case GenerationMethod::custodianDulo:
      // Place 0 gets the highest number and the order stays descending: with high = 49 the result
      // is 49 48 47 46 45 44.
      for (std::size_t i = kNumbersPicked; i >= 1; --i) picked[i - 1] = static_cast<std::uint8_t>(high + 1 - i);
      break;
  }
  return picked;
}

std::string numbersLine(const PickedNumbers& numbers) {
  std::string line;
  for (std::uint8_t n : numbers) {
    // to_string widens the 8-bit value to an integer; appending n itself would add the character
    // with that code.
    line += std::to_string(n);
    line += ' ';
  }
  return line;
}

std::vector<std::string_view> whoopsLines() { return {std::begin(kWhoopsLines), std::end(kWhoopsLines)}; }

// The lines are views: the string behind methodName must outlive the returned vector.
std::vector<std::string_view> pleaseNoteLines(std::string_view methodName) {
  std::vector<std::string_view> lines = {"", "You have selected the following method:", "", methodName, ""};
  lines.insert(lines.end(), std::begin(kPraiseLines), std::end(kPraiseLines));
  lines.emplace_back();
  return lines;
}

GoOutcome goOutcome(const profile::ProgramState& state, RandomGenerator& random) {
  GoOutcome outcome;
  outcome.methodName = methodName(state.method);
  if (outcome.methodName.empty()) return outcome;
  // The refusal comes before any draw, so the generator's sequence does not move. The name is
  // already set, which lets pickNumbers tell a refusal from an unknown method.
  if (state.method == GenerationMethod::custodianDulo && !state.profilePresent) {
    outcome.refused = true;
    return outcome;
  }
  // The high number is passed as stored, since pickSix limits it itself.
  outcome.numbers = pickSix(state.method, state.profile.highNumber, random);
  outcome.praiseFirst = state.method != GenerationMethod::custodianDulo;
  return outcome;
}

void pickNumbers(profile::ProgramState& state, ui::Kit& kit, RandomGenerator& random) {
  ui::flushKeyboard(kit.input());
  const GoOutcome outcome = goOutcome(state, random);
  if (outcome.methodName.empty()) return;  // no method of ours: nothing to pick, as for a command id of no entry
  if (outcome.refused) {
    showNotice(kit, kWhoopsTitle, whoopsLines());
    return;
  }
  if (outcome.praiseFirst) showNotice(kit, kPleaseNoteTitle, pleaseNoteLines(outcome.methodName));
  // Stored only after both early returns, so a refused run leaves the previous line in place.
  state.textLine = numbersLine(outcome.numbers);
  showResults(kit, outcome.methodName, state.textLine);
}

}  // namespace quindle::picking
