/*
 * Puts a row of buttons under the lines of a message box and turns the way the box ended into a
 * code for the caller. showPrompt sizes the frame, places the labels and translates what runBox
 * returns.
 */
#include "ui/prompt_box.h"

#include <utility>

#include "ui/kit_error.h"

namespace quindle::ui {

namespace {

constexpr std::size_t kMostButtons = 3;

}  // namespace

PromptBox::PromptBox(Kit& kit) : MessageBox(kit) { initPromptBox(1, ""); }

void PromptBox::initPromptBox(int frameStyle, std::string title) {
  initMessageBox(frameStyle, std::move(title));
  buttons_ = {{HotLabel("  ~O~K  ", 'O'), form_action::kFinished},
              {HotLabel(" ~C~ancel ", 'C'), form_action::kEscaped}};
}

void PromptBox::setButton(int index, std::string label, KeyCode hotKey, std::uint8_t code) {
  if (index < 1 || static_cast<std::size_t>(index) > kMostButtons) return;
  const auto i = static_cast<std::size_t>(index - 1);
  // Setting button 3 while there are two adds it; initPromptBox goes back to two.
  if (i >= buttons_.size()) buttons_.resize(i + 1);
  buttons_[i] = {HotLabel(label, hotKey), code};
}

int PromptBox::minimumWidth() const {
  // One column before each button and one after the last: labels of 6 and 8 columns need 3 + 14 =
  // 17.
  int width = static_cast<int>(buttons_.size()) + 1;
  for (const Button& b : buttons_) width += b.label.width();
  return width;
}

Area PromptBox::boxArea() const { return areaFor(minimumWidth()); }

int PromptBox::buttonColumn(std::size_t index, int frameWidth) const {
  int total = 0;
  for (const Button& b : buttons_) total += b.label.width();
  // In a frame 19 wide, labels of 6 and 8 leave a gap of (19 - 14) / 3 = 1, so they start at
  // columns 1 and 8.
  const int gap = (frameWidth - total) / static_cast<int>(buttons_.size() + 1);
  int column = gap;
  for (std::size_t i = 0; i < index && i < buttons_.size(); ++i) column += buttons_[i].label.width() + gap;
  return column;
}

std::uint8_t PromptBox::showPrompt() {
  const Area frame = areaFor(minimumWidth());
  const std::vector<BoxButton> shown = orKitError(kWindowShortage, [&] {
    std::vector<BoxButton> placed;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
      placed.push_back({buttons_[i].label, buttonColumn(i, frame.width())});
    }
    return placed;
  });
  const std::optional<std::uint8_t> end = runBox(frame, shown, Keys::prompt);
  if (!end) return form_action::kEscaped;
  // F10 and Esc end the box with 3 and 4, a button with its own code.
  if (*end < form_action::kFirstButtonCode) return *end;
  // Button results count up from kFirstButtonCode in the order of buttons_, so the difference is
  // the index.
  return buttons_[static_cast<std::size_t>(*end - form_action::kFirstButtonCode)].code;
}

}  // namespace quindle::ui
