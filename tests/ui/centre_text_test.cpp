#include "ui/centre_text.h"

#include <gtest/gtest.h>

namespace quindle::ui {
namespace {

TEST(CentreText, PlacesTheTextAfterHalfTheSpareWidth) {
  struct Case {
    const char* text;
    int width;
    char fill;
    const char* expected;
  } cases[] = {
      {"ab", 6, ' ', "  ab  "},
      {"abc", 6, '.', ".abc.."},  // the odd spare column goes to the right
      {"", 3, '-', "---"},
      {"abcdef", 6, ' ', "abcdef"},
      {"abcdefg", 4, ' ', "abcdefg"},  // a longer text comes back unchanged
      {" Are you sure you want to exit? ", 40, ' ', "     Are you sure you want to exit?     "},
  };
  for (const Case& c : cases) EXPECT_EQ(centreText(c.text, c.width, c.fill), c.expected) << c.text;
}

}  // namespace
}  // namespace quindle::ui
