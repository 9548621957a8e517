// Which of the program's screens stands, read from its text where each one puts it: the waits and checks of the
// program runs and the end-to-end runs alike. Each takes anything with text(column, row, length), 1-based on the
// program's own 80x25 screen (a frame through FrameText, a run, an emulated terminal).
#pragma once

#include <string>

#include "platform/cell.h"
#include "support/frame_text.h"

namespace quindle::test_support {

inline const std::string kTitleText = "Greyhollow's Lottery Number Generator";
inline const std::string kAboutDescription = "Show version and copyright information";

// A frame read as the predicates read a screen: the glyphs, in UTF-8, as a terminal shows them.
struct FrameText {
  const platform::Frame& frame;
  std::string text(int column, int row, int length) const { return frameGlyphs(frame, column, row, length); }
};

namespace screen_detail {
template <class Screen>
bool holds(const Screen& s, int column, int row, int length, const std::string& text) {
  return s.text(column, row, length).find(text) != std::string::npos;
}
}  // namespace screen_detail

inline constexpr auto titleShown = [](const auto& s) { return s.text(22, 7, 37) == kTitleText; };
// The menu bar, with no menu open or with one.
inline constexpr auto menuShown = [](const auto& s) {
  return s.text(1, 1, 31) == "   \u2261    Quindle    Options     ";
};
// The first menu open, its first item chosen.
inline constexpr auto firstMenuShown = [](const auto& s) {
  return menuShown(s) && s.text(2, 3, 10) == " About... " && s.text(18, 25, 38) == kAboutDescription;
};
inline constexpr auto aboutShown = [](const auto& s) { return s.text(32, 5, 15) == " About Quindle "; };
inline constexpr auto musicBoxShown = [](const auto& s) { return s.text(33, 9, 14) == " Music Toggle "; };
inline constexpr auto clockShown = [](const auto& s) { return s.text(33, 9, 12) == " VexlinTime "; };
inline constexpr auto optionsShown = [](const auto& s) { return s.text(34, 4, 13) == " Set Options "; };
inline constexpr auto profileShown = [](const auto& s) { return s.text(33, 3, 14) == " User Profile "; };
inline constexpr auto questionShown = [](const auto& s) { return s.text(31, 8, 18) == " Burning Question "; };
inline constexpr auto whoopsShown = [](const auto& s) { return s.text(35, 7, 9) == " Whoops! "; };
inline constexpr auto resultsShown = [](const auto& s) {
  return screen_detail::holds(s, 15, 10, 51, " Your Lottery Numbers ");
};
inline constexpr auto exitPromptShown = [](const auto& s) {
  return s.text(27, 13, 8) == "  Exit  " && s.text(43, 13, 8) == " Cancel " &&
         screen_detail::holds(s, 20, 9, 40, " Exit Quindle ");
};
inline constexpr auto environmentalMessageShown = [](const auto& s) {
  return s.text(31, 3, 18) == " Save the Vexlins ";
};
// The closing lines on the terminal's own screen, the program's gone (a terminal's, not a frame's).
inline constexpr auto farewellShown = [](const auto& s) {
  return !s.alternateScreen() && s.text(1, 1, 12) == "Hey, thanks ";
};

}  // namespace quindle::test_support
