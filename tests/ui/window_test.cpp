/*
 * Draws windows on a simulated screen, feeds them queued key and mouse input, and compares the
 * cells with frames captured beforehand. Drawing covers a frame, an interior and a shadow, and
 * hands the kit's writer the interior as its area; disposing must give back both the covered cells
 * and the earlier area. Input is queued before getWindowEvent is called, since that call consumes
 * it and turns some of it into closing or moving the window.
 */
#include "ui/window.h"

#include <gtest/gtest.h>

#include "support/virtual_kit.h"

namespace quindle::ui {
namespace {

using platform::Frame;
using platform::MouseAction;
using platform::MouseButton;
using platform::virtual_machine::InputExhausted;

class WindowTest : public ::testing::Test, protected test_support::VirtualKit {
 protected:
  // Runs before a test body, so frames captured there already hold the pattern.
  WindowTest() { fillWithPattern(); }

  // Every cell of the screen: frame, interior, shadow or untouched, for a window at f.
  void expectWindowAt(const Frame& before, const Area& f, const std::string& title) {
    // For a frame from column 15 to 65 and a title of 22 characters, this gives 15 + 14 = 29.
    const int titleStart = f.left + (f.width() - static_cast<int>(title.size())) / 2;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        SCOPED_TRACE(::testing::Message() << "column " << column << ", row " << row);
        const Cell cell = at(column, row);
        const Cell old = before.at(column, row);
        const bool inFrame = column >= f.left && column <= f.right && row >= f.top && row <= f.bottom;
        // The shadow is the frame's rectangle moved two columns right and one row down, less what
        // the frame itself covers. A frame at 15 to 65 by 10 to 20 casts it over columns 17 to 67
        // and rows 11 to 21.
        const bool inShadow =
            !inFrame && column >= f.left + 2 && column <= f.right + 2 && row >= f.top + 1 && row <= f.bottom + 1;
        if (inShadow) {
          // A shadow recolours the cell and leaves its character readable.
          EXPECT_EQ(cell, (Cell{old.character, 0x08}));
        } else if (!inFrame) {
          EXPECT_EQ(cell, old);
        } else if (row == f.top && column >= f.left + 2 && column <= f.left + 4) {
          // Tested ahead of the title, so the icon is expected to win if the two overlap.
          const std::uint8_t icon[] = {'[', 0xFE, ']'};
          EXPECT_EQ(cell, (Cell{icon[column - f.left - 2], 0x1C}));
        } else if (row == f.top && column >= titleStart && column < titleStart + static_cast<int>(title.size())) {
          EXPECT_EQ(cell, (Cell{static_cast<std::uint8_t>(title[column - titleStart]), 0x1A}));
        } else if (row == f.top || row == f.bottom || column == f.left || column == f.right) {
          EXPECT_EQ(cell.attribute, 0x19);
          const bool corner = (row == f.top || row == f.bottom) && (column == f.left || column == f.right);
          // Single-line glyphs, and the colours in these branches are fixed too, so this helper
          // suits only a kFrameSingle window drawn with the look 0x19, 0x1F, 0x1C, 0x1A.
          const std::uint8_t glyph =
              corner ? (row == f.top ? (column == f.left ? 0xDA : 0xBF) : (column == f.left ? 0xC0 : 0xD9))
                     : (row == f.top || row == f.bottom ? 0xC4 : 0xB3);
          EXPECT_EQ(cell.character, glyph);
        } else {
          EXPECT_EQ(cell, (Cell{0x20, 0x1F}));
        }
      }
    }
  }
};

TEST_F(WindowTest, DrawnWindowCoversFrameAndShiftedShadowAndTakesTheWritersArea) {
  kit.setWindowLook(0x19, 0x1F, 0x1C, 0x1A);  // icons apart from the title, to tell them apart
  const Frame before = frame();
  Window w(kit);
  w.setWindowSize(15, 10, 65, 20, kFrameSingle);
  w.setWindowTitle(" Your Lottery Numbers ");
  w.drawWindow();
  expectWindowAt(before, {15, 10, 65, 20}, " Your Lottery Numbers ");
  EXPECT_EQ(kit.screen().area(), (Area{16, 11, 64, 19}));
  // Position 1, 1 now means the first interior cell, column 16, row 11 of the screen.
  kit.screen().writeText(1, 1, 0x1E, "x");
  EXPECT_EQ(at(16, 11), (Cell{'x', 0x1E}));
  // The icon spans columns 17 to 19; both ends count as hits and the columns beside them do not.
  EXPECT_TRUE(w.onCloseIcon(17, 10));
  EXPECT_TRUE(w.onCloseIcon(19, 10));
  EXPECT_FALSE(w.onCloseIcon(20, 10));
  EXPECT_FALSE(w.onCloseIcon(16, 10));
}

TEST_F(WindowTest, ColoursZeroKeepsAndCloseIconOff) {
  Window w(kit);
  w.setWindowSize(10, 5, 30, 9, kFrameDouble);
  // The zero in second place leaves the interior at 0x1F, as checked below.
  w.setWindowColours(0x70, 0, 0x7E, 0);
  w.setCloseIcon(false);
  w.setWindowTitle("T");
  w.drawWindow();
  EXPECT_EQ(at(10, 5), (Cell{0xC9, 0x70}));
  EXPECT_EQ(at(12, 5), (Cell{0xCD, 0x70}));  // no icon
  EXPECT_EQ(at(20, 5), (Cell{'T', 0x7E}));
  EXPECT_EQ(at(11, 6), (Cell{0x20, 0x1F}));
  EXPECT_FALSE(w.onCloseIcon(12, 5));
}

TEST_F(WindowTest, NestedWindowsRestoreEverythingTheyCoveredShadowIncluded) {
  const Frame original = frame();
  const Area outerArea = kit.screen().area();
  Window outer(kit);
  outer.setWindowSize(10, 5, 50, 15, kFrameSingle);
  outer.drawWindow();
  kit.screen().writeText(1, 1, 0x1E, "outer text");
  const Frame withOuter = frame();
  {
    Window inner(kit);
    inner.initMoveableWindow();
    inner.setWindowSize(45, 12, 79, 24, kFrameSingle);  // its shadow falls off the screen's edges
    inner.setWindowTitle(" inner ");
    inner.drawWindow();
    EXPECT_EQ(kit.screen().area(), (Area{46, 13, 78, 23}));
    // The inner shadow would span columns 47 to 81 and rows 13 to 25. Column 80 is therefore
    // shaded from row 13 but not on row 12, and row 25 from column 47 but not at 46.
    EXPECT_EQ(at(80, 13).attribute, 0x08);
    EXPECT_EQ(at(80, 12), withOuter.at(80, 12));
    EXPECT_EQ(at(47, 25).attribute, 0x08);
    EXPECT_EQ(at(46, 25), withOuter.at(46, 25));
    inner.disposeWindow();
    EXPECT_EQ(frame(), withOuter);
    EXPECT_EQ(kit.screen().area(), (Area{11, 6, 49, 14}));
    // A disposed window can be drawn again. This time the end of the scope has to remove it.
    inner.drawWindow();
  }  // destroyed while drawn
  EXPECT_EQ(frame(), withOuter);
  // Disposed after the inner window, in reverse order of drawing, so each puts back what lay
  // beneath it.
  outer.disposeWindow();
  EXPECT_EQ(frame(), original);
  EXPECT_EQ(kit.screen().area(), outerArea);
}

TEST_F(WindowTest, CloseIconPressGives600AndRemovesTheWindow) {
  const Frame original = frame();
  Window w(kit);
  w.setWindowSize(20, 6, 60, 12, kFrameSingle);
  w.drawWindow();
  // The frame starts at column 20, so the icon lies on columns 22 to 24 and this hits its middle.
  mouse(MouseAction::press, 23, 6);
  EXPECT_EQ(w.getWindowEvent().code, kWindowClosed);
  EXPECT_FALSE(w.drawn());
  EXPECT_EQ(frame(), original);
}

TEST_F(WindowTest, OtherEventsComeBackAsRead) {
  Window plain(kit);  // not moveable: its top row and Ctrl-F5 mean nothing to it
  plain.setWindowSize(20, 6, 60, 12, kFrameSingle);
  plain.setCloseIcon(false);
  plain.drawWindow();
  const Frame drawn = frame();
  // Keys and presses are queued together and must come out in this order, one for each call.
  press({'a', kCtrlF5, kF10});
  mouse(MouseAction::press, 22, 6);  // where the icon would be
  mouse(MouseAction::press, 40, 6);
  mouse(MouseAction::press, 40, 6, MouseButton::right);
  EXPECT_EQ(plain.getWindowEvent().code, 'a');
  EXPECT_EQ(plain.getWindowEvent().code, kCtrlF5);
  EXPECT_EQ(plain.getWindowEvent().code, kF10);
  for (KeyCode code : {kLeftButton, kLeftButton, kRightButton}) {
    const KitEvent e = plain.getWindowEvent();
    EXPECT_EQ(e.code, code);
    EXPECT_TRUE(e.mouse);
    EXPECT_EQ(e.row, 6);
  }
  EXPECT_TRUE(plain.drawn());
  EXPECT_EQ(frame(), drawn);
}

TEST_F(WindowTest, DraggingTheTopBorderMovesTheWindowWithItsContents) {
  const Frame original = frame();
  Window w(kit);
  w.initMoveableWindow();
  w.setWindowSize(20, 6, 40, 10, kFrameSingle);
  w.setWindowTitle(" Drag ");
  w.drawWindow();
  kit.screen().writeText(2, 2, 0x1E, "kept");
  // Grabs the border ten columns right of the window's left edge, and that distance is kept: the
  // pointer ending at column 36 puts the left edge at 26. One getWindowEvent call takes in the
  // whole drag up to the release.
  mouse(MouseAction::press, 30, 6);
  mouse(MouseAction::drag, 33, 8);
  mouse(MouseAction::drag, 36, 12);
  mouse(MouseAction::release, 36, 12);
  EXPECT_EQ(w.getWindowEvent().code, kWindowMoved);
  EXPECT_EQ(w.frameArea(), (Area{26, 12, 46, 16}));
  EXPECT_EQ(kit.screen().area(), w.interior());
  // Written at column 22, row 8, and moved six columns and six rows along with the window.
  EXPECT_EQ(text(28, 14, 4), "kept");
  EXPECT_EQ(at(28, 14).attribute, 0x1E);
  EXPECT_EQ(at(20, 6), original.at(20, 6));  // the old place shows the screen again

  // Dragged past the screen's corner, it stops at the edges.
  mouse(MouseAction::press, 26, 12);
  // Unlimited, the corner would follow the pointer to column 70, row 30. A window of 21 columns by
  // 5 rows has to stop at 60, 21 to end at 80, 25.
  mouse(MouseAction::drag, 70, 30);
  mouse(MouseAction::release, 70, 30);
  EXPECT_EQ(w.getWindowEvent().code, kWindowMoved);
  EXPECT_EQ(w.frameArea(), (Area{60, 21, 80, 25}));
  w.disposeWindow();
  // After two moves, nothing may remain of either earlier place.
  EXPECT_EQ(frame(), original);
}

TEST_F(WindowTest, AKeyDuringADragEndsItAndIsStillDelivered) {
  Window w(kit);
  w.initMoveableWindow();
  w.setWindowSize(20, 6, 40, 10, kFrameSingle);
  w.drawWindow();
  mouse(MouseAction::press, 30, 6);
  mouse(MouseAction::drag, 31, 6);
  // No release is queued, so the key alone ends the drag. The first call reports the move and the
  // next returns the key.
  press('q');
  EXPECT_EQ(w.getWindowEvent().code, kWindowMoved);
  EXPECT_EQ(w.getWindowEvent().code, 'q');
  EXPECT_EQ(w.frameArea().left, 21);
}

TEST_F(WindowTest, CtrlF5MovesWithTheArrowsUntilEnterOrEsc) {
  const Frame original = frame();
  Window w(kit);
  w.initMoveableWindow();
  w.setWindowSize(3, 3, 20, 8, kFrameSingle);
  w.drawWindow();
  kit.screen().writeText(1, 1, 0x1E, "kept");
  // Two steps right and one down take the corner from 3, 3 to 5, 4. The z is swallowed without
  // moving the window or ending the mode.
  press({kCtrlF5, kRight, kRight, kDown, 'z', kEnter});
  // Five steps left and four up from 5, 4 would leave the screen, so the corner stops at 1, 1. Esc
  // ends the mode without undoing the move.
  press({kCtrlF5, kLeft, kLeft, kLeft, kLeft, kLeft, kUp, kUp, kUp, kUp, kEsc});
  press(kEnter);
  EXPECT_EQ(w.getWindowEvent().code, kWindowMoved);
  EXPECT_EQ(w.frameArea(), (Area{5, 4, 22, 9}));
  EXPECT_EQ(text(6, 5, 4), "kept");
  EXPECT_EQ(w.getWindowEvent().code, kWindowMoved);
  EXPECT_EQ(w.frameArea(), (Area{1, 1, 18, 6}));  // kept on the screen
  EXPECT_EQ(w.getWindowEvent().code, kEnter);     // out of move mode, Enter is an event again
  w.disposeWindow();
  EXPECT_EQ(frame(), original);
}

TEST_F(WindowTest, GetWindowEventBlocksForInput) {
  Window w(kit);
  w.setWindowSize(20, 6, 40, 10, kFrameSingle);
  w.drawWindow();
  // With nothing queued, the simulated machine throws where a real one would wait, so the
  // exception shows that the call asked for input instead of returning an empty event.
  EXPECT_THROW(w.getWindowEvent(), InputExhausted);
}

}  // namespace
}  // namespace quindle::ui
