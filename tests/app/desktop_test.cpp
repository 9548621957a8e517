#include "app/desktop.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/virtual/virtual_machine.h"

namespace quindle::app {
namespace {

using platform::virtual_machine::VirtualMachine;

class DesktopTest : public ::testing::Test {
 protected:
  VirtualMachine vm;
  ui::Kit kit{vm.machine()};
  const platform::Frame& frame() { return vm.display.frame(); }
  std::string text(int column, int row, int length) {
    std::string s;
    for (int c = column; c < column + length; ++c) s.push_back(static_cast<char>(frame().at(c, row).character));
    return s;
  }
};

TEST_F(DesktopTest, EveryCellIsWhereTheLayoutPutsIt) {
  setColourScheme(kit);
  drawDesktop(kit);
  writeStatusLine(kit, true);

  const std::set<std::uint8_t> logoGlyphs{0xDB, 0xDD, 0xDE, 0xDF, 0x20};
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const platform::Cell cell = frame().at(column, row);
      SCOPED_TRACE(testing::Message() << "column " << column << ", row " << row);
      if (row == 1) {
        EXPECT_EQ(cell, (platform::Cell{0x20, 0x70}));
      } else if (row == 25) {
        if (column >= 2 && column <= 12) {
          EXPECT_EQ(cell, (platform::Cell{static_cast<std::uint8_t>("Quindle 1.2"[column - 2]), 0x74}));
        } else if (column == 16) {
          EXPECT_EQ(cell, (platform::Cell{0xB3, 0x70}));
        } else if (column >= 70 && column <= 79) {
          EXPECT_EQ(cell, (platform::Cell{static_cast<std::uint8_t>("Music: ON "[column - 70]), 0x70}));
        } else {
          EXPECT_EQ(cell, (platform::Cell{0x20, 0x70}));
        }
      } else if (row >= 5 && row <= 11 && column >= 3 && column <= 78) {
        EXPECT_EQ(cell.attribute, 0x2A);
        if (row >= 6 && row <= 10 && column >= 5) {
          EXPECT_TRUE(logoGlyphs.count(cell.character));
        } else {
          EXPECT_EQ(cell.character, 0x20);
        }
      } else {
        EXPECT_EQ(cell, (platform::Cell{0xB1, 0x72}));
      }
    }
  }
  EXPECT_FALSE(frame().cursor.visible);
}

TEST_F(DesktopTest, LogoRowsHaveTheirLengthsAndSpellSomething) {
  drawDesktop(kit);
  const int lengths[] = {71, 69, 69, 69, 69};
  for (int i = 0; i < 5; ++i) {
    const int row = 6 + i;
    // The row is written from column 5; everything after its length stays a blank of the box.
    int blocks = 0;
    for (int c = 5; c < 5 + lengths[i]; ++c) blocks += frame().at(c, row).character != 0x20;
    EXPECT_GT(blocks, 20) << "row " << row;
    for (int c = 5 + lengths[i]; c <= 78; ++c) EXPECT_EQ(frame().at(c, row).character, 0x20) << c << "," << row;
  }
  // The first and last columns of the widest rows carry ink, so the rows really are that long.
  EXPECT_NE(frame().at(5 + 68, 10).character, 0x20);
  EXPECT_NE(frame().at(5, 6).character, 0x20);
}

TEST_F(DesktopTest, StatusLineKeepsTheBarColourAndClearsTheOldWord) {
  drawDesktop(kit);
  writeStatusLine(kit, false);
  EXPECT_EQ(text(70, 25, 10), "Music: OFF");
  writeStatusLine(kit, true);
  EXPECT_EQ(text(70, 25, 10), "Music: ON ");
  for (int c = 70; c <= 79; ++c) EXPECT_EQ(frame().at(c, 25).attribute, 0x70);
}

TEST_F(DesktopTest, ColourSchemeReachesTheKit) {
  setColourScheme(kit);
  EXPECT_EQ(kit.look.window.border, 0x19);
  EXPECT_EQ(kit.look.window.body, 0x1F);
  EXPECT_EQ(kit.look.window.title, 0x1A);
  EXPECT_EQ(kit.look.window.icons, 0x1A);
  const ui::MenuLook& m = kit.look.menu;
  EXPECT_EQ((std::array<std::uint8_t, 8>{m.border, m.title, m.icons, m.highlightHot, m.highlight, m.normalHot, m.normal,
                                         m.inactive}),
            (std::array<std::uint8_t, 8>{0x70, 0x70, 0x70, 0x24, 0x20, 0x74, 0x70, 0x78}));
  EXPECT_EQ(kit.formColours.group(1), (std::array<std::uint8_t, 4>{0x1F, 0x1F, 0x1F, 0x1F}));
  EXPECT_EQ(kit.formColours.group(2), (std::array<std::uint8_t, 4>{0x20, 0x2E, 0x2F, 0x2E}));
  EXPECT_EQ(kit.formColours.group(3), (std::array<std::uint8_t, 4>{0x1F, 0x1E, 0x1A, 0x15}));
  EXPECT_EQ(kit.formColours.group(5), (std::array<std::uint8_t, 4>{0x70, 0x70, 0x70, 0x70}));
  EXPECT_EQ(kit.formColours.description, 0);
  EXPECT_EQ(kit.shadow.position, ui::ShadowStyle::rightBelow);
  EXPECT_EQ(kit.shadow.attribute, 0x08);
  EXPECT_EQ(kit.shadow.character, 0x20);
  EXPECT_EQ(kit.shadow.width, 2);
  EXPECT_EQ(kit.shadow.depth, 1);
}

}  // namespace
}  // namespace quindle::app
