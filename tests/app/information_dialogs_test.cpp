/*
 * Opens the about box, the music toggle and the clock on a virtual screen and checks their look,
 * what closes them and the state they leave. Input is scripted before a box opens, because the
 * call returns only once the box has closed. With the script used up the wait throws
 * InputExhausted, and some tests rely on that to catch a box while it is open. The picture of a
 * box comes from the display's history, while the live frame shows what came back underneath.
 */
#include "app/information_dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/desktop.h"
#include "support/frame_text.h"
#include "support/screen_picture.h"
#include "support/virtual_kit.h"
#include "ui/window.h"

namespace quindle::app {
namespace {

using platform::Frame;
using platform::virtual_machine::InputExhausted;
using test_support::frameText;
using test_support::Picture;
using test_support::showsPicture;

// A one-line message box as the music and the clock show it: white on blue in a light blue frame, the icon and
// the title in green, the line between two blank ones, then OK.
Picture messageBox(const std::string& top, const std::string& topColours, const std::string& line,
                   const std::string& ok, const std::string& okColours) {
  // The width comes from the colour row, which has one letter for each cell: 42 letters leave 40
  // inside the frame. top can't serve for this, since its line characters take several bytes each
  // in UTF-8.
  const std::size_t inner = topColours.size() - 2;
  const std::string blank = "│" + std::string(inner, ' ') + "│";
  std::string bottom = "└";
  // Appended in a loop because the line character is several bytes long, while the string
  // constructor that repeats takes a single char.
  for (std::size_t i = 0; i < inner; ++i) bottom += "─";
  const std::string body = "f" + std::string(inner, 'w') + "f";
  return {.text =
              {
                  top,
                  blank,
                  "│" + line + "│",
                  blank,
                  ok,
                  blank,
                  bottom + "┘",
              },
          .colours =
              {
                  topColours,
                  body,
                  body,
                  body,
                  okColours,
                  body,
                  std::string(inner + 2, 'f'),
              },
          .key = {{'f', 0x19}, {'i', 0x1A}, {'w', 0x1F}, {'b', 0x2F}, {'h', 0x2E}}};
}

// The desktop with its status line, and a run around the kit.
class InformationDialogsTest : public ::testing::Test, protected test_support::VirtualKit {
 protected:
  // run is already built here, as members come before the constructor's body, so the bar starts
  // out showing the state's own initial value.
  InformationDialogsTest() {
    drawDesktop(kit);
    writeStatusLine(kit, run.state.musicOn);
  }
  const Frame& shown() { return vm.display.shown().back().frame; }

  // The app:: is needed because the fixture inherits a member named Run from testing::Test.
  app::Run run{kit, {}, {}, {}, {}};
};

TEST_F(InformationDialogsTest, AboutShowsTheProgramInItsOwnColours) {
  // No input is scripted, so the exception ends the call with the box still up.
  EXPECT_THROW(showAbout(run), InputExhausted);
  const Frame& f = shown();
  // Black on white with the close icon on; every line centred in the 40 columns.
  // clang-format off
  EXPECT_TRUE(showsPicture(f, 19, 5, {
      .text = {"┌─[■]──────── About Quindle ─────────────┐",
               "│                                        │",
               "│                                        │",
               "│                Quindle                 │",
               "│ Greyhollow's Lottery Number Generator  │",
               "│              Version 1.2               │",
               "│                                        │",
               "│  Copyright (C) 1993, 1994 Greyhollow   │",
               "│          All Rights Reserved           │",
               "│                                        │",
               "│                                        │",
               "│                  OK                    │",
               "│                                        │",
               "└────────────────────────────────────────┘"},
      .colours = {"wwiiiwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
                  "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
                  "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
                  "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
                  "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
                  "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
                  "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
                  "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
                  "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
                  "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
                  "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
                  "wwwwwwwwwwwwwwwwwbbhbbbwwwwwwwwwwwwwwwwwww",
                  "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
                  "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
      .key = {{'w', 0x70}, {'i', 0x7A}, {'b', 0x2F}, {'h', 0x2E}}}));
  // clang-format on
  // The shadow falls right of and below the frame.
  EXPECT_EQ(f.at(62, 6).attribute, 0x08);
  // The box spans columns 19 to 60 and rows 5 to 18, so column 62 on row 6 is the shadow's far
  // edge, and column 21 on row 19 is its first cell below the frame.
  EXPECT_EQ(f.at(21, 19).attribute, 0x08);
}

TEST_F(InformationDialogsTest, MusicTwiceReturnsToTheStartAndTheBarFollowsEachBox) {
  ASSERT_TRUE(run.state.musicOn);
  // Copied, since the screen after each toggle is compared with the one before the first.
  const Frame desktop = frame();
  struct Step {
    bool musicOn;
    const char* word;
  } steps[] = {{false, "OFF"}, {true, "ON "}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.word);
    const std::string before = text(70, 25, 10);
    const std::size_t shownBefore = vm.display.shown().size();
    // This Enter waits in the script until the box reads it and closes.
    press(ui::kEnter);
    toggleMusic(run);
    EXPECT_EQ(run.state.musicOn, step.musicOn);
    // ON carries a trailing blank to match the three characters of OFF, which also keeps the box's
    // line at 12 + 13 + 3 + 12 = 40 cells for both words.
    EXPECT_EQ(run.state.textLine, step.word);
    // While the box stood, the bar still read as before: it changes only once the box is gone.
    const auto& shownFrames = vm.display.shown();
    // This step must have shown a frame of its own, or back() would hand over the box of the step
    // before.
    ASSERT_GT(shownFrames.size(), shownBefore);
    const Frame& box = shownFrames.back().frame;
    EXPECT_TRUE(showsPicture(box, 19, 9,
                             messageBox("┌─[■]───────── Music Toggle ─────────────┐",  //
                                        "ffiiifffffffffiiiiiiiiiiiiiiffffffffffffff",  //
                                        "            Music is now " + std::string(step.word) + "            ",
                                        "│                  OK                    │",  //
                                        "fwwwwwwwwwwwwwwwwbbhbbbwwwwwwwwwwwwwwwwwwf")));
    EXPECT_EQ(frameText(box, 70, 25, 10), before);

    EXPECT_EQ(text(70, 25, 10), std::string("Music: ") + step.word);
    for (int column = 1; column <= 80; ++column) {
      // The ten cells from column 70 to 79 are the only ones in the row that may differ from the
      // start, and even they keep the bar's colour.
      if (column < 70 || column > 79) {
        EXPECT_EQ(at(column, 25), desktop.at(column, 25)) << column;
      } else {
        EXPECT_EQ(at(column, 25).attribute, 0x70) << column;
      }
    }
    for (int row = 1; row <= 24; ++row) {
      for (int column = 1; column <= 80; ++column) ASSERT_EQ(at(column, row), desktop.at(column, row));
    }
  }
  // After the second toggle the word is back as well, so the frames can be compared whole.
  EXPECT_EQ(frame(), desktop);
}

TEST_F(InformationDialogsTest, ClockHookShowsTheTimeOnAltTAndSwallowsTheKey) {
  // Hour 0 reads as 12 a.m. and hour 13 as 1 p.m.; minutes and seconds keep two digits, but the
  // hour gets no leading zero.
  struct Case {
    platform::TimeOfDay time;
    const char* line;  // the line in the box, centred
  } cases[] = {{{0, 5, 9, 0}, "      12:05:09 a.m.      "},
               {{9, 30, 0, 0}, "      9:30:00 a.m.       "},
               {{13, 7, 45, 0}, "       1:07:45 p.m.      "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    test_support::VirtualKit rig;
    // With a pattern under everything, a cell that isn't put back stands out, where a blank screen
    // could hide it.
    rig.fillWithPattern();
    // A dialog under the box, with its own writer's area.
    ui::Window dialog(rig.kit);
    dialog.setWindowSize(10, 4, 70, 22, ui::kFrameSingle);
    dialog.drawWindow();
    rig.kit.screen().writeText(2, 2, 0x1E, "a field");
    const Frame before = rig.frame();
    // The box has an area of its own to write in, so the hook must put the dialog's area back;
    // otherwise the dialog's next text would land in the wrong place.
    const ui::Area area = rig.kit.screen().area();
    rig.vm.clock.setTimeOfDay(c.time);
    rig.press(ui::kEnter);

    // The key goes in by reference and comes back as kNoKey, so the caller has nothing left to act
    // on. The column, row and field are the caller's and must come back as they were given.
    ui::KeyCode key = ui::kAltT;
    std::uint8_t column = 12, row = 7;
    std::uint16_t field = 3;
    EXPECT_EQ(clockHook(rig.kit, key, column, row, field), 0);
    EXPECT_EQ(key, ui::kNoKey);
    EXPECT_EQ(column, 12);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(field, 3);
    EXPECT_EQ(rig.frame(), before);
    EXPECT_EQ(rig.kit.screen().area(), area);

    // The hook has already closed the box, so its picture has to come from the display's history.
    const Frame& box = rig.vm.display.shown().back().frame;
    EXPECT_TRUE(showsPicture(box, 26, 9,
                             messageBox("┌─[■]── VexlinTime ───────┐",  //
                                        "ffiiiffiiiiiiiiiiiiffffffff",  //
                                        c.line,                         //
                                        "│          OK             │",  //
                                        "fwwwwwwwwbbhbbbwwwwwwwwwwwf")));
  }
}

TEST_F(InformationDialogsTest, ClockHookPassesEveryOtherKeyUnchanged) {
  const Frame before = frame();
  // The near misses are t and T without Alt, and Alt with another letter. kNoKey is in the list
  // too, because a call without a key must also leave everything alone.
  for (ui::KeyCode original : {static_cast<ui::KeyCode>('t'), static_cast<ui::KeyCode>('T'), ui::altCode('R'),
                               ui::kAltX, ui::kAltO, ui::kF10, ui::kEnter, ui::kLeftButton, ui::kNoKey}) {
    ui::KeyCode key = original;
    std::uint8_t column = 5, row = 6;
    std::uint16_t field = 2;
    EXPECT_EQ(clockHook(kit, key, column, row, field), 0);  // no box: it would wait for input and throw
    EXPECT_EQ(key, original);
    EXPECT_EQ(column, 5);
    EXPECT_EQ(row, 6);
    EXPECT_EQ(field, 2);
  }
  EXPECT_EQ(frame(), before);
}

// Each box is opened twice: once with keys that must not close it, then with a click on its icon
// that must.
TEST_F(InformationDialogsTest, EachBoxClosesOnItsCloseIconAndNotOnOtherKeys) {
  struct Case {
    const char* what;
    // One signature serves all three: the two dialogs take the run and the clock hook takes the
    // kit, so each lambda leaves the other argument unused.
    std::function<void(test_support::VirtualKit&, app::Run&)> show;
    int iconColumn, iconRow;
  } cases[] = {
      {"About", [](auto&, app::Run& r) { showAbout(r); }, 21, 5},
      {"Music", [](auto&, app::Run& r) { toggleMusic(r); }, 21, 9},
      {"clock",
       [](auto& k, app::Run&) {
         ui::KeyCode key = ui::kAltT;
         // Only the key matters to this case; the hook's other arguments just need variables to
         // bind to.
         std::uint8_t column = 0, row = 0;
         std::uint16_t field = 0;
         clockHook(k.kit, key, column, row, field);
       },
       28, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      test_support::VirtualKit rig;
      app::Run r{rig.kit, {}, {}, {}, {}};
      rig.press({'x', ui::kSpace, ui::kTab, ui::kAltT, ui::kF10});
      // The throw proves that the box was still open after the last of the five keys; had one of
      // them closed it, show would have returned.
      EXPECT_THROW(c.show(rig, r), InputExhausted);
    }
    test_support::VirtualKit rig;
    rig.fillWithPattern();
    const Frame before = rig.frame();
    app::Run r{rig.kit, {}, {}, {}, {}};
    // The click lands on the icon's left bracket, two columns in from the corner: 19 + 2 = 21 for
    // the first two boxes and 26 + 2 = 28 for the clock.
    rig.click(c.iconColumn, c.iconRow);
    c.show(rig, r);
    // All comes back but the status line, which the music toggle writes once its box is gone.
    for (int column = 1; column <= 80; ++column) {
      for (int row = 1; row <= 25; ++row) {
        // The ten cells are skipped for the other two boxes as well, so that one loop serves all
        // three.
        if (row == 25 && column >= 70 && column <= 79) continue;
        ASSERT_EQ(rig.at(column, row), before.at(column, row)) << column << ", " << row;
      }
    }
  }
}

}  // namespace
}  // namespace quindle::app
