#include "ui/message_box.h"

#include <algorithm>
#include <array>
#include <utility>

#include "ui/button_label.h"
#include "ui/cursor_keeper.h"

namespace quindle::ui {

namespace {

constexpr const char* kOkLabel = "  ~O~K  ";
constexpr int kOkPlace = 8;  // the label's length with its "~" marks places it
constexpr int kNarrowest = 12;
constexpr int kWidest = 76;
constexpr int kTitleRoom = 10;      // columns a box keeps beside its title
constexpr int kRowsBesideText = 4;  // frame, button row, one row below
constexpr std::uint16_t kClosingPauseMs = 100;

bool closesMessage(const KitEvent& e, const Area& button) {
  if (e.mouse) {
    return e.code == kLeftButton && e.row == button.top && e.column >= button.left && e.column <= button.right;
  }
  return e.code == kEnter || e.code == kEsc || e.code == 'O' || e.code == 'o';
}

}  // namespace

MessageBox::MessageBox(Kit& kit) : kit_(kit), window_(kit) { window_.initMoveableWindow(); }

void MessageBox::initMessageBox(int frameStyle, std::string title) {
  disposeBox();
  frameStyle_ = frameStyle;
  title_ = std::move(title);
  window_.initMoveableWindow();
}

void MessageBox::addLine(std::string text) { lines_.push_back(std::move(text)); }

Area MessageBox::areaFor(int minimumWidth) const {
  int width = std::max(static_cast<int>(title_.size()) + kTitleRoom, minimumWidth);
  for (const std::string& line : lines_) width = std::max(width, static_cast<int>(line.size()));
  if (width < kNarrowest) width = kNarrowest;
  // Wider than 76 the frame would start left of column 1: such a box is cut to fit the screen.
  if (width > kWidest) width = kWidest;
  width += 2;
  const int height = static_cast<int>(lines_.size()) + kRowsBesideText;
  const int left = (platform::kScreenColumns - width) / 2;
  const int top = (platform::kScreenRows - height) / 2;
  return {left, top, left + width - 1, top + height - 1};
}

Area MessageBox::boxArea() const { return areaFor(0); }

void MessageBox::drawBox(int minimumWidth) {
  const Area box = areaFor(minimumWidth);
  window_.setWindowSize(box.left, box.top, box.right, box.bottom, frameStyle_);
  window_.setWindowTitle(title_);
  window_.drawWindow();
  TextScreen& screen = kit_.screen();
  for (std::size_t k = 0; k < lines_.size(); ++k) screen.writeChars(1, static_cast<int>(k) + 1, lines_[k]);
}

void MessageBox::showMessage() {
  const CursorKeeper cursor(kit_.screen());
  drawBox(0);
  const int column = (window_.frameArea().width() - kOkPlace) / 2;
  const int width = labelWidth(kOkLabel);
  const int row = static_cast<int>(lines_.size()) + 1;
  const std::array<std::uint8_t, 4>& colours = kit_.formColours.group(2);
  drawLabel(kit_.screen(), column, row, kOkLabel, colours[2], colours[3]);

  for (;;) {
    const KitEvent e = window_.getWindowEvent();
    if (e.code == kWindowClosed) return;  // the window is gone already
    // The button moves with the window when it is dragged.
    const Area& frame = window_.frameArea();
    const Area button{frame.left + column, frame.top + row, frame.left + column + width - 1, frame.top + row};
    if (closesMessage(e, button)) break;
  }
  removeAfterPause();
}

void MessageBox::removeAfterPause() {
  kit_.clock().waitMs(kClosingPauseMs);
  window_.disposeWindow();
}

void MessageBox::disposeBox() {
  window_.disposeWindow();
  lines_.clear();
  title_.clear();
}

}  // namespace quindle::ui
