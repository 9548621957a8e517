// The renderer's bytes fed to a real terminal emulator (libvterm): every cell must come out with its glyph and
// its colours, frame after frame, in every colour mode, with and without the terminal's palette and REP; and the
// start-up probe asking the same emulator what it can do.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vterm.h>

#include <charconv>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/desktop.h"
#include "platform/cp437.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal_probe.h"
#include "platform/virtual/virtual_machine.h"
#include "support/probe_terminal.h"
#include "ui/kit.h"

namespace quindle::platform::terminal {
namespace {

struct VTermDeleter {
  void operator()(VTerm* vt) const { vterm_free(vt); }
};

// libvterm, with the palette sequences it leaves to its user done here as xterm does them: OSC 4 sets an index
// (and, where the emulator is to answer, reports it), OSC 104 gives an index its first colour back. Without
// background-colour erase it plays GNU screen, whose ECH, EL and ED fill the cells with the default colours.
class Emulator {
 public:
  explicit Emulator(TerminalSize size, bool answersPalette = false, bool erasesInPen = true)
      : size_(size),
        answersPalette_(answersPalette),
        erasesInPen_(erasesInPen),
        vt_(vterm_new(size.rows, size.columns)) {
    vterm_set_utf8(vt_.get(), 1);
    vterm_output_set_callback(
        vt_.get(),
        [](const char* bytes, std::size_t length, void* user) {
          static_cast<Emulator*>(user)->answers_.append(bytes, length);
        },
        this);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
    static const VTermScreenCallbacks callbacks = [] {
      VTermScreenCallbacks c{};
      c.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<Emulator*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean;
        if (prop == VTERM_PROP_CURSORBLINK) self->cursorBlink_ = value->boolean;
        if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape_ = value->number;
        return 1;
      };
      return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    static const VTermParserCallbacks fallbacks = [] {
      VTermParserCallbacks c{};
      c.osc = [](const char* command, std::size_t length, void* user) {
        return static_cast<Emulator*>(user)->osc(std::string_view(command, length));
      };
      return c;
    }();
    vterm_screen_set_unrecognised_fallbacks(screen_, &fallbacks, this);
    for (int i = 0; i < 16; ++i) initialPalette_[static_cast<std::size_t>(i)] = palette(i);
  }

  // As the terminal session leaves it for the frames: autowrap off.
  void enterFullScreen() { feed("\x1b[?7l"); }

  void feed(std::string_view bytes) {
    if (erasesInPen_) {
      vterm_input_write(vt_.get(), bytes.data(), bytes.size());
      return;
    }
    // Each erase done with the default pen (saved and restored around it with the cursor, which it leaves).
    std::string played;
    for (std::size_t i = 0; i < bytes.size();) {
      std::size_t end = i;
      if (bytes.substr(i, 2) == "\x1b[") {
        end = i + 2;
        while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3F) ++end;
      }
      if (end > i && end < bytes.size() && (bytes[end] == 'X' || bytes[end] == 'K' || bytes[end] == 'J') &&
          bytes[i + 2] != '?') {
        played += "\x1b\x37\x1b[0m";
        played += bytes.substr(i, end + 1 - i);
        played += "\x1b\x38";
        i = end + 1;
      } else {
        played += bytes[i++];
      }
    }
    vterm_input_write(vt_.get(), played.data(), played.size());
  }
  // What the emulator has sent back (reports, answers) since the last call.
  std::string takeAnswers() { return std::exchange(answers_, {}); }

  Rgb palette(int index) const {
    VTermColor colour;
    vterm_state_get_palette_color(vterm_obtain_state(vt_.get()), index, &colour);
    return toRgb(colour);
  }
  Rgb initialPalette(int index) const { return initialPalette_[static_cast<std::size_t>(index)]; }
  Rgb toRgb(VTermColor colour) const {
    vterm_state_convert_color_to_rgb(vterm_obtain_state(vt_.get()), &colour);
    return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
  }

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
  bool cursorBlink() const { return cursorBlink_; }
  int cursorShape() const { return cursorShape_; }

 private:
  int osc(std::string_view command) {
    const bool reset = command.starts_with("104;");
    if (!reset && !command.starts_with("4;")) return 0;
    command.remove_prefix(reset ? 4 : 2);
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
      const std::size_t semicolon = command.find(';', at);
      parts.push_back(
          command.substr(at, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - at));
      if (semicolon == std::string_view::npos) break;
      at = semicolon + 1;
    }
    if (reset) {
      for (const std::string_view part : parts) {
        const int index = paletteIndex(part);
        if (index < 0) return 0;
        if (index < 16) setPalette(index, initialPalette(index));
      }
      return 1;
    }
    // Index and colour pairs, as many as come, as xterm takes them.
    if (parts.size() % 2 != 0) return 0;
    for (std::size_t i = 0; i < parts.size(); i += 2) {
      const int index = paletteIndex(parts[i]);
      if (index < 0) return 0;
      if (parts[i + 1] == "?") {
        if (answersPalette_) {
          const Rgb rgb = palette(index);
          char answer[64];
          std::snprintf(answer, sizeof answer, "\x1b]4;%d;rgb:%04x/%04x/%04x\x1b\\", index, rgb.red * 257,
                        rgb.green * 257, rgb.blue * 257);
          answers_ += answer;
        }
        continue;
      }
      unsigned red = 0;
      unsigned green = 0;
      unsigned blue = 0;
      if (std::sscanf(std::string(parts[i + 1]).c_str(), "#%2x%2x%2x", &red, &green, &blue) != 3) return 0;
      setPalette(index, Rgb{static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                            static_cast<std::uint8_t>(blue)});
    }
    return 1;
  }
  static int paletteIndex(std::string_view text) {
    int index = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    return error == std::errc() && end == text.data() + text.size() && index >= 0 && index <= 255 ? index : -1;
  }
  void setPalette(int index, Rgb rgb) {
    VTermColor colour;
    vterm_color_rgb(&colour, rgb.red, rgb.green, rgb.blue);
    vterm_state_set_palette_color(vterm_obtain_state(vt_.get()), index, &colour);
  }

  TerminalSize size_;
  bool answersPalette_;
  bool erasesInPen_;
  std::unique_ptr<VTerm, VTermDeleter> vt_;
  VTermScreen* screen_ = nullptr;
  std::string answers_;
  std::array<Rgb, 16> initialPalette_{};
  bool cursorVisible_ = true;
  bool cursorBlink_ = true;
  int cursorShape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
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

// Whether the emulator shows text colour c as the DAC has it: the exact index (or RGB) for this mode, or with the
// programmed palette one of the 16 indices holding the DAC's colour; in truecolor also one of the 16 that the
// terminal answered holding it.
bool showsColour(const Emulator& emulator, const Renderer& renderer, const VTermColor& seen, const DacRegisters& dac,
                 int c) {
  if (renderer.programsPalette() || (renderer.mode() == ColourMode::truecolor && VTERM_COLOR_IS_INDEXED(&seen))) {
    return VTERM_COLOR_IS_INDEXED(&seen) && seen.indexed.idx < 16 && emulator.toRgb(seen) == colourRgb(dac, c);
  }
  return seenColour(renderer.mode(), seen) == terminalColour(renderer.mode(), colourRgb(dac, c));
}

// Compares every screen cell and every margin cell; returns the first difference, empty when none.
std::string difference(const Emulator& emulator, const Renderer& renderer, const Frame& frame,
                       const DacRegisters& dac) {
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
      if (!showsColour(emulator, renderer, seen.bg, dac, cell.attribute >> 4)) return where + ": background";
      if (!blank && !showsColour(emulator, renderer, seen.fg, dac, cell.attribute & 0x0F))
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
  if (pick(0, 4) == 0) {
    frame.cursor = {pick(1, 80), pick(1, 25), pick(0, 1) == 1,
                    pick(0, 1) == 1 ? CursorShape::block : CursorShape::underline};
  }
}

struct Setting {
  ColourMode mode;
  TerminalSize size;
  bool palette = false;  // the terminal answered the palette query
  bool repeat = false;   // and was seen to do REP
  bool erases = true;    // erasing fills cells with the current background (not so in GNU screen)
};

// The terminal's end of a socket pair, played by the emulator: it reads what the program writes and sends back
// what the emulator answers.
class EmulatedTerminal {
 public:
  explicit EmulatedTerminal(Emulator& emulator) : emulator_(emulator) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    programFd_ = fds[0];
    terminalFd_ = fds[1];
    thread_ = std::thread([this] {
      char buffer[4096];
      for (;;) {
        const ssize_t n = ::read(terminalFd_, buffer, sizeof buffer);
        if (n <= 0) return;
        emulator_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        const std::string answers = emulator_.takeAnswers();
        if (!answers.empty() && ::write(terminalFd_, answers.data(), answers.size()) < 0) return;
      }
    });
  }
  ~EmulatedTerminal() { stop(); }
  int fd() const { return programFd_; }
  // Stops playing the terminal: the emulator is the test's alone again.
  void stop() {
    if (!thread_.joinable()) return;
    shutdown(programFd_, SHUT_WR);
    thread_.join();
    close(programFd_);
    close(terminalFd_);
  }

 private:
  Emulator& emulator_;
  int programFd_ = -1;
  int terminalFd_ = -1;
  std::thread thread_;
};

TEST(TerminalProbeVtermTest, TheProbeFindsWhatTheEmulatorDoesAndLeavesNoTrace) {
  struct Case {
    const char* what;
    bool answersPalette;
    const char* before;  // the shell's screen when the program starts: its prompt and command on promptRow
    int promptRow;
    VTermPos cursor;
  };
  for (const Case& c : {Case{"a palette to report", true, "$ quindle\r\n", 1, {1, 0}},
                        Case{"no palette, the cursor on the bottom row", false, "\x1b[25;1H$ quindle", 25, {24, 9}}}) {
    Emulator emulator({80, 25}, c.answersPalette);
    emulator.feed(c.before);
    test_support::ProbeResult probed;
    {
      EmulatedTerminal terminal(emulator);
      probed = test_support::probeTerminal(terminal.fd(), terminal.fd(), 5000);
    }
    const TerminalAbilities& abilities = probed.abilities;
    // libvterm repeats glyphs.
    EXPECT_TRUE(abilities.repeat) << c.what;
    EXPECT_EQ(abilities.palette, c.answersPalette) << c.what;
    if (c.answersPalette) {
      for (int i = 0; i < 16; ++i) {
        const Rgb& reported = abilities.userPalette[static_cast<std::size_t>(i)];
        EXPECT_EQ(reported, emulator.palette(i)) << c.what << ": colour " << i;
      }
    }
    EXPECT_TRUE(probed.keys.empty()) << c.what;
    // The screen is as the shell left it, and so is the cursor.
    constexpr std::u32string_view kPrompt = U"$ quindle";
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const char32_t seen = emulator.cell(column, row).chars[0];
        const bool promptCell = row == c.promptRow && column <= static_cast<int>(kPrompt.size());
        const char32_t expected = promptCell ? kPrompt[static_cast<std::size_t>(column - 1)] : U' ';
        EXPECT_EQ(seen == 0 ? U' ' : seen, expected) << c.what << " at " << column << "," << row;
      }
    }
    EXPECT_EQ(emulator.cursor().row, c.cursor.row) << c.what;
    EXPECT_EQ(emulator.cursor().col, c.cursor.col) << c.what;
  }
}

class RendererVtermTest : public ::testing::TestWithParam<Setting> {};

// The renderer set up as the probe found the emulator of this setting.
struct Rig {
  explicit Rig(const Setting& setting)
      : emulator(setting.size, setting.palette, setting.erases), renderer(setting.mode, setting.size, probed(setting)) {
    emulator.enterFullScreen();
  }
  Renderer::Options probed(const Setting& setting) {
    TerminalAbilities abilities;
    if (setting.palette || setting.repeat) {
      EmulatedTerminal terminal(emulator);
      abilities = test_support::probeTerminal(terminal.fd(), terminal.fd(), 5000).abilities;
    }
    // A setting without REP stands for a terminal that lacks it.
    abilities.repeat = abilities.repeat && setting.repeat;
    EXPECT_EQ(abilities.palette, setting.palette);
    EXPECT_EQ(abilities.repeat, setting.repeat);
    Renderer::Options options;
    options.abilities = abilities;
    options.erases = setting.erases;
    return options;
  }
  Emulator emulator;
  Renderer renderer;
};

TEST_P(RendererVtermTest, RandomFramesArrivePrecisely) {
  const Setting setting = GetParam();
  Rig rig(setting);
  Emulator& emulator = rig.emulator;
  Renderer& renderer = rig.renderer;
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
      EXPECT_EQ(emulator.cursorShape(), frame.cursor.shape == CursorShape::block ? VTERM_PROP_CURSORSHAPE_BLOCK
                                                                                 : VTERM_PROP_CURSORSHAPE_UNDERLINE);
      EXPECT_TRUE(emulator.cursorBlink());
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

  Rig rig(setting);
  const DacRegisters vga = vgaDefaultDac();
  for (int step = 0; step <= 24; ++step) {
    DacRegisters dac;
    for (std::size_t i = 0; i < dac.size(); ++i) dac[i] = static_cast<std::uint8_t>(vga[i] * (24 - step) / 24.0 + 0.5);
    rig.emulator.feed(rig.renderer.render(frame, dac));
    ASSERT_EQ(difference(rig.emulator, rig.renderer, frame, dac), "") << "step " << step;
  }
  // On the way out the user's palette comes back.
  rig.emulator.feed(rig.renderer.paletteGiveBack());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(rig.emulator.palette(i), rig.emulator.initialPalette(i)) << "colour " << i;
}

// Short stretches of a colour between stretches of another: the painter may move over cells still to be painted by
// writing them as blanks first, which must all be painted over in the end, whichever order the runs go in.
TEST_P(RendererVtermTest, InterleavedColoursArrivePrecisely) {
  const Setting setting = GetParam();
  Rig rig(setting);
  const DacRegisters dac = vgaDefaultDac();
  Frame frame;
  for (Cell& c : frame.cells) c = {0x20, 0x07};
  frame.cursor = {1, 1, true};
  rig.emulator.feed(rig.renderer.render(frame, dac));
  for (int pass = 0; pass < 4; ++pass) {
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        // Stripes of 1 to 4 cells, in two or three colours, moving from pass to pass.
        const int stripe = (column + row + pass) / (1 + (row + pass) % 4);
        const std::uint8_t attribute = stripe % 3 == 0 ? 0x1F : stripe % 3 == 1 ? 0x1E : 0x4F;
        const bool changed = (column * 7 + row * 3 + pass) % 5 != 0;
        if (changed) frame.at(column, row) = {static_cast<std::uint8_t>('a' + (column + pass) % 26), attribute};
      }
    }
    frame.cursor = {1 + pass * 9, 2 + pass * 5, true};
    rig.emulator.feed(rig.renderer.render(frame, dac));
    ASSERT_EQ(difference(rig.emulator, rig.renderer, frame, dac), "") << "pass " << pass;
    EXPECT_TRUE(rig.emulator.cursorVisible()) << "pass " << pass;
  }
}

// Frames whose changes the painter reaches by the shorter ways: BS down a column, CHA to a far column, VPA up to a
// near row, a blank and REP for a run of blanks where the terminal repeats. Each case must show its way in its bytes
// (so that it tests what it says) and arrive cell for cell.
TEST_P(RendererVtermTest, EachWayOfMovingAndFillingArrivesPrecisely) {
  const Setting setting = GetParam();
  struct Case {
    const char* what;
    std::function<void(Frame&)> change;
    std::string_view bytes;  // what the painting uses
    bool needsRepeat;
    // (In a wider terminal the screen stands further right, where CHA is no shorter than CUB.)
    bool needsNarrow = false;
    std::function<void(Frame&)> before = [](Frame&) {};  // what the frame before shows besides the blue shade
  };
  const std::vector<Case> cases{
      {"a column of cells: LF and BS",
       [](Frame& f) {
         for (int row = 5; row <= 9; ++row) f.at(10, row) = {'|', 0x1E};
       },
       "\n\b", false},
      {"a far cell on the next row: CHA",
       [](Frame& f) {
         f.at(70, 3) = {'a', 0x1E};
         f.at(9, 4) = {'b', 0x1E};
       },
       "G", false, true},
      {"the cursor far up its column: VPA",
       [](Frame& f) {
         f.at(30, 20) = {'c', 0x1E};
         f.cursor = {31, 2, true};
       },
       "d", false},
      {"blanks between glyphs: a blank and REP",
       [](Frame& f) {
         f.at(5, 12) = {'x', 0x4F};
         for (int column = 6; column <= 30; ++column) f.at(column, 12) = {0x20, 0x4F};
         f.at(31, 12) = {'y', 0x4F};
       },
       " \x1b[24b", true},
      {"borders with a stretch unchanged in their middle, on many rows: painted over, one REP across",
       [](Frame& f) {
         for (int row = 3; row <= 20; ++row)
           for (int column = 5; column <= 34; ++column)
             if (column != 19 && column != 20) f.at(column, row) = {0xC4, 0x1F};
       },
       "\u2500\x1b[29b", true, false,
       [](Frame& f) {
         for (int row = 3; row <= 20; ++row) f.at(19, row) = f.at(20, row) = {0xC4, 0x1F};
       }},
  };
  const DacRegisters dac = vgaDefaultDac();
  for (const Case& c : cases) {
    Rig rig(setting);
    Frame frame;
    for (Cell& cell : frame.cells) cell = {0xB1, 0x17};
    frame.cursor = {1, 25, false};
    c.before(frame);
    rig.emulator.feed(rig.renderer.render(frame, dac));
    c.change(frame);
    const std::string bytes = rig.renderer.render(frame, dac);
    rig.emulator.feed(bytes);
    if ((!c.needsRepeat || setting.repeat) && (!c.needsNarrow || setting.size.columns == kScreenColumns)) {
      EXPECT_NE(bytes.find(c.bytes), std::string::npos) << c.what;
    }
    ASSERT_EQ(difference(rig.emulator, rig.renderer, frame, dac), "") << c.what;
    if (frame.cursor.visible) {
      EXPECT_EQ(rig.emulator.cursor().row, rig.renderer.originRow() + frame.cursor.row - 2) << c.what;
      EXPECT_EQ(rig.emulator.cursor().col, rig.renderer.originColumn() + frame.cursor.column - 2) << c.what;
    }
  }
}

TEST_P(RendererVtermTest, AResizeRepaintsWhole) {
  const Setting setting = GetParam();
  Frame frame;
  for (Cell& c : frame.cells) c = {0xB1, 0x72};
  const DacRegisters dac = vgaDefaultDac();
  Renderer::Options options;
  options.abilities.palette = setting.palette;
  options.abilities.repeat = setting.repeat;
  options.erases = setting.erases;
  Renderer renderer(setting.mode, {60, 20}, options);
  Emulator small({60, 20}, false, setting.erases);
  small.feed(renderer.render(frame, dac));
  // What the notice left behind is cleared once the terminal has grown.
  Emulator emulator(setting.size, false, setting.erases);
  emulator.enterFullScreen();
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
  return std::string(mode) + "_" + std::to_string(setting.size.columns) + "x" + std::to_string(setting.size.rows) +
         (setting.palette ? "_Palette" : "") + (setting.repeat ? "_Rep" : "") + (setting.erases ? "" : "_NoErase");
}

std::string settingName(const ::testing::TestParamInfo<Setting>& info) { return describe(info.param); }

void PrintTo(const Setting& setting, std::ostream* out) { *out << describe(setting); }

INSTANTIATE_TEST_SUITE_P(
    Modes, RendererVtermTest,
    ::testing::Values(Setting{ColourMode::ansi16, {80, 25}}, Setting{ColourMode::ansi16, {80, 25}, true, false},
                      Setting{ColourMode::ansi16, {80, 25}, false, true},
                      Setting{ColourMode::ansi16, {100, 30}, true, true}, Setting{ColourMode::palette256, {80, 25}},
                      Setting{ColourMode::palette256, {80, 25}, true, false},
                      Setting{ColourMode::palette256, {80, 25}, false, true},
                      Setting{ColourMode::palette256, {101, 30}, true, true}, Setting{ColourMode::truecolor, {80, 25}},
                      Setting{ColourMode::truecolor, {80, 25}, false, true},
                      Setting{ColourMode::truecolor, {120, 40}, true, true},
                      // GNU screen: no background-colour erase.
                      Setting{ColourMode::ansi16, {80, 25}, false, false, false},
                      Setting{ColourMode::palette256, {100, 30}, true, true, false},
                      Setting{ColourMode::truecolor, {80, 25}, false, true, false}),
    settingName);

}  // namespace
}  // namespace quindle::platform::terminal
