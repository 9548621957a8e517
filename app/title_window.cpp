#include "app/title_window.h"

#include <array>

#include "app/version.h"
#include "machine/palette_fade.h"
#include "sound/note_player.h"
#include "sound/title_tune.h"
#include "ui/keys.h"
#include "ui/window.h"

namespace quindle::app {

namespace {

constexpr std::uint8_t kBarColour = 0x70;
constexpr int kMakerColumn = 20;
constexpr int kMakerRow = 25;

constexpr std::uint8_t kBorderColour = 0x0F;
constexpr std::uint8_t kBodyColour = 0x09;
constexpr std::uint8_t kTitleColour = 0x0A;
constexpr std::uint8_t kIconColour = 0x0A;

constexpr std::uint8_t kYellow = 0x0E;
constexpr std::uint8_t kWhite = 0x0F;
constexpr std::uint8_t kLightGrey = 0x07;
constexpr std::uint8_t kLightGreen = 0x0A;
constexpr std::uint8_t kLightBlue = 0x09;
constexpr std::uint8_t kLightCyan = 0x0B;

// Texts are centred over 40 columns, one more than the interior has.
constexpr int kCentreLeft = 1;
constexpr int kCentreRight = 40;

// A small house: blanks, lower half blocks 0xDC, full blocks 0xDB and upper half blocks 0xDF.
constexpr std::array<std::string_view, 4> kPicture{
    "   \xDC\xDB\xDC   ",
    " \xDC\xDB\xDB\xDB\xDB\xDB\xDC ",
    "\xDF\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDF",
    " \xDB\xDB\xDB \xDB\xDB\xDB ",
};
constexpr int kPictureColumn = 2;
constexpr int kPictureRow = 7;

void writeTitleTexts(ui::TextScreen& screen) {
  screen.writeCentred(kCentreLeft, kCentreRight, 2, kYellow, "Quindle");
  screen.writeCentred(kCentreLeft, kCentreRight, 3, kWhite, kTitle);
  screen.writeCentred(kCentreLeft, kCentreRight, 4, kLightGrey, std::string("Version ") + kVersion);
  screen.writeCentred(kCentreLeft, kCentreRight, 5, kLightGrey, kCopyrightLine);
  for (std::size_t i = 0; i < kPicture.size(); ++i) {
    screen.writeText(kPictureColumn, kPictureRow + static_cast<int>(i), kLightGreen, kPicture[i]);
  }
  screen.writeText(15, 8, kLightBlue, "The Brimwick BBS");
  screen.writeText(16, 9, kLightBlue, "Home of Greyhollow");
  screen.writeText(18, 10, kLightCyan, kBbsPhone);
}

}  // namespace

void showTitleWindow(Run& run) { showTitleWindow(run, sound::Tune(sound::titleTuneBytes())); }

void showTitleWindow(Run& run, const sound::Tune& tune) {
  platform::Machine& devices = run.kit.machine();
  ui::TextScreen& screen = run.kit.screen();

  ui::flushKeyboard(devices.input);
  screen.writeText(kMakerColumn, kMakerRow, kBarColour, "Greyhollow");

  ui::Window window(run.kit);
  window.setWindowSize(20, 4, 60, 17, ui::kFrameSingle);
  window.setWindowColours(kBorderColour, kBodyColour, kTitleColour, kIconColour);
  window.setCloseIcon(false);
  window.drawWindow();
  writeTitleTexts(screen);

  // A tune without notes would return at once for ever without looking at the keyboard: wait silently instead.
  if (run.state.musicOn && tune.playableNotes() > 0) {
    sound::NotePlayer player(run.noteTables, devices.speaker, devices.clock, devices.input);
    // A two-character key reads as 0 first: the tune starts again and its scan code ends it after one note.
    do {
      player.playTune(tune, true, run.state.lastKey);
    } while (run.state.lastKey == 0);
  } else {
    // Blocks until a key waits, without taking it: the title uses no processor while it waits.
    devices.input.waitForKey();
  }

  const machine::PaletteBuffer savedPalette = machine::readPalette(devices.display);
  machine::fadePalette(devices.display, devices.clock, savedPalette, machine::Fade::out);
  window.disposeWindow();  // unseen: the screen is black
  machine::fadePalette(devices.display, devices.clock, savedPalette, machine::Fade::in);
  ui::flushKeyboard(devices.input);
}

}  // namespace quindle::app
