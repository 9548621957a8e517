/*
 * Shows small message boxes that share one sequence: initialise, add lines, show, dispose. The
 * About box changes nothing else, whereas the music toggle also updates the run's state and the
 * bottom bar. The clock box is opened from inside a dialog through its key hook, so it gets the
 * kit alone and not the run.
 */
#include "app/information_dialogs.h"

#include <string>
#include <string_view>

#include "app/desktop.h"
#include "app/version.h"
#include "ui/centre_text.h"
#include "ui/message_box.h"
#include "ui/time_text.h"

namespace quindle::app {

namespace {

constexpr int kBoxWidth = 40;
constexpr int kClockWidth = 25;
// Returned whether or not the clock was shown, so the hook never asks the dialog to act.
constexpr std::uint8_t kFormNoAction = 0;

// Black on light grey all over, the close icon light green.
constexpr std::uint8_t kAboutColour = 0x70;
constexpr std::uint8_t kAboutIconColour = 0x7A;

constexpr std::string_view kRightsLine = "All Rights Reserved";

void addCentred(ui::MessageBox& box, std::string_view text, int width) { box.addLine(ui::centreText(text, width)); }

}  // namespace

void showAbout(Run& run) {
  ui::MessageBox box(run.kit);
  box.initMessageBox(ui::kFrameSingle, " About Quindle ");
  box.boxWindow().setWindowColours(kAboutColour, kAboutColour, kAboutColour, kAboutIconColour);
  box.addLine("");
  box.addLine("");
  addCentred(box, "Quindle", kBoxWidth);
  addCentred(box, kTitle, kBoxWidth);
  addCentred(box, std::string("Version ") + kVersion, kBoxWidth);
  box.addLine("");
  addCentred(box, kCopyrightLine, kBoxWidth);
  addCentred(box, kRightsLine, kBoxWidth);
  box.addLine("");
  box.addLine("");
  box.showMessage();
  box.disposeBox();
}

void toggleMusic(Run& run) {
  // The setting flips before any text is made, so the box and the status line both tell the new
  // state.
  run.state.musicOn = !run.state.musicOn;
  run.state.textLine = musicStateWord(run.state.musicOn);
  ui::MessageBox box(run.kit);
  box.initMessageBox(ui::kFrameSingle, " Music Toggle ");
  box.addLine("");
  addCentred(box, "Music is now " + run.state.textLine, kBoxWidth);
  box.addLine("");
  box.showMessage();
  box.disposeBox();
  writeStatusLine(run.kit, run.state.musicOn);
}

std::uint8_t clockHook(ui::Kit& kit, ui::KeyCode& key, std::uint8_t&, std::uint8_t&, std::uint16_t&) {
  // Leaves before touching anything, so a key other than Alt-T reaches the dialog as it came.
  if (key != ui::kAltT) return kFormNoAction;
  ui::MessageBox box(kit);
  box.initMessageBox(ui::kFrameSingle, " VexlinTime ");
  box.addLine("");
  // The time is read once, while the line is being added, so the box shows the moment of its
  // opening and does not tick.
  addCentred(box, ui::timeText(kit), kClockWidth);
  box.addLine("");
  box.showMessage();
  box.disposeBox();
  // The key is a reference to the dialog's own variable; clearing it is what keeps Alt-T from
  // being handled a second time there.
  key = ui::kNoKey;
  return kFormNoAction;
}

}  // namespace quindle::app
