#include "support/screen_predicates.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace quindle::test_support {
namespace {

// Every screen the predicates name, reached on the virtual machine: each predicate holds on its own screen (and
// the one a box stands over) and on no other, so a wait for one cannot end on another.
TEST(ScreenPredicates, EachHoldsOnItsOwnScreenOnly) {
  using Predicate = std::function<bool(const FrameText&)>;
  const std::vector<std::pair<std::string, Predicate>> predicates = {
      {"title", titleShown},
      {"first menu", firstMenuShown},
      {"about", aboutShown},
      {"music", musicBoxShown},
      {"clock", clockShown},
      {"options", optionsShown},
      {"profile", profileShown},
      {"question", questionShown},
      {"whoops", whoopsShown},
      {"results", resultsShown},
      {"exit prompt", exitPromptShown},
      {"environmental message", environmentalMessageShown},
  };
  struct Case {
    const char* what;
    std::vector<ui::KeyCode> keys;  // after the title
    std::set<std::string> holding;
  } cases[] = {
      {"the first menu", {}, {"first menu"}},
      {"About", {ui::kEnter}, {"about"}},
      {"Go without a profile", {ui::kRight, 'g'}, {"whoops"}},
      {"Music", {ui::kAltO, 'm'}, {"music"}},
      {"Options", {ui::kAltO, ui::kEnter}, {"options"}},
      {"the clock over the options", {ui::kAltO, ui::kEnter, ui::kAltT}, {"options", "clock"}},
      {"the profile", {ui::kAltO, ui::kDown, ui::kEnter}, {"profile"}},
      {"the save question over the profile", {ui::kAltO, ui::kDown, ui::kEnter, ui::kF10}, {"profile", "question"}},
      {"Mathematical's numbers", {ui::kAltO, ui::kEnter, 'm', ui::kF10, ui::kLeft, 'g', ui::kEnter}, {"results"}},
      {"Exit", {ui::kAltX}, {"exit prompt"}},
      {"the closing message", {ui::kAltX, ui::kEnter}, {"environmental message"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun run;
    run.pressDuringTitle();
    run.press(c.keys);
    EXPECT_EQ(run.run(), -1);
    const FrameText screen{run.screen()};
    for (const auto& [name, holds] : predicates) EXPECT_EQ(holds(screen), c.holding.contains(name)) << name;
  }
}

}  // namespace
}  // namespace quindle::test_support
