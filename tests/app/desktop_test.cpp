/*
 * Draws the desktop, its status line and the kit's controls on a virtual machine and compares the
 * resulting cells with the layout. Columns and rows count from 1 on a screen of 80 by 25. A colour
 * is one attribute byte, background in the high hexadecimal digit and text in the low one, so 0x74
 * is colour 4 on colour 7. The first three tests read the live frame; the last one works from a
 * saved copy and the display's history, because its window and its menu are not on the screen
 * together.
 */
#include "app/desktop.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/virtual/virtual_machine.h"
#include "support/frame_text.h"
#include "ui/form_button.h"
#include "ui/pull_down_menu.h"
#include "ui/radio_group.h"
#include "ui/text_field.h"
#include "ui/text_list.h"
#include "ui/window.h"

namespace quindle::app {
namespace {

using platform::virtual_machine::VirtualMachine;

// vm is declared before kit because members are built in that order and the kit is made from
// vm.machine().
class DesktopTest : public ::testing::Test {
 protected:
  VirtualMachine vm;
  ui::Kit kit{vm.machine()};
  // A reference to the live screen: a test that wants to keep a moment has to copy it.
  const platform::Frame& frame() { return vm.display.frame(); }
  std::string text(int column, int row, int length) { return test_support::frameText(frame(), column, row, length); }
};

// The branches divide the screen with no cell left over: rows 1 and 25, the logo's box in rows 5
// to 11 and columns 3 to 78, and the background pattern for the rest. A stray write anywhere
// therefore fails here.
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
          // The literal is indexed by column: column 2 reads character 0 and column 12 reads
          // character 10, the last of eleven. A text of another length needs new column limits.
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
        // The logo starts two columns inside the box; rows 5 and 11 and columns 3 and 4 around it
        // must be blank.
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
  // A length of 71 reaches from column 5 to 75, and one of 69 to column 73.
  const int lengths[] = {71, 69, 69, 69, 69};
  for (int i = 0; i < 5; ++i) {
    const int row = 6 + i;
    // The row is written from column 5; everything after its length stays a blank of the box.
    int blocks = 0;
    for (int c = 5; c < 5 + lengths[i]; ++c) blocks += frame().at(c, row).character != 0x20;
    // A lower bound on the inked cells instead of the exact drawing, so the letters may change
    // shape while a missing or nearly empty row still fails.
    EXPECT_GT(blocks, 20) << "row " << row;
    for (int c = 5 + lengths[i]; c <= 78; ++c) EXPECT_EQ(frame().at(c, row).character, 0x20) << c << "," << row;
  }
  // The first and last columns of the widest rows carry ink, so the rows really are that long.
  EXPECT_NE(frame().at(5 + 68, 10).character, 0x20);
  EXPECT_NE(frame().at(5, 6).character, 0x20);
}

TEST_F(DesktopTest, StatusLineKeepsTheBarColourAndClearsTheOldWord) {
  drawDesktop(kit);
  // OFF goes first so that ON has to cover it: without its trailing blank the bar would then read
  // "Music: ONF".
  writeStatusLine(kit, false);
  EXPECT_EQ(text(70, 25, 10), "Music: OFF");
  writeStatusLine(kit, true);
  EXPECT_EQ(text(70, 25, 10), "Music: ON ");
  for (int c = 70; c <= 79; ++c) EXPECT_EQ(frame().at(c, 25).attribute, 0x70);
}

// The scheme as the kit draws with it: each part of a window, the menu and a form's items in the program's
// colours. The kit starts with colours of its own, so a part the scheme does not reach shows here.
TEST_F(DesktopTest, EveryPartOfTheKitIsDrawnInTheSchemesColours) {
  // The scheme has to be in place before anything is drawn, since a cell keeps the attribute it
  // was written with.
  setColourScheme(kit);
  ui::TextScreen& screen = kit.screen();
  const ui::FormColours& colours = kit.formColours;
  ui::TextField field(20, 16, 10, 10);
  field.setLabel("Name:");
  field.draw(screen, colours, false);
  ui::RadioGroup group(40, 14, 58, 19, "Pick");
  ui::RadioGroup focusedGroup(60, 14, 78, 19, "Pick");
  for (ui::RadioGroup* g : {&group, &focusedGroup}) {
    g->addChoice("~A~lpha");
    g->addChoice("~B~eta");
  }
  group.draw(screen, colours, false);
  focusedGroup.draw(screen, colours, true);
  ui::FormButton(10, 22, " ~Y~es ", 12).draw(screen, colours, false);
  ui::FormButton(20, 22, " ~N~o ", 13).draw(screen, colours, true);

  ui::Window window(kit);
  window.setWindowSize(10, 5, 30, 10, ui::kFrameSingle);
  window.setWindowTitle(" Box ");
  window.drawWindow();
  // A copy, not a reference: disposing of the window and running the menu both change the live
  // frame.
  const platform::Frame withWindow = frame();
  window.disposeWindow();

  ui::TextList lines;
  // A line starting with a backslash is a heading and the lines after it are its entries; the
  // tildes enclose the hot key.
  for (const char* line : {"\\ ~F~ile \"\"", " ~O~pen \"\"1", " ~Q~uit \"\"2", "\\ ~E~dit \"\"", " ~U~ndo \"\"3"}) {
    lines.addLine(line);
  }
  ui::PullDownMenu menu(kit);
  menu.build(lines);
  // Entry 2 under heading 1 is Quit, which the table below expects in 0x78 on row 4.
  menu.setEntryActive(1, 2, false);
  // No input is scripted, so the menu opens, finds nothing to read and throws while its pull-down
  // is showing. That leaves the open menu as the last frame in the display's history.
  EXPECT_THROW(menu.runMenu(ui::kEnter), platform::virtual_machine::InputExhausted);
  const platform::Frame& withMenu = vm.display.shown().back().frame;

  // shown is a reference, so both frames must outlive the table.
  struct Part {
    const char* what;
    const platform::Frame& shown;
    int column, row;
    std::uint8_t attribute;
  } parts[] = {
      {"a window's frame", withWindow, 10, 5, 0x19},
      {"its close icon", withWindow, 13, 5, 0x1A},
      {"its title", withWindow, 19, 5, 0x1A},
      {"its interior", withWindow, 20, 7, 0x1F},
      {"its shadow", withWindow, 31, 6, 0x08},
      {"the highlighted heading", withMenu, 2, 1, 0x20},
      {"its hot key", withMenu, 3, 1, 0x24},
      {"another heading", withMenu, 8, 1, 0x70},
      {"its hot key", withMenu, 9, 1, 0x74},
      {"the pull-down's frame", withMenu, 1, 2, 0x70},
      {"the highlighted entry", withMenu, 2, 3, 0x20},
      {"its hot key", withMenu, 3, 3, 0x24},
      {"an entry that cannot be chosen", withMenu, 3, 4, 0x78},
      {"a field's label", withWindow, 14, 16, 0x1F},
      {"a field", withWindow, 20, 16, 0x70},
      {"a radio group's title", withWindow, 40, 14, 0x1F},
      {"a choice", withWindow, 46, 16, 0x1F},
      {"its hot key", withWindow, 45, 16, 0x1E},
      {"the focused group's lit choice", withWindow, 66, 16, 0x1A},
      {"its hot key", withWindow, 65, 16, 0x15},
      {"a button", withWindow, 10, 22, 0x20},
      {"its hot key", withWindow, 11, 22, 0x2E},
      {"the focused button", withWindow, 20, 22, 0x2F},
      {"its hot key", withWindow, 21, 22, 0x2E},
  };
  for (const Part& p : parts) {
    EXPECT_EQ(p.shown.at(p.column, p.row).attribute, p.attribute) << p.what << " at " << p.column << "," << p.row;
  }
}

}  // namespace
}  // namespace quindle::app
