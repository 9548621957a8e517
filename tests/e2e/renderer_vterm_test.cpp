// The renderer's bytes fed to a real terminal emulator (libvterm): every cell must come out with its glyph and
// its colours, frame after frame, in every colour mode.
#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <random>
#include <string>

#include "app/desktop.h"
#include "platform/cp437.h"
#include "platform/terminal/renderer.h"
#include "platform/virtual/virtual_machine.h"
#include "ui/kit.h"

namespace quindle::platform::terminal {
namespace {

struct VTermDeleter {
  void operator()(VTerm* vt) const { vterm_free(vt); }
};

class Emulator {
 public:
  explicit Emulator(TerminalSize size) : size_(size), vt_(vterm_new(size.rows, size.columns)) {
    vterm_set_utf8(vt_.get(), 1);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
    static const VTermScreenCallbacks callbacks = [] {
      VTermScreenCallbacks c{};
      c.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->cursorVisible_ = value->boolean;
        return 1;
      };
      return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // As the terminal session leaves it: autowrap off.
    feed("\x1b[?7l");
  }

  void feed(std::string_view bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }

  VTermScreenCell cell(int column, int row) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    return c;
  }
  VTermPos cursor() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &p);
    return p;
  }
  bool cursorVisible() const { return cursorVisible_; }

 private:
  TerminalSize size_;
  std::unique_ptr<VTerm, VTermDeleter> vt_;
  VTermScreen* screen_ = nullptr;
  bool cursorVisible_ = true;
};

// The colour the emulator holds, as the renderer names it for this mode.
int seenColour(ColourMode mode, const VTermColor& colour) {
  if (mode == ColourMode::truecolor) {
    if (!VTERM_COLOR_IS_RGB(&colour)) return -1;
    return (colour.rgb.red << 16) | (colour.rgb.green << 8) | colour.rgb.blue;
  }
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -1;
  return colour.indexed.idx;
}

// Compares every screen cell and every margin cell; returns the first difference, empty when none.
std::string difference(const Emulator& emulator, const Renderer& renderer, const Frame& frame,
                       const DacRegisters& dac) {
  const ColourMode mode = renderer.mode();
  const TerminalSize size = renderer.size();
  for (int row = 1; row <= size.rows; ++row) {
    for (int column = 1; column <= size.columns; ++column) {
      const VTermScreenCell seen = emulator.cell(column, row);
      const int screenColumn = column - renderer.originColumn() + 1;
      const int screenRow = row - renderer.originRow() + 1;
      const std::string where = "terminal " + std::to_string(column) + "," + std::to_string(row);
      const bool blankSeen = seen.chars[0] == 0 || seen.chars[0] == ' ';
      if (screenColumn < 1 || screenColumn > kScreenColumns || screenRow < 1 || screenRow > kScreenRows) {
        if (!blankSeen || !VTERM_COLOR_IS_DEFAULT_BG(&seen.bg)) return where + ": margin not blank";
        continue;
      }
      const Cell& cell = frame.at(screenColumn, screenRow);
      const bool blank = cell.character == 0x00 || cell.character == 0x20;
      if (blank ? !blankSeen : seen.chars[0] != cp437ToUnicode(cell.character)) return where + ": character";
      if (seenColour(mode, seen.bg) != terminalColour(mode, colourRgb(dac, cell.attribute >> 4)))
        return where + ": background";
      if (!blank && seenColour(mode, seen.fg) != terminalColour(mode, colourRgb(dac, cell.attribute & 0x0F)))
        return where + ": foreground";
    }
  }
  return {};
}

// Changes a random rectangle, now and then the DAC or the cursor.
void mutate(std::mt19937& random, Frame& frame, DacRegisters& dac) {
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const int left = pick(1, 80);
  const int top = pick(1, 25);
  const int right = pick(left, std::min(80, left + pick(0, 40)));
  const int bottom = pick(top, std::min(25, top + pick(0, 6)));
  const auto attribute = static_cast<std::uint8_t>(pick(0, 255));
  const int kind = pick(0, 3);
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      Cell& cell = frame.at(c, r);
      if (kind == 0) cell = {0x20, attribute};                                     // a blank panel
      if (kind == 1) cell = {static_cast<std::uint8_t>(pick(0, 255)), attribute};  // any byte at all
      if (kind == 2) cell.attribute = attribute;                                   // a highlight
      if (kind == 3 && pick(0, 3) == 0) cell.character = static_cast<std::uint8_t>(pick(0, 255));
    }
  }
  if (pick(0, 9) == 0) {
    const double factor = pick(0, 24) / 24.0;
    const DacRegisters vga = vgaDefaultDac();
    for (std::size_t i = 0; i < dac.size(); ++i) dac[i] = static_cast<std::uint8_t>(vga[i] * factor + 0.5);
  }
  if (pick(0, 4) == 0) frame.cursor = {pick(1, 80), pick(1, 25), pick(0, 1) == 1};
}

struct Setting {
  ColourMode mode;
  TerminalSize size;
};

class RendererVtermTest : public ::testing::TestWithParam<Setting> {};

TEST_P(RendererVtermTest, RandomFramesArrivePrecisely) {
  const Setting setting = GetParam();
  Emulator emulator(setting.size);
  Renderer renderer(setting.mode, setting.size);
  std::mt19937 random(20261222);
  Frame frame;
  DacRegisters dac = vgaDefaultDac();
  for (int step = 0; step < 300; ++step) {
    mutate(random, frame, dac);
    emulator.feed(renderer.render(frame, dac));
    ASSERT_EQ(difference(emulator, renderer, frame, dac), "") << "step " << step;
    if (frame.cursor.visible) {
      ASSERT_TRUE(emulator.cursorVisible());
      EXPECT_EQ(emulator.cursor().row, renderer.originRow() + frame.cursor.row - 2);
      EXPECT_EQ(emulator.cursor().col, renderer.originColumn() + frame.cursor.column - 2);
    } else {
      ASSERT_FALSE(emulator.cursorVisible());
    }
  }
}

TEST_P(RendererVtermTest, TheDesktopAndItsFadeArrivePrecisely) {
  const Setting setting = GetParam();
  virtual_machine::VirtualMachine vm;
  ui::Kit kit(vm.machine());
  app::setColourScheme(kit);
  app::drawDesktop(kit);
  app::writeStatusLine(kit, true);
  const Frame& frame = vm.display.frame();

  Emulator emulator(setting.size);
  Renderer renderer(setting.mode, setting.size);
  const DacRegisters vga = vgaDefaultDac();
  for (int step = 0; step <= 24; ++step) {
    DacRegisters dac;
    for (std::size_t i = 0; i < dac.size(); ++i) dac[i] = static_cast<std::uint8_t>(vga[i] * (24 - step) / 24.0 + 0.5);
    emulator.feed(renderer.render(frame, dac));
    ASSERT_EQ(difference(emulator, renderer, frame, dac), "") << "step " << step;
  }
}

TEST_P(RendererVtermTest, AResizeRepaintsWhole) {
  const Setting setting = GetParam();
  Frame frame;
  for (Cell& c : frame.cells) c = {0xB1, 0x72};
  const DacRegisters dac = vgaDefaultDac();
  Renderer renderer(setting.mode, {60, 20});
  Emulator small({60, 20});
  small.feed(renderer.render(frame, dac));
  // What the notice left behind is cleared once the terminal has grown.
  Emulator emulator(setting.size);
  emulator.feed(renderer.render(frame, dac));
  emulator.feed("\x1b[5;5Hleft over");
  renderer.resize(setting.size);
  emulator.feed(renderer.render(frame, dac));
  EXPECT_EQ(difference(emulator, renderer, frame, dac), "");
}

std::string describe(const Setting& setting) {
  const char* mode = setting.mode == ColourMode::ansi16       ? "Ansi16"
                     : setting.mode == ColourMode::palette256 ? "Palette256"
                                                              : "Truecolor";
  return std::string(mode) + "_" + std::to_string(setting.size.columns) + "x" + std::to_string(setting.size.rows);
}

std::string settingName(const ::testing::TestParamInfo<Setting>& info) { return describe(info.param); }

void PrintTo(const Setting& setting, std::ostream* out) { *out << describe(setting); }

INSTANTIATE_TEST_SUITE_P(Modes, RendererVtermTest,
                         ::testing::Values(Setting{ColourMode::ansi16, {80, 25}},
                                           Setting{ColourMode::palette256, {80, 25}},
                                           Setting{ColourMode::truecolor, {80, 25}},
                                           Setting{ColourMode::palette256, {101, 30}},
                                           Setting{ColourMode::truecolor, {120, 40}}),
                         settingName);

}  // namespace
}  // namespace quindle::platform::terminal
