// Bytes and time the renderer needs for the desktop and for a pull-down highlight moving, in each colour mode.
#include <chrono>
#include <cstdio>
#include <string>

#include "app/desktop.h"
#include "platform/cp437.h"
#include "platform/terminal/renderer.h"
#include "platform/virtual/virtual_machine.h"
#include "ui/kit.h"

namespace {

using namespace quindle;
using platform::Frame;
using platform::terminal::ColourMode;
using platform::terminal::Renderer;

constexpr int kRepeats = 2000;
// The pull-down entries whose highlight moves: rows 3 and 4, columns 11 to 24.
constexpr int kEntryLeft = 11;
constexpr int kEntryRight = 24;
constexpr int kFirstEntryRow = 3;

Frame desktop() {
  platform::virtual_machine::VirtualMachine vm;
  ui::Kit kit(vm.machine());
  app::setColourScheme(kit);
  app::drawDesktop(kit);
  app::writeStatusLine(kit, true);
  return vm.display.frame();
}

// The desktop with an open pull-down whose highlight stands on the entry at row highlightRow.
Frame pullDown(int highlightRow) {
  platform::virtual_machine::VirtualMachine vm;
  ui::Kit kit(vm.machine());
  vm.display.frame() = desktop();
  ui::TextScreen& screen = kit.screen();
  screen.drawPanel(kEntryLeft - 1, kFirstEntryRow - 1, kEntryRight + 1, kFirstEntryRow + 2, 0x70, ui::kFrameSingle);
  screen.writeText(kEntryLeft, kFirstEntryRow, 0x70, " Go");
  screen.writeText(kEntryLeft, kFirstEntryRow + 1, 0x70, " Exit");
  for (int c = kEntryLeft; c <= kEntryRight; ++c) screen.cell(c, highlightRow).attribute = 0x20;
  return vm.display.frame();
}

std::size_t nonBlankUtf8(const Frame& frame) {
  std::size_t bytes = 0;
  char buffer[4];
  for (const platform::Cell& cell : frame.cells) {
    if (cell.character != 0x00 && cell.character != 0x20)
      bytes += platform::encodeUtf8(platform::cp437ToUnicode(cell.character), buffer);
  }
  return bytes;
}

double microseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count() / kRepeats;
}

void measure(const char* name, ColourMode mode) {
  const platform::DacRegisters dac = platform::vgaDefaultDac();
  const Frame full = desktop();

  std::size_t fullBytes = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRepeats; ++i) {
    Renderer renderer(mode);
    fullBytes = renderer.render(full, dac).size();
  }
  const double fullTime = microseconds(std::chrono::steady_clock::now() - start);

  const Frame first = pullDown(kFirstEntryRow);
  const Frame second = pullDown(kFirstEntryRow + 1);
  Renderer renderer(mode);
  renderer.render(first, dac);
  std::size_t moveBytes = 0;
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRepeats; ++i) {
    const std::size_t bytes = renderer.render(i % 2 == 0 ? second : first, dac).size();
    if (i < 2) moveBytes = std::max(moveBytes, bytes);
  }
  const double moveTime = microseconds(std::chrono::steady_clock::now() - start);

  const std::size_t text = nonBlankUtf8(full);
  std::printf("%-10s desktop %5zu bytes (%.3fx of %zu text bytes) %7.1f us   highlight move %3zu bytes %6.1f us\n",
              name, fullBytes, static_cast<double>(fullBytes) / static_cast<double>(text), text, fullTime, moveBytes,
              moveTime);
}

}  // namespace

int main() {
  measure("16", ColourMode::ansi16);
  measure("256", ColourMode::palette256);
  measure("truecolor", ColourMode::truecolor);
  return 0;
}
