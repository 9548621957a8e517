/*
 * Works out which private modes a byte stream leaves on or off. feed runs a small state machine
 * whose state lasts between calls, and passes each complete private sequence to finishSequence,
 * which updates the current and the saved modes. A mode missing from modes_ counts as being in its
 * default state, so the queries compare the recorded modes with defaultState.
 */
#include "tests/e2e/private_modes.h"

#include <charconv>

namespace quindle::e2e {

namespace {
constexpr char kEsc = 0x1B;
constexpr int kAutowrap = 7;
constexpr int kCursorVisible = 25;
}  // namespace

bool PrivateModeTracker::defaultState(int mode) { return mode == kAutowrap || mode == kCursorVisible; }

void PrivateModeTracker::feed(std::string_view bytes) {
  for (const char byte : bytes) {
    const auto u = static_cast<unsigned char>(byte);
    switch (state_) {
      case State::ground:
        if (byte == kEsc) state_ = State::escape;
        break;
      case State::escape:
        if (byte == '[') {
          state_ = State::csiStart;
        } else if (byte == 'c') {
          // RIS: a full reset puts every mode back to the terminal's defaults.
          modes_.clear();
          saved_.clear();
          state_ = State::ground;
        } else if (byte != kEsc) {
          state_ = State::ground;
        }
        break;
      // Lasts for one byte: it drops what the previous sequence left, then falls through for
      // anything but '?', since that byte may already be the final one, as in ESC [ H.
      case State::csiStart:
        parameters_.clear();
        intermediate_ = false;
        if (byte == '?') {
          state_ = State::csiPrivate;
          break;
        }
        state_ = State::csiOther;
        [[fallthrough]];
      case State::csiOther:
      case State::csiPrivate:
        if (byte == kEsc) {
          state_ = State::escape;
        } else if (u == 0x18 || u == 0x1A) {  // CAN and SUB abort a sequence
          state_ = State::ground;
        } else if (u >= 0x40 && u <= 0x7E) {
          // An intermediate byte such as '$' makes the sequence a different control function, so
          // it must not switch modes.
          if (state_ == State::csiPrivate && !intermediate_) finishSequence(byte);
          state_ = State::ground;
        } else if (u >= 0x20 && u <= 0x2F) {
          intermediate_ = true;
        } else if (u >= 0x30 && u <= 0x3F) {
          parameters_.push_back(byte);
        }
        break;
    }
  }
}

// One sequence may name several modes: with parameters "25;1049" and final 'l', both 25 and 1049
// are recorded as off.
void PrivateModeTracker::finishSequence(char final) {
  if (final != 'h' && final != 'l' && final != 's' && final != 'r') return;
  std::string_view rest = parameters_;
  while (!rest.empty()) {
    const auto end = rest.find(';');
    const std::string_view field = rest.substr(0, end);
    // rest moves on before the field is parsed, so an empty, malformed or overflowing number is
    // skipped and the later fields still count.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    int mode = 0;
    const auto [ptr, error] = std::from_chars(field.data(), field.data() + field.size(), mode);
    if (error != std::errc{} || ptr != field.data() + field.size()) continue;
    switch (final) {
      case 'h': modes_[mode] = true; break;
      case 'l': modes_[mode] = false; break;
      // Saves the effective state, default included, without touching modes_; saving alone
      // therefore does not make a mode count as seen.
      case 's': saved_[mode] = isOn(mode); break;
      case 'r': {
        // Restoring a mode never saved gives the terminal's default, as xterm does.
        const auto found = saved_.find(mode);
        modes_[mode] = found != saved_.end() ? found->second : defaultState(mode);
        break;
      }
      default: break;
    }
  }
}

bool PrivateModeTracker::isOn(int mode) const {
  const auto found = modes_.find(mode);
  return found != modes_.end() ? found->second : defaultState(mode);
}

std::vector<int> PrivateModeTracker::modesChanged() const {
  std::vector<int> changed;
  // A mode switched and then switched back stays in the map, so its value has to be compared.
  // After "?25l" alone, 25 is listed here but not by modesLeftSet.
  for (const auto& [mode, on] : modes_) {
    if (on != defaultState(mode)) changed.push_back(mode);
  }
  return changed;
}

std::vector<int> PrivateModeTracker::modesLeftSet() const {
  std::vector<int> left;
  for (const auto& [mode, on] : modes_) {
    if (on && !defaultState(mode)) left.push_back(mode);
  }
  return left;
}

std::vector<int> PrivateModeTracker::modesSeen() const {
  std::vector<int> seen;
  for (const auto& entry : modes_) seen.push_back(entry.first);
  return seen;
}

// {7, 25} gives "?7, ?25"; an empty list gives "none".
std::string describeModes(const std::vector<int>& modes) {
  std::string text;
  for (const int mode : modes) {
    if (!text.empty()) text += ", ";
    text += "?" + std::to_string(mode);
  }
  return text.empty() ? "none" : text;
}

}  // namespace quindle::e2e
