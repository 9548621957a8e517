/*
 * Draws a boxed list of choices and turns hot keys, arrows, Space and clicks into a selection. The
 * selection counts from 1 with 0 for none, while the highlight counts from 0 and follows the arrow
 * keys without selecting. Hot keys, Space and clicks all go through select(), which brings the
 * highlight along, and focusArrives() lines the two up again.
 */
#include "ui/radio_group.h"

#include <algorithm>
#include <utility>

namespace quindle::ui {

namespace {

constexpr char kSelectedMark = '\xF9';

}  // namespace

RadioGroup::RadioGroup(int left, int top, int right, int bottom, std::string title)
    : left_(left), top_(top), right_(right), bottom_(bottom), title_(std::move(title)) {}

void RadioGroup::addChoice(std::string_view label) { choices_.emplace_back(label); }

void RadioGroup::select(int choice) {
  if (choice < 1 || choice > static_cast<int>(choices_.size())) return;
  selected_ = choice;
  highlight_ = choice - 1;
}

void RadioGroup::draw(TextScreen& screen, const FormColours& colours, bool focused) const {
  const std::array<std::uint8_t, 4>& frame = colours.group(1);
  const std::uint8_t frameColour = frame[focused ? 2 : 0];
  screen.writeText(left_, top_, frameColour, title_);
  screen.drawFrame(left_, top_ + 1, right_, bottom_, frameColour, focused ? kFrameDouble : kFrameSingle);
  const std::array<std::uint8_t, 4>& choice = colours.group(3);
  for (std::size_t i = 0; i < choices_.size(); ++i) {
    const bool lit = focused && static_cast<int>(i) == highlight_;
    // Entries 0 and 1 colour the text and hot key of a plain choice, 2 and 3 those of the
    // highlighted one.
    const std::uint8_t text = choice[lit ? 2 : 0];
    const std::uint8_t hot = choice[lit ? 3 : 1];
    const bool chosen = selected_ == static_cast<int>(i) + 1;
    const std::string marker = {'(', chosen ? kSelectedMark : ' ', ')', ' '};
    screen.writeText(left_ + 1, choiceRow(i), text, marker);
    choices_[i].draw(screen, left_ + 1 + static_cast<int>(marker.size()), choiceRow(i), text, hot);
  }
}

bool RadioGroup::claims(KeyCode key) const {
  return std::any_of(choices_.begin(), choices_.end(), [key](const HotLabel& c) { return c.matches(key); });
}

std::uint8_t RadioGroup::pressHotKey(KeyCode key) {
  for (std::size_t i = 0; i < choices_.size(); ++i) {
    if (choices_[i].matches(key)) {
      select(static_cast<int>(i) + 1);
      break;
    }
  }
  return form_action::kNone;
}

std::uint8_t RadioGroup::handleKey(KeyCode key) {
  const int count = static_cast<int>(choices_.size());
  // Leaving early on an empty group keeps the remainders below from dividing by zero.
  if (count == 0) return key == kEnter ? form_action::kNextItem : form_action::kNone;
  switch (key) {
    // Adding count - 1 steps back without going negative: with 3 choices, highlight 0 becomes 2 %
    // 3 = 2, the last.
    case kUp: highlight_ = (highlight_ + count - 1) % count; break;
    case kDown: highlight_ = (highlight_ + 1) % count; break;
    case kSpace: select(highlight_ + 1); break;
    case kEnter: return form_action::kNextItem;
    default: break;
  }
  return form_action::kNone;
}

bool RadioGroup::covers(int column, int row) const {
  return column >= left_ && column <= right_ && row >= top_ && row <= bottom_;
}

std::uint8_t RadioGroup::click(int column, int row) {
  for (std::size_t i = 0; i < choices_.size(); ++i) {
    // The strict comparisons leave out the frame's side columns.
    if (row == choiceRow(i) && column > left_ && column < right_) select(static_cast<int>(i) + 1);
  }
  return form_action::kNone;
}

// A highlight moved but not confirmed with Space is forgotten here.
void RadioGroup::focusArrives() { highlight_ = selected_ > 0 ? selected_ - 1 : 0; }

}  // namespace quindle::ui
