/*
 * Fills a list from one reused string, overwrites that string, then disposes the list and adds to
 * it again. Entries must be independent copies, an empty line counts as an entry, and a disposed
 * list stays usable.
 */
#include "ui/text_list.h"

#include <gtest/gtest.h>

#include <string>

namespace quindle::ui {
namespace {

TEST(TextListTest, KeepsItsOwnCopiesInOrderUntilDisposed) {
  TextList list;
  std::string line = "\\  ~Q~uindle  \"Run Quindle or Exit Program\"";
  EXPECT_EQ(list.addLine(line), 0);
  line = " ~G~o \"Pick Lottery Numbers        \"201";
  EXPECT_EQ(list.addLine(line), 0);
  EXPECT_EQ(list.addLine(""), 0);
  // Same length, new characters: entry 1 would show them if the list referred to this string.
  line.assign(line.size(), 'x');

  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list.line(0), "\\  ~Q~uindle  \"Run Quindle or Exit Program\"");
  EXPECT_EQ(list.line(1), " ~G~o \"Pick Lottery Numbers        \"201");
  EXPECT_EQ(list.line(2), "");

  list.dispose();
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(list.addLine("again"), 0);
  EXPECT_EQ(list.lines(), std::vector<std::string>{"again"});
}

}  // namespace
}  // namespace quindle::ui
