#include "app/title_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/desktop.h"
#include "app/version.h"
#include "support/tune_bytes.h"
#include "support/virtual_kit.h"

namespace quindle::app {
namespace {

using platform::Cell;
using platform::Frame;
using test_support::shortNote;

struct Text {
  int column;
  int row;
  std::uint8_t attribute;
  std::string text;
};

// The title window's texts at their screen positions.
std::vector<Text> titleTexts() {
  const int copyrightColumn = 20 + 1 + (40 - static_cast<int>(std::string_view(kCopyrightLine).size())) / 2;
  return {
      {37, 6, 0x0E, "Quindle"},
      {22, 7, 0x0F, "Greyhollow's Lottery Number Generator"},
      {35, 8, 0x07, "Version 1.2"},
      {copyrightColumn, 9, 0x07, std::string(kCopyrightLine)},
      {22, 11, 0x0A, "\x20\x20\x20\xDC\xDB\xDC\x20\x20\x20"},
      {22, 12, 0x0A, "\x20\xDC\xDB\xDB\xDB\xDB\xDB\xDC\x20"},
      {22, 13, 0x0A, "\xDF\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDF"},
      {22, 14, 0x0A, "\x20\xDB\xDB\xDB\x20\xDB\xDB\xDB\x20"},
      {35, 12, 0x09, "The Brimwick BBS"},
      {36, 13, 0x09, "Home of Greyhollow"},
      {38, 14, 0x0B, kBbsPhone},
  };
}

void put(Frame& f, const Text& t) {
  for (std::size_t i = 0; i < t.text.size(); ++i) {
    f.at(t.column + static_cast<int>(i), t.row) = {static_cast<std::uint8_t>(t.text[i]), t.attribute};
  }
}

// The desktop drawn on a virtual machine, ready for the title window.
struct TitleRun : test_support::VirtualKit {
  TitleRun() {
    drawDesktop(kit);
    desktop = frame();
    afterwards = desktop;
    put(afterwards, {20, 25, 0x70, "Greyhollow"});
  }

  void show(bool musicOn) {
    run.state.musicOn = musicOn;
    showTitleWindow(run, sound::Tune(tune));
  }
  void pressAt(ui::KeyCode key, std::uint64_t atMs) { vm.input.script(ui::keyEventOf(key), atMs); }
  std::uint64_t fadeStart() const { return vm.display.dacWrites().at(0).atMs; }

  // The desktop with the title window over it: shadow, frame, blank interior in the body colour, the texts.
  Frame expectedTitleScreen() const {
    Frame f = afterwards;
    for (int row = 5; row <= 18; ++row) {
      for (int column = 22; column <= 62; ++column) {
        if (row == 18 || column >= 61) f.at(column, row).attribute = 0x08;
      }
    }
    for (int row = 4; row <= 17; ++row) {
      for (int column = 20; column <= 60; ++column) {
        const bool top = row == 4;
        const bool bottom = row == 17;
        const bool left = column == 20;
        const bool right = column == 60;
        std::uint8_t glyph = 0x20;
        if ((top || bottom) && (left || right)) {
          glyph = top ? (left ? 0xDA : 0xBF) : (left ? 0xC0 : 0xD9);
        } else if (top || bottom) {
          glyph = 0xC4;
        } else if (left || right) {
          glyph = 0xB3;
        }
        f.at(column, row) = {glyph, static_cast<std::uint8_t>(glyph == 0x20 ? 0x09 : 0x0F)};
      }
    }
    for (const Text& t : titleTexts()) put(f, t);
    return f;
  }

  app::Run run{kit, {}, {}, {}, sound::buildNoteTables()};
  // Three notes of 36 ms in all: A 440, C 523, E 1319.
  std::vector<std::uint8_t> tune = test_support::tuneBytes({shortNote(3, 10), shortNote(4, 1), shortNote(5, 5)});
  Frame desktop;
  Frame afterwards;
};

void expectSameScreen(const Frame& actual, const Frame& expected, const char* what) {
  int differences = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const Cell a = actual.at(column, row);
      const Cell e = expected.at(column, row);
      if (a == e || ++differences > 10) continue;
      ADD_FAILURE() << what << ": column " << column << ", row " << row << " holds " << std::hex << int{a.character}
                    << "/" << int{a.attribute} << " instead of " << int{e.character} << "/" << int{e.attribute};
    }
  }
}

TEST(TitleWindow, HoldsItsTextsAndPictureAndGoesAgainAfterAKey) {
  for (const bool musicOn : {true, false}) {
    SCOPED_TRACE(musicOn ? "music on" : "music off");
    TitleRun t;
    t.pressAt('x', 50);
    t.show(musicOn);
    ASSERT_FALSE(t.vm.display.shown().empty());
    expectSameScreen(t.vm.display.shown().front().frame, t.expectedTitleScreen(), "while the title waits");
    expectSameScreen(t.frame(), t.afterwards, "after the title");
    EXPECT_EQ(t.vm.display.dac(), platform::vgaDefaultDac());
    EXPECT_FALSE(t.vm.machine().input.keyWaiting());
  }
}

TEST(TitleWindow, TheTuneStartsAgainFromItsFirstNoteWithoutAPause) {
  TitleRun t;
  t.pressAt('x', 40);  // during the first note of the second time through
  t.show(true);
  using Change = platform::virtual_machine::VirtualSpeaker::Change;
  EXPECT_EQ(t.vm.speaker.changes(),
            (std::vector<Change>{{0, 440}, {12, 0}, {12, 523}, {24, 0}, {24, 1319}, {36, 0}, {36, 440}, {48, 0}}));
  EXPECT_EQ(t.fadeStart(), 48U);
  EXPECT_EQ(t.run.state.lastKey, 'x');
}

TEST(TitleWindow, ATwoCharacterKeyEndsTheTitleOneNoteLater) {
  struct Case {
    const char* what;
    ui::KeyCode key;
    std::uint8_t lastKey;
    std::uint64_t fadeStart;
  } cases[] = {
      {"a letter", 'a', 'a', 12},
      {"a cursor key: 0, the tune again, then its scan code", ui::kDown, 0x50, 24},
      {"a function key", ui::kF10, 0x44, 24},
  };
  for (const Case& c : cases) {
    TitleRun t;
    t.pressAt(c.key, 5);
    t.show(true);
    EXPECT_EQ(t.run.state.lastKey, c.lastKey) << c.what;
    EXPECT_EQ(t.fadeStart(), c.fadeStart) << c.what;
    EXPECT_FALSE(t.vm.machine().input.keyWaiting()) << c.what;
  }
}

TEST(TitleWindow, WithTheMusicOffItBlocksSilentlyForAKey) {
  TitleRun t;
  t.pressAt('x', 5000);
  t.show(false);
  EXPECT_TRUE(t.vm.speaker.changes().empty());
  EXPECT_EQ(t.fadeStart(), 5000U);
  // The two fades are the only waits: nothing polled while the title waited.
  EXPECT_EQ(t.vm.clock.waits(), 50U);
  EXPECT_EQ(t.vm.clock.waitedMs(), 750U);
  EXPECT_EQ(t.run.state.lastKey, 0);
}

TEST(TitleWindow, KeysTypedBeforeTheTitleOrDuringTheFadesAreThrownAway) {
  struct Case {
    bool musicOn;
    std::uint64_t fadeStart;
  } cases[] = {{false, 3005}, {true, 3012}};  // the note sounding at 3,005 ms ends at 3,012
  for (const Case& c : cases) {
    TitleRun t;
    t.pressAt('e', 0);
    t.pressAt(ui::kUp, 0);
    t.pressAt('y', 3005);
    t.pressAt('z', 3200);        // during the fade-out
    t.pressAt(ui::kLeft, 3500);  // during the fade-in
    t.show(c.musicOn);
    EXPECT_EQ(t.fadeStart(), c.fadeStart) << c.musicOn;
    EXPECT_FALSE(t.vm.machine().input.keyWaiting()) << c.musicOn;
    EXPECT_EQ(t.vm.input.pending(), 0U) << c.musicOn;
  }
}

// An Esc pressed just before the title: the terminal platform still holds it (a lone Esc waits 35 ms to be told
// from the start of a key's sequence) when the title flushes the keyboard. It is typed ahead all the same.
TEST(TitleWindow, AnEscStillArrivingWhenTheTitleOpensIsThrownAwayToo) {
  for (const bool musicOn : {false, true}) {
    TitleRun t;
    t.vm.input.script(ui::keyEventOf(ui::kEsc), 0, 35);
    t.pressAt('y', 3005);
    t.show(musicOn);
    EXPECT_GE(t.fadeStart(), 3005U) << musicOn;
  }
}

TEST(TitleWindow, TheWindowGoesWhileTheScreenIsBlack) {
  TitleRun t;
  t.pressAt('x', 5);
  t.show(true);
  const auto& writes = t.vm.display.dacWrites();
  ASSERT_EQ(writes.size(), 50U);
  const platform::DacRegisters black{};
  EXPECT_EQ(writes[0].registers, platform::vgaDefaultDac());
  EXPECT_EQ(writes[24].registers, black);
  EXPECT_EQ(writes[25].registers, black);
  EXPECT_EQ(writes[49].registers, platform::vgaDefaultDac());
  // The first screen without the window is shown with the fade-in's first, black, step.
  const auto& shown = t.vm.display.shown();
  std::size_t i = 0;
  while (i < shown.size() && !(shown[i].frame == t.afterwards)) ++i;
  ASSERT_LT(i, shown.size());
  ASSERT_GT(i, 0U);
  EXPECT_EQ(shown[i].atMs, writes[25].atMs);
  EXPECT_EQ(shown[i - 1].frame, t.expectedTitleScreen());
}

}  // namespace
}  // namespace quindle::app
