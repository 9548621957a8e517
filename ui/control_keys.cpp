/*
 * Maps four keys to form action codes from an item without focus; both methods must list the same
 * keys, or a claimed key would do nothing.
 */
#include "ui/control_keys.h"

namespace quindle::ui {

bool ControlKeys::claims(KeyCode key) const { return key == kTab || key == kShiftTab || key == kF10 || key == kEsc; }

std::uint8_t ControlKeys::pressHotKey(KeyCode key) {
  switch (key) {
    case kTab: return form_action::kNextItem;
    case kShiftTab: return form_action::kPreviousItem;
    case kF10: return form_action::kFinished;
    case kEsc: return form_action::kEscaped;
    default: return form_action::kNone;
  }
}

}  // namespace quindle::ui
