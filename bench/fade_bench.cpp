// Bytes a palette fade writes in each colour mode (the terminal's palette programmed by OSC 4 against a repaint),
// and the first frame's bytes with and without REP. `fade_bench --quick` times the first frames over fewer renders.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/desktop.h"
#include "platform/cp437.h"
#include "platform/terminal/renderer.h"
#include "platform/virtual/virtual_machine.h"
#include "ui/kit.h"

namespace {

using namespace quindle;
using platform::DacRegisters;
using platform::Frame;
using platform::terminal::ColourMode;
using platform::terminal::Renderer;

constexpr int kFadeSteps = 24;  // after the full palette, 24 steps down to black
constexpr int kRepeats = 2000;
constexpr int kQuickRepeats = 100;
// The pull-down over the desktop: its box and entries, the highlight on the first.
constexpr int kEntryLeft = 11;
constexpr int kEntryRight = 24;
constexpr int kFirstEntryRow = 3;

// Draws on a virtual machine of its own and returns a copy of its frame, which outlives that
// machine. The panel goes down before the entries written inside it.
Frame desktop(bool withPullDown) {
  platform::virtual_machine::VirtualMachine vm;
  ui::Kit kit(vm.machine());
  app::setColourScheme(kit);
  app::drawDesktop(kit);
  app::writeStatusLine(kit, true);
  if (withPullDown) {
    ui::TextScreen& screen = kit.screen();
    // The box lies one cell outside the entries: columns 10 to 25 and rows 2 to 5, around the two
    // entries in rows 3 and 4.
    screen.drawPanel(kEntryLeft - 1, kFirstEntryRow - 1, kEntryRight + 1, kFirstEntryRow + 2, 0x70, ui::kFrameSingle);
    screen.writeText(kEntryLeft, kFirstEntryRow, 0x70, " Go");
    screen.writeText(kEntryLeft, kFirstEntryRow + 1, 0x70, " Exit");
    // The highlight changes the attribute alone, so it has to follow the entry's text, which is
    // written with its own colour.
    for (int c = kEntryLeft; c <= kEntryRight; ++c) screen.cell(c, kFirstEntryRow).attribute = 0x20;
  }
  return vm.display.frame();
}

// The DAC on the way down, as a fade leaves it after each step.
DacRegisters fadeStep(int step) {
  const DacRegisters vga = platform::vgaDefaultDac();
  DacRegisters dac{};
  // Each component is scaled by the steps still to go, multiplying before the whole-number
  // division: 42 at step 6 becomes 42 * 18 / 24 = 31, and at step 24 it is 0.
  for (std::size_t i = 0; i < dac.size(); ++i)
    dac[i] = static_cast<std::uint8_t>(vga[i] * (kFadeSteps - step) / kFadeSteps);
  return dac;
}

// Counts the UTF-8 bytes of the cells that show something. Blanks (0x00 and 0x20) are left out, so
// in the ratio firstFrame prints they count as overhead.
std::size_t glyphBytes(const Frame& frame) {
  std::size_t bytes = 0;
  char buffer[4];
  for (const platform::Cell& cell : frame.cells) {
    if (cell.character != 0x00 && cell.character != 0x20)
      bytes += platform::encodeUtf8(platform::cp437ToUnicode(cell.character), buffer);
  }
  return bytes;
}

// The name is a borrowed pointer, so its text must outlive the setting.
struct Setting {
  const char* name;
  ColourMode mode;
  bool palette;
  bool repeat;
};

Renderer make(const Setting& setting) {
  Renderer::Options options;
  options.abilities.palette = setting.palette;
  options.abilities.repeat = setting.repeat;
  return Renderer(setting.mode, {}, options);
}

// One renderer is kept for the whole fade, so each step is rendered after the one before it. The
// first frame is reported apart and stays out of the fade's total.
void fade(const Setting& setting, const Frame& frame) {
  Renderer renderer = make(setting);
  const std::size_t first = renderer.render(frame, platform::vgaDefaultDac()).size();
  std::size_t total = 0;
  std::size_t largest = 0;
  for (int step = 1; step <= kFadeSteps; ++step) {
    // The frame is the same at each step, so the changed DAC is the one thing that calls for
    // output.
    const std::size_t bytes = renderer.render(frame, fadeStep(step)).size();
    total += bytes;
    largest = std::max(largest, bytes);
  }
  std::printf("%-22s first frame %5zu B   fade step %5zu B on average, %5zu B at most   whole fade %6zu B\n",
              setting.name, first, total / kFadeSteps, largest, total);
}

void firstFrame(const Setting& setting, const char* what, const Frame& frame, int repeats) {
  std::size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) {
    // A new renderer each time makes each render a first frame. Its construction falls inside the
    // timed loop, so the time per frame includes it.
    Renderer renderer = make(setting);
    bytes = renderer.render(frame, platform::vgaDefaultDac()).size();
  }
  const double us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / repeats;
  const std::size_t text = glyphBytes(frame);
  std::printf("%-22s %-22s %5zu B (%.3fx of %zu glyph bytes) %6.1f us\n", setting.name, what, bytes,
              static_cast<double>(bytes) / static_cast<double>(text), text, us);
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = kRepeats;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      repeats = kQuickRepeats;
    } else {
      std::fprintf(stderr, "usage: %s [--quick]\n", argv[0]);
      return 2;
    }
  }
  const Frame plain = desktop(false);
  const Frame pullDown = desktop(true);

  std::printf("One fade step over the desktop (%d steps to black)\n", kFadeSteps);
  for (const Setting& s : {Setting{"16 colours", ColourMode::ansi16, false, false},
                           Setting{"16 colours, palette", ColourMode::ansi16, true, false},
                           Setting{"256 colours", ColourMode::palette256, false, false},
                           Setting{"256 colours, palette", ColourMode::palette256, true, false},
                           Setting{"truecolor (repaint)", ColourMode::truecolor, false, false}}) {
    fade(s, plain);
  }

  std::printf("\nFirst frame with and without REP\n");
  for (const ColourMode mode : {ColourMode::ansi16, ColourMode::palette256, ColourMode::truecolor}) {
    const char* name = mode == ColourMode::ansi16 ? "16" : mode == ColourMode::palette256 ? "256" : "truecolor";
    for (const bool repeat : {false, true}) {
      // The setting points into this string, so the label has to stay alive until both calls are
      // done.
      const std::string label = std::string(name) + (repeat ? ", REP" : "");
      const Setting setting{label.c_str(), mode, false, repeat};
      firstFrame(setting, "desktop", plain, repeats);
      firstFrame(setting, "desktop and pull-down", pullDown, repeats);
    }
  }
  return 0;
}
