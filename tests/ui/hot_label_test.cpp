// The hot key of a label, as the menu, the buttons, the radio groups and the boxes all match it.
#include "ui/hot_label.h"

#include <gtest/gtest.h>

namespace quindle::ui {
namespace {

// Case is ignored for the plain letters only: 'm' finds a marked 'M', but 0x90 does not find 0x82,
// though code page 437 has them as the two cases of one letter. Codes from 256 up compare whole,
// so kF1 matches itself while kF1 - 256 = 0x3B, its bare scan code, does not.
TEST(HotLabel, AKeyMatchesTheHotKeyInEitherCaseAndNothingElse) {
  struct Case {
    const char* what;
    HotLabel label;
    KeyCode key;
    bool matches;
  } cases[] = {
      {"the marked letter", HotLabel("~M~athematical"), 'M', true},
      {"in lower case", HotLabel("~M~athematical"), 'm', true},
      {"a lower-case mark, upper case typed", HotLabel(" E~x~it "), 'X', true},
      {"another letter of the label", HotLabel("~M~athematical"), 'a', false},
      {"the letter's Alt key", HotLabel("~M~athematical"), 256 + 0x32, false},
      {"no key", HotLabel("~M~athematical"), kNoKey, false},
      {"a label without a mark", HotLabel("   OK   "), 'O', false},
      {"code page 437 letters have no case here", HotLabel("~\x82~t\x82"), 0x90, false},
      {"a code page 437 letter itself", HotLabel("~\x82~t\x82"), 0x82, true},
      {"a hot key given apart", HotLabel(" Retry ", 'R'), 'r', true},
      {"given as none, the mark does not count", HotLabel(" ~R~etry ", kNoKey), 'R', false},
      {"a key without a character", HotLabel(" Help ", kF1), kF1, true},
      {"the same scan code is no character", HotLabel(" Help ", kF1), kF1 - 256, false},
  };
  // The description goes into the failure message, since the row is otherwise hard to tell from
  // two differing booleans.
  for (const Case& c : cases) EXPECT_EQ(c.label.matches(c.key), c.matches) << c.what;
}

}  // namespace
}  // namespace quindle::ui
