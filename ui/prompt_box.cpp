#include "ui/prompt_box.h"

#include <array>
#include <cctype>
#include <utility>

#include "ui/button_label.h"
#include "ui/cursor_keeper.h"

namespace quindle::ui {

namespace {

constexpr std::uint8_t kFinished = 3;
constexpr std::uint8_t kEscaped = 4;
constexpr std::size_t kMostButtons = 3;

bool isHotKey(KeyCode code, KeyCode hotKey) {
  if (hotKey == kNoKey) return false;
  if (code < 256 && hotKey < 256) {
    return std::toupper(static_cast<unsigned char>(code)) == std::toupper(static_cast<unsigned char>(hotKey));
  }
  return code == hotKey;
}

}  // namespace

PromptBox::PromptBox(Kit& kit) : MessageBox(kit) { initPromptBox(1, ""); }

void PromptBox::initPromptBox(int frameStyle, std::string title) {
  initMessageBox(frameStyle, std::move(title));
  buttons_ = {{"  ~O~K  ", 'O', kFinished}, {" ~C~ancel ", 'C', kEscaped}};
}

void PromptBox::setButton(int index, std::string label, KeyCode hotKey, std::uint8_t code) {
  if (index < 1 || static_cast<std::size_t>(index) > kMostButtons) return;
  const auto i = static_cast<std::size_t>(index - 1);
  if (i >= buttons_.size()) buttons_.resize(i + 1);
  buttons_[i] = {std::move(label), hotKey, code};
}

int PromptBox::minimumWidth() const {
  int width = static_cast<int>(buttons_.size()) + 1;
  for (const Button& b : buttons_) width += labelWidth(b.label);
  return width;
}

Area PromptBox::boxArea() const { return areaFor(minimumWidth()); }

int PromptBox::buttonColumn(std::size_t index, int frameWidth) const {
  int total = 0;
  for (const Button& b : buttons_) total += labelWidth(b.label);
  const int gap = (frameWidth - total) / static_cast<int>(buttons_.size() + 1);
  int column = gap;
  for (std::size_t i = 0; i < index && i < buttons_.size(); ++i) column += labelWidth(buttons_[i].label) + gap;
  return column;
}

void PromptBox::drawButtons(std::size_t focus) {
  const std::array<std::uint8_t, 4>& colours = kit_.formColours.group(2);
  const int width = window_.frameArea().width();
  const int row = static_cast<int>(lines_.size()) + 1;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const bool focused = i == focus;
    drawLabel(kit_.screen(), buttonColumn(i, width), row, buttons_[i].label, colours[focused ? 2 : 0],
              colours[focused ? 3 : 1]);
  }
}

std::uint8_t PromptBox::showPrompt() {
  const CursorKeeper cursor(kit_.screen());
  drawBox(minimumWidth());
  const std::size_t count = buttons_.size();
  std::size_t focus = 0;
  drawButtons(focus);

  std::uint8_t result = kEscaped;
  for (bool chosen = false; !chosen;) {
    const KitEvent e = window_.getWindowEvent();
    if (e.code == kWindowClosed) return kEscaped;  // the window is gone already

    std::size_t button = count;  // none
    if (e.mouse) {
      if (e.code != kLeftButton) continue;
      // Positions follow the window when it has been dragged.
      const Area& frame = window_.frameArea();
      const int row = frame.top + static_cast<int>(lines_.size()) + 1;
      for (std::size_t i = 0; i < count && e.row == row; ++i) {
        const int first = frame.left + buttonColumn(i, frame.width());
        if (e.column >= first && e.column < first + labelWidth(buttons_[i].label)) button = i;
      }
    } else if (e.code == kTab || e.code == kShiftTab) {
      focus = (focus + (e.code == kTab ? 1 : count - 1)) % count;
      drawButtons(focus);
    } else if (e.code == kEnter) {
      button = focus;
    } else if (e.code == kEsc) {
      result = kEscaped;
      chosen = true;
    } else if (e.code == kF10) {
      result = kFinished;
      chosen = true;
    } else {
      for (std::size_t i = 0; i < count && button == count; ++i) {
        if (isHotKey(e.code, buttons_[i].hotKey)) button = i;
      }
    }
    if (button < count) {
      focus = button;
      drawButtons(focus);  // the chosen button shows the focus during the pause
      result = buttons_[button].code;
      chosen = true;
    }
  }
  removeAfterPause();
  return result;
}

}  // namespace quindle::ui
