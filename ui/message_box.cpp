#include "ui/message_box.h"

#include <algorithm>
#include <utility>

#include "ui/control_keys.h"
#include "ui/cursor_keeper.h"
#include "ui/form_button.h"
#include "ui/kit_error.h"

namespace quindle::ui {

namespace {

constexpr const char* kOkLabel = "  ~O~K  ";
constexpr int kOkPlace = 8;  // the label's length with its "~" marks places it
constexpr int kNarrowest = 12;
constexpr int kWidest = 76;
constexpr int kTitleRoom = 10;      // columns a box keeps beside its title
constexpr int kRowsBesideText = 4;  // frame, button row, one row below
constexpr std::uint16_t kClosingPauseMs = 100;

// The box's text: characters only, so that the lines take the body colour of the window.
class BoxLines : public FormItem {
 public:
  explicit BoxLines(const std::vector<std::string>& lines) : lines_(lines) {}
  bool focusable() const override { return false; }
  void draw(TextScreen& screen, const FormColours&, bool) const override {
    for (std::size_t k = 0; k < lines_.size(); ++k) screen.writeChars(1, static_cast<int>(k) + 1, lines_[k]);
  }

 private:
  std::vector<std::string> lines_;
};

// What every box takes, and what only a prompt takes as well.
bool takenByEveryBox(KeyCode key) { return key == kEnter || key == kEsc || key == kLeftButton; }
bool takenByAPrompt(KeyCode key) { return key == kTab || key == kShiftTab || key == kF10; }

}  // namespace

MessageBox::MessageBox(Kit& kit) : kit_(kit), form_(kit) {}

void MessageBox::initMessageBox(int frameStyle, std::string title) {
  disposeBox();
  frameStyle_ = frameStyle;
  title_ = std::move(title);
  form_.formWindow().initMoveableWindow();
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

std::optional<std::uint8_t> MessageBox::runBox(const Area& frame, const std::vector<BoxButton>& buttons, Keys keys) {
  const CursorKeeper cursor(kit_.screen());
  orKitError(kWindowShortage, [&] {
    form_.clearItems();
    form_.add<ControlKeys>();
    form_.add<BoxLines>(lines_);
    const int row = static_cast<int>(lines_.size()) + 1;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      form_.add<FormButton>(buttons[i].column, row, buttons[i].label,
                            static_cast<std::uint8_t>(form_action::kFirstButtonCode + i));
    }
    // Other keys, a double click among them, do nothing in a box.
    const bool prompt = keys == Keys::prompt;
    form_.setKeyHook([prompt, buttons](KeyCode& key, std::uint8_t&, std::uint8_t&, std::uint16_t&) {
      const bool hotKey =
          std::any_of(buttons.begin(), buttons.end(), [key](const auto& b) { return b.label.matches(key); });
      if (!hotKey && !takenByEveryBox(key) && !(prompt && takenByAPrompt(key))) key = kNoKey;
      return form_action::kNone;
    });
  });
  Window& window = form_.formWindow();
  window.setWindowSize(frame.left, frame.top, frame.right, frame.bottom, frameStyle_);
  window.setWindowTitle(title_);

  form_.drawForm();
  const std::uint8_t end = form_.runForm();
  if (!window.drawn()) return std::nullopt;  // the close icon: the window is gone already
  kit_.clock().waitMs(kClosingPauseMs);
  form_.disposeForm();
  return end;
}

void MessageBox::showMessage() {
  const Area frame = areaFor(0);
  const std::vector<BoxButton> ok = orKitError(kWindowShortage, [&] {
    return std::vector<BoxButton>{{HotLabel(kOkLabel), (frame.width() - kOkPlace) / 2}};
  });
  runBox(frame, ok, Keys::message);
}

void MessageBox::disposeBox() {
  form_.disposeForm();
  lines_.clear();
  title_.clear();
}

}  // namespace quindle::ui
