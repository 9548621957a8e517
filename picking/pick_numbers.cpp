#include "picking/pick_numbers.h"

#include <algorithm>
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

void showWhoops(ui::Kit& kit) {
  ui::MessageBox box(kit);
  box.initMessageBox(ui::kFrameSingle, " Whoops! ");
  for (std::string_view line : kWhoopsLines) addNoticeLine(box, line);
  box.showMessage();
  box.disposeBox();
}

void showPleaseNote(ui::Kit& kit, std::string_view name) {
  ui::MessageBox box(kit);
  box.initMessageBox(ui::kFrameSingle, " PLEASE NOTE! ");
  addNoticeLine(box, "");
  addNoticeLine(box, "You have selected the following method:");
  addNoticeLine(box, "");
  addNoticeLine(box, name);
  addNoticeLine(box, "");
  for (std::string_view line : kPraiseLines) addNoticeLine(box, line);
  addNoticeLine(box, "");
  box.showMessage();
  box.disposeBox();
}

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
        do {
          accepted = true;
          picked[i] = static_cast<std::uint8_t>(random.random(high) + 1);
          for (std::size_t j = i; j-- > 0;) {
            if (picked[j] == picked[i]) accepted = false;
          }
        } while (!accepted);
      }
      // Exchange sort in place, smallest first: each pass bubbles the least of the rest down to place i.
      for (std::size_t i = 1; i < kNumbersPicked; ++i) {
        for (std::size_t j = kNumbersPicked - 1; j >= i; --j) {
          if (picked[j - 1] > picked[j]) std::swap(picked[j - 1], picked[j]);
        }
      }
      break;
    case GenerationMethod::custodianDulo:
      for (std::size_t i = kNumbersPicked; i >= 1; --i) picked[i - 1] = static_cast<std::uint8_t>(high + 1 - i);
      break;
  }
  return picked;
}

std::string numbersLine(const PickedNumbers& numbers) {
  std::string line;
  for (std::uint8_t n : numbers) {
    line += std::to_string(n);
    line += ' ';
  }
  return line;
}

void pickNumbers(profile::ProgramState& state, ui::Kit& kit, RandomGenerator& random) {
  ui::flushKeyboard(kit.input());
  const std::string name = methodName(state.method);
  if (name.empty()) return;  // no method of ours: nothing to pick, as for a command id of no entry
  if (state.method == GenerationMethod::custodianDulo && !state.profilePresent) {
    showWhoops(kit);
    return;
  }
  const PickedNumbers picked = pickSix(state.method, state.profile.highNumber, random);
  if (state.method != GenerationMethod::custodianDulo) showPleaseNote(kit, name);
  state.textLine = numbersLine(picked);
  showResults(kit, name, state.textLine);
}

}  // namespace quindle::picking
