// Follows the DEC private modes (CSI ? n h / l / s / r) a program switches in its output, so a test can tell
// which of them it left changed on the way out; libvterm does not report all of these.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quindle::e2e {

class PrivateModeTracker {
 public:
  // Bytes in the order the program wrote them; a sequence may be split across calls.
  void feed(std::string_view bytes);

  // The mode's state now: what the program last set, else what a terminal starts with (7 autowrap and 25 cursor
  // visible on, all others off).
  bool isOn(int mode) const;
  // Modes whose state now differs from a fresh terminal's, in ascending order.
  std::vector<int> modesChanged() const;
  // Modes that are on now but off in a fresh terminal (set and never reset).
  std::vector<int> modesLeftSet() const;
  // Every mode number the program switched at least once.
  std::vector<int> modesSeen() const;

  static bool defaultState(int mode);

 private:
  void finishSequence(char final);

  enum class State { ground, escape, csiStart, csiPrivate, csiOther };
  State state_ = State::ground;
  std::string parameters_;
  bool intermediate_ = false;
  std::map<int, bool> modes_;
  std::map<int, bool> saved_;
};

std::string describeModes(const std::vector<int>& modes);

}  // namespace quindle::e2e
