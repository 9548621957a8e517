// Whole runs of the built quindle program in a pseudo-terminal: the command line, the refusal without a
// terminal, the desktop and the first menu, the way out with its farewell lines, the terminal given back
// on every way out, other terminal sizes, signals and the mouse.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/title_window.h"
#include "app/version.h"
#include "profile/profile_record.h"
#include "support/closing_message_box.h"
#include "support/screen_predicates.h"
#include "support/temp_folder.h"
#include "tests/e2e/pipe_run.h"
#include "tests/e2e/pty_harness.h"
#include "tests/e2e/terminal_keys.h"
#include "tests/e2e/terminal_picture.h"

namespace quindle::e2e {
namespace {

using test_support::environmentalMessageShown;
using test_support::exitPromptShown;
using test_support::farewellShown;
using test_support::firstMenuShown;
using test_support::musicBoxShown;
using test_support::titleShown;
using test_support::whoopsShown;

// Generous: the tests share the machine with whole builds.
constexpr milliseconds kWait{15000};

// VGA text colours as 8-bit RGB.
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{170, 0, 0};
constexpr Rgb kGreen{0, 170, 0};
constexpr Rgb kLightGrey{170, 170, 170};
constexpr Rgb kDarkGrey{85, 85, 85};
constexpr Rgb kYellow{255, 255, 85};
constexpr Rgb kBlue{0, 0, 170};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kLightBlue{85, 85, 255};
constexpr Rgb kLightGreen{85, 255, 85};
constexpr Rgb kLightCyan{85, 255, 255};

// In 256-colour mode a colour comes from the 6x6x6 cube or the grey ramp: 170 becomes 168 or 175, 85 becomes 95.
constexpr int kExact = 0;
constexpr int kPaletteTolerance = 12;

constexpr char32_t kShade = U'\u2592';
constexpr char32_t kVertical = U'\u2502';

const std::string kFarewellFirst = "Hey, thanks for using Greyhollow's Lottery Number Generator, v1.2.";
const std::string kFarewellSecondStart = "Give us a call at The Brimwick BBS - ";
const std::string kFarewellSecondEnd = " - 1200/2400";
using test_support::kAboutDescription;

// The program under test: the one built beside the tests, unless QUINDLE_E2E_BINARY names another build.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::size_t lineCount(const std::string& s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')); }

// The program's 80x25 screen inside a terminal that may be larger.
struct Screen {
  const PtyHarness& h;
  int dx = 0;
  int dy = 0;
  ScreenCell cell(int column, int row) const { return h.cell(column + dx, row + dy); }
  std::string text(int column, int row, int length) const { return h.text(column + dx, row + dy, length); }
};

// Collects every cell that is not as expected, so one failure names them all.
class CellCheck {
 public:
  CellCheck(Screen screen, int tolerance) : screen_(screen), tolerance_(tolerance) {}

  void expect(int column, int row, std::optional<char32_t> character, std::optional<Rgb> foreground,
              std::optional<Rgb> background) {
    const ScreenCell c = screen_.cell(column, row);
    std::ostringstream problem;
    if (character && c.codePoint != *character)
      problem << " character U+" << std::hex << static_cast<unsigned>(c.codePoint) << " instead of U+"
              << static_cast<unsigned>(*character) << std::dec;
    if (foreground && !near(c.foreground, *foreground, tolerance_))
      problem << " foreground " << c.foreground << " instead of " << *foreground;
    if (background && !near(c.background, *background, tolerance_))
      problem << " background " << c.background << " instead of " << *background;
    if (!problem.str().empty()) {
      ++mismatches_;
      if (report_.size() < 30)
        report_.push_back("column " + std::to_string(column) + ", row " + std::to_string(row) + ":" + problem.str());
    }
  }

  void expectText(int column, int row, const std::string& text, std::optional<Rgb> foreground,
                  std::optional<Rgb> background) {
    for (std::size_t i = 0; i < text.size(); ++i)
      expect(column + static_cast<int>(i), row, static_cast<char32_t>(text[i]), foreground, background);
  }

  // As expectText, but a blank's foreground is not looked at: nothing of it shows, and a renderer may leave it.
  void expectPrinted(int column, int row, const std::string& text, std::optional<Rgb> foreground,
                     std::optional<Rgb> background) {
    for (std::size_t i = 0; i < text.size(); ++i)
      expect(column + static_cast<int>(i), row, static_cast<char32_t>(text[i]),
             text[i] == ' ' ? std::nullopt : foreground, background);
  }

  ::testing::AssertionResult result() const {
    if (mismatches_ == 0) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << mismatches_ << " cells differ:\n";
    for (const auto& line : report_) failure << "  " << line << "\n";
    return failure << screen_.h.dump();
  }

 private:
  Screen screen_;
  int tolerance_;
  int mismatches_ = 0;
  std::vector<std::string> report_;
};

// The closing message over its stripes: even columns U+2592 in green on black, odd ones black blanks, and the box's
// shadow darkening the stripes it falls on without taking their characters.
::testing::AssertionResult closingScreen(const Screen& s, int tolerance) {
  CellCheck check(s, tolerance);
  const auto inBox = [](int column, int row) { return column >= 8 && column <= 71 && row >= 3 && row <= 21; };
  const auto inShadow = [&](int column, int row) {
    return !inBox(column, row) && column >= 10 && column <= 73 && row >= 4 && row <= 22;
  };
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (inBox(column, row)) continue;
      const bool stripe = column % 2 == 0;
      const std::optional<Rgb> ink = stripe ? std::optional(inShadow(column, row) ? kDarkGrey : kGreen) : std::nullopt;
      check.expect(column, row, stripe ? kShade : U' ', ink, kBlack);
    }
  }
  // The box: no close icon, the tree and the appeal in green on blue, OK on green.
  // clang-format off
  auto box = showsPicture(s.h, 8 + s.dx, 3 + s.dy, {
      .text = test_support::kClosingMessageBox,
      .colours = {"fffffffffffffffffffffffttttttttttttttttttfffffffffffffffffffffff",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "fgggggggggggggggggggggggggggbbbbbbgggggggggggggggggggggggggggggf",
                  "fggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggf",
                  "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"},
      .key = {{'f', {kWhite, kBlue}}, {'t', {kLightCyan, kBlue}}, {'g', {kGreen, kBlue}}, {'b', {std::nullopt, kGreen}}},
      .tolerance = tolerance});
  // clang-format on
  if (!box) return box << s.h.dump();
  return check.result();
}

class QuindleRun : public ::testing::Test {
 protected:
  LaunchOptions program(std::vector<std::string> arguments = {}, int columns = 80, int rows = 25,
                        bool truecolor = false) const {
    LaunchOptions options;
    options.argv = {quindleBinary(), "--no-sound"};  // a developer's sound card stays quiet
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.environment = {{"TERM", "xterm-256color"}, {"QUINDLE_ESC_TIMEOUT_MS", "25"}};
    if (truecolor) options.environment.emplace_back("COLORTERM", "truecolor");
    options.columns = columns;
    options.rows = rows;
    options.workingDirectory = directory_.string();
    return options;
  }

  // From the start to the first menu run: the title window comes first and goes at a key.
  static ::testing::AssertionResult startToMenu(PtyHarness& h, Screen s) {
    auto shown = h.waitFor([&](const PtyHarness&) { return titleShown(s); }, kWait, "the title window");
    if (!shown) return shown;
    h.send(" ");
    shown = h.waitFor([&](const PtyHarness&) { return firstMenuShown(s); }, kWait, "the first menu");
    h.settle();  // the menu now waits for a key: its whole frame has arrived
    return shown;
  }

  // A profile in the working directory whose stored music preference (byte 71) is off.
  void writeProfileWithMusicOff() const {
    profile::ProfileRecord record = profile::defaultProfile();
    record.name = "Ada";
    record.musicAtStart = false;
    const profile::ProfileBytes bytes = profile::encodeProfile(record);
    ASSERT_EQ(bytes[71], 0);
    std::ofstream(directory_ / "QUINDLE.PRF", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // The exit prompt has been answered: the closing message on its stripes comes before the farewell, and Enter
  // acknowledges it.
  static ::testing::AssertionResult leaveAfterPrompt(PtyHarness& h, Screen s, int tolerance = kPaletteTolerance) {
    auto shown =
        h.waitFor([&](const PtyHarness&) { return environmentalMessageShown(s); }, kWait, "the environmental message");
    if (!shown) return shown;
    h.settle();  // the box now waits for a key: its whole frame has arrived
    auto closing = closingScreen(s, tolerance);
    if (!closing) return closing;
    h.send(keys::kEnter);
    return h.waitFor(farewellShown, kWait, "the farewell lines");
  }

  static void expectTerminalGivenBack(PtyHarness& h) {
    EXPECT_EQ(h.settingsNow(), h.settingsBefore()) << "terminal settings (stty -g) not restored";
    EXPECT_TRUE(h.modes().modesChanged().empty())
        << "private modes left changed: " << describeModes(h.modes().modesChanged());
    EXPECT_FALSE(h.alternateScreen());
  }

  // Each run in a directory of its own: the profile file lives in the working directory.
  test_support::TempFolder folder_{"quindle-e2e"};
  std::filesystem::path directory_ = folder_.path();
};

// ---- without a terminal ----

TEST_F(QuindleRun, CommandLineAsEveryGnuProgram) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    bool toStdout;  // else one line on stderr
    std::string mustContain;
  };
  const Case cases[] = {
      {{"--version"}, 0, true, "1.2"},
      {{"--help"}, 0, true, "usage"},
      {{"--frobnicate"}, 2, false, "usage"},
      {{"extra"}, 2, false, "usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    LaunchOptions options = program(c.arguments);
    const PipeResult r = runWithPipes(options, "", kWait);
    ASSERT_FALSE(r.timedOut);
    EXPECT_TRUE(r.status.exited) << r.status;
    EXPECT_EQ(r.status.code, c.exitCode);
    if (c.toStdout) {
      EXPECT_NE(lower(r.out).find(c.mustContain), std::string::npos) << r.out;
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(lineCount(r.err), 1u) << r.err;
      EXPECT_EQ(r.err.back(), '\n');
      EXPECT_NE(lower(r.err).find(c.mustContain), std::string::npos) << r.err;
    }
  }
  // The version is on a line of its own making, not buried in the help.
  const PipeResult version = runWithPipes(program({"--version"}), "", kWait);
  std::istringstream lines(version.out);
  std::string first;
  std::getline(lines, first);
  EXPECT_NE(first.find("1.2"), std::string::npos) << version.out;
}

TEST_F(QuindleRun, RefusesToRunWithoutATerminal) {
  const PipeResult r = runWithPipes(program(), "\r", kWait);
  ASSERT_FALSE(r.timedOut) << "the program waited without a terminal";
  EXPECT_TRUE(r.status.exited) << r.status;
  EXPECT_EQ(r.status.code, 1);
  EXPECT_EQ(lineCount(r.err), 1u) << r.err;
  EXPECT_EQ(r.out, "") << "nothing may reach a pipe that is not a terminal";
}

// ---- a whole run in an 80x25 terminal ----

struct WholeRun {
  const char* name;
  bool truecolor;
  bool exitByMouse;
};

void PrintTo(const WholeRun& run, std::ostream* out) { *out << run.name; }

class QuindleWholeRun : public QuindleRun, public ::testing::WithParamInterface<WholeRun> {};

// The desktop where the first pull-down (columns 1-12, rows 2-4) and its shadow never reach.
::testing::AssertionResult desktopAroundTheFirstPullDown(const Screen& s, int tolerance) {
  CellCheck check(s, tolerance);
  const auto underPullDown = [](int column, int row) { return column <= 12 && row >= 2 && row <= 4; };
  const auto underShadow = [](int column, int row) {
    return (row == 5 && column >= 3 && column <= 14) || (column >= 13 && column <= 14 && row >= 3 && row <= 5);
  };
  const auto inLogoBox = [](int column, int row) { return row >= 5 && row <= 11 && column >= 3 && column <= 78; };
  for (int row = 2; row <= 24; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (underPullDown(column, row) || underShadow(column, row)) continue;
      if (inLogoBox(column, row)) {
        check.expect(column, row, std::nullopt, std::nullopt, kGreen);
      } else {
        check.expect(column, row, kShade, kGreen, kLightGrey);
      }
    }
  }
  // Row 25: name and version, the divider, the first description over the maker's name, the music state.
  const std::string bar = " Quindle 1.2   \u2502 " + kAboutDescription + std::string(14, ' ') + "Music: ON  ";
  if (s.text(1, 25, 80) != bar)
    return ::testing::AssertionFailure() << "row 25 reads |" << s.text(1, 25, 80) << "|\n" << s.h.dump();
  check.expectText(2, 25, "Quindle 1.2", kRed, kLightGrey);
  check.expect(16, 25, kVertical, kBlack, kLightGrey);
  for (int column = 17; column <= 80; ++column) {
    check.expect(column, 25, std::nullopt, s.cell(column, 25).codePoint == U' ' ? std::nullopt : std::optional(kBlack),
                 kLightGrey);
  }
  check.expect(1, 25, U' ', std::nullopt, kLightGrey);
  return check.result();
}

// The bar with the System Commands heading highlighted and its pull-down open on " About... ".
::testing::AssertionResult firstPullDown(const Screen& s, int tolerance) {
  CellCheck check(s, tolerance);
  if (s.text(1, 1, 31) != "   \u2261    Quindle    Options     ")
    return ::testing::AssertionFailure() << "menu bar reads |" << s.text(1, 1, 31) << "|\n" << s.h.dump();
  for (int column = 1; column <= 80; ++column) {
    const bool highlighted = column >= 2 && column <= 6;
    const bool hotKey = column == 4 || column == 9 || column == 20;
    check.expect(column, 1, std::nullopt,
                 s.cell(column, 1).codePoint == U' ' ? std::nullopt : std::optional(hotKey ? kRed : kBlack),
                 highlighted ? kGreen : kLightGrey);
  }
  // The pull-down black on grey, its item chosen in green with its hot key in red.
  // clang-format off
  auto pullDown = showsPicture(s.h, 1 + s.dx, 2 + s.dy, {
      .text = {"┌──────────┐",
               "│ About... │",
               "└──────────┘"},
      .colours = {"kkkkkkkkkkkk",
                  "kGrbbbbbbbbk",
                  "kkkkkkkkkkkk"},
      .key = {{'k', {kBlack, kLightGrey}}, {'G', {std::nullopt, kGreen}}, {'r', {kRed, kGreen}},
              {'b', {kBlack, kGreen, true}}},
      .tolerance = tolerance});
  // clang-format on
  if (!pullDown) return pullDown << s.h.dump();
  // The shadow: dark grey on black, with the characters beneath still there.
  check.expect(13, 3, kShade, kDarkGrey, kBlack);
  check.expect(14, 4, kShade, kDarkGrey, kBlack);
  for (int column = 3; column <= 14; ++column) check.expect(column, 5, std::nullopt, std::nullopt, kBlack);
  return check.result();
}

::testing::AssertionResult farewellScreen(const PtyHarness& h, int tolerance) {
  Screen s{h};
  CellCheck check(s, tolerance);
  if (h.alternateScreen()) return ::testing::AssertionFailure() << "still on the alternate screen\n" << h.dump();
  const std::string first = h.rowText(1);
  const std::string second = h.rowText(2);
  if (first != kFarewellFirst + std::string(80 - kFarewellFirst.size(), ' '))
    return ::testing::AssertionFailure() << "row 1 reads |" << first << "|\n" << h.dump();
  const auto secondEnd = second.find_last_not_of(' ');
  const std::string secondLine = second.substr(0, secondEnd == std::string::npos ? 0 : secondEnd + 1);
  if (secondLine.rfind(kFarewellSecondStart, 0) != 0 || secondLine.size() < kFarewellSecondEnd.size() ||
      secondLine.compare(secondLine.size() - kFarewellSecondEnd.size(), std::string::npos, kFarewellSecondEnd) != 0)
    return ::testing::AssertionFailure() << "row 2 reads |" << second << "|\n" << h.dump();
  for (int row = 3; row <= 25; ++row) {
    if (h.rowText(row) != std::string(80, ' '))
      return ::testing::AssertionFailure() << "row " << row << " is not empty\n" << h.dump();
  }
  check.expectText(1, 1, kFarewellFirst, kYellow, kBlack);
  check.expectText(1, 2, secondLine, kLightGrey, kBlack);
  if (!h.cursorVisible() || h.cursorColumn() != 1 || h.cursorRow() != 4)
    return ::testing::AssertionFailure() << "the cursor should be visible at column 1 of row 4\n" << h.dump();
  return check.result();
}

TEST_P(QuindleWholeRun, DesktopFirstMenuExitAndFarewell) {
  const WholeRun& run = GetParam();
  const int tolerance = run.truecolor ? kExact : kPaletteTolerance;
  PtyHarness h(program({}, 80, 25, run.truecolor));
  const Screen s{h};
  ASSERT_TRUE(startToMenu(h, s));
  EXPECT_TRUE(h.alternateScreen());
  EXPECT_FALSE(h.cursorVisible());
  EXPECT_TRUE(desktopAroundTheFirstPullDown(s, tolerance));
  EXPECT_TRUE(firstPullDown(s, tolerance));

  h.send(keys::kAltX);
  ASSERT_TRUE(h.waitFor([&](const PtyHarness&) { return exitPromptShown(s); }, kWait, "the exit prompt"));
  // The prompt's frame, and its question starting at column 24 of row 11.
  EXPECT_EQ(s.cell(19, 9).codePoint, U'\u250C');
  EXPECT_EQ(s.cell(60, 9).codePoint, U'\u2510');
  EXPECT_EQ(s.cell(19, 15).codePoint, U'\u2514');
  EXPECT_EQ(s.cell(60, 15).codePoint, U'\u2518');
  EXPECT_EQ(s.text(24, 11, 33), " Are you sure you want to exit?  ");
  if (run.exitByMouse) {
    EXPECT_TRUE(h.modes().isOn(1006)) << "SGR mouse reports are off";
    EXPECT_TRUE(h.modes().isOn(1000) || h.modes().isOn(1002)) << "mouse reporting is off";
    h.send(keys::mouseClick(30, 13));
  } else {
    h.send(keys::kEnter);
  }
  ASSERT_TRUE(leaveAfterPrompt(h, s, tolerance));
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value()) << "the program did not end after its farewell\n" << h.dump();
  EXPECT_TRUE(status->exited) << *status;
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(farewellScreen(h, tolerance));
  expectTerminalGivenBack(h);
}

INSTANTIATE_TEST_SUITE_P(Colours, QuindleWholeRun,
                         ::testing::Values(WholeRun{"Palette256", false, false}, WholeRun{"Truecolor", true, false},
                                           WholeRun{"TruecolorMouse", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the commands of the menu ----

// A box of the program's window colours: the frame light blue on blue, its title light green, the text white.
void expectBoxFrame(CellCheck& check, int left, int top, int right, int bottom) {
  check.expect(left, top, U'\u250C', kLightBlue, kBlue);
  check.expect(right, top, U'\u2510', kLightBlue, kBlue);
  check.expect(left, bottom, U'\u2514', kLightBlue, kBlue);
  check.expect(right, bottom, U'\u2518', kLightBlue, kBlue);
  check.expect(left, top + 1, kVertical, kLightBlue, kBlue);
  check.expect(left + 2, top, U'[', kLightGreen, kBlue);
  check.expect(left + 3, top, U'\u25A0', kLightGreen, kBlue);
  check.expect(left + 4, top, U']', kLightGreen, kBlue);
  // The shadow, right of the frame and below it.
  check.expect(right + 1, top + 1, std::nullopt, std::nullopt, kBlack);
  check.expect(left + 2, bottom + 1, std::nullopt, std::nullopt, kBlack);
}

TEST_F(QuindleRun, GoMusicAndExitFromTheMenu) {
  PtyHarness h(program({}, 80, 25, true));
  const Screen s{h};
  ASSERT_TRUE(startToMenu(h, s));

  // Go with the method of every start, Custodian Dulo, and no profile yet.
  h.send(keys::kRight);
  h.send("g");
  ASSERT_TRUE(h.waitFor([&](const PtyHarness&) { return whoopsShown(s); }, kWait, "the Whoops! notice"));
  h.settle();
  {
    CellCheck check(s, kExact);
    expectBoxFrame(check, 14, 7, 65, 16);
    check.expectPrinted(35, 7, " Whoops! ", kLightGreen, kBlue);
    check.expectPrinted(17, 9, "Sorry, but the Custodian Dulo method generates", kWhite, kBlue);
    check.expectPrinted(19, 10, "its numbers based upon information entered", kWhite, kBlue);
    check.expectPrinted(19, 11, "into the user profile.  Please select EDIT", kWhite, kBlue);
    check.expectPrinted(20, 12, "PROFILE from the Main Menu.  Thank you.", kWhite, kBlue);
    check.expectText(36, 14, "  ", std::nullopt, kGreen);
    check.expect(38, 14, U'O', kYellow, kGreen);
    check.expect(39, 14, U'K', kWhite, kGreen);
    EXPECT_TRUE(check.result());
  }
  h.send(keys::kEnter);
  ASSERT_TRUE(h.waitFor(
      [&](const PtyHarness&) {
        return !whoopsShown(s) && s.text(7, 3, 4) == " Go " && s.text(18, 25, 20) == "Pick Lottery Numbers";
      },
      kWait, "the Quindle pull-down again, on Go"));
  EXPECT_NE(s.text(29, 10, 22), " Your Lottery Numbers ");

  // Music, on at the start, goes off; the status line changes once the box is gone.
  h.send(keys::alt('o'));
  h.send("m");
  ASSERT_TRUE(h.waitFor([&](const PtyHarness&) { return musicBoxShown(s); }, kWait, "the music box"));
  h.settle();
  {
    CellCheck check(s, kExact);
    expectBoxFrame(check, 19, 9, 60, 15);
    check.expectPrinted(32, 11, "Music is now OFF", kWhite, kBlue);
    check.expectText(70, 25, "Music: ON ", kBlack, kLightGrey);
    EXPECT_TRUE(check.result());
  }
  h.send(keys::kEnter);
  ASSERT_TRUE(h.waitFor([&](const PtyHarness&) { return !musicBoxShown(s) && s.text(70, 25, 10) == "Music: OFF"; },
                        kWait, "the status line with the music off"));
  {
    CellCheck check(s, kExact);
    check.expectText(70, 25, "Music: OFF", kBlack, kLightGrey);
    EXPECT_TRUE(check.result());
  }

  // Exit: the stripes and the closing message, then the farewell.
  h.send(keys::kAltX);
  ASSERT_TRUE(h.waitFor([&](const PtyHarness&) { return exitPromptShown(s); }, kWait, "the exit prompt"));
  h.send(keys::kEnter);
  ASSERT_TRUE(leaveAfterPrompt(h, s, kExact));
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value()) << h.dump();
  EXPECT_EQ(status->code, 0) << *status;
  EXPECT_TRUE(farewellScreen(h, kExact));
  expectTerminalGivenBack(h);
}

// ---- other terminal sizes ----

TEST_F(QuindleRun, StandsCentredInALargerTerminal) {
  PtyHarness h(program({}, 100, 30, true));
  // (30 - 25) / 2 rows down, rounded either way; (100 - 80) / 2 columns right.
  int dy = 0;
  ASSERT_TRUE(h.waitFor(
      [&](const PtyHarness& t) {
        for (const int candidate : {2, 3}) {
          if (t.text(12, 25 + candidate, 11) == "Quindle 1.2") dy = candidate;
        }
        return dy != 0;
      },
      kWait, "\"Quindle 1.2\" at column 12 of row 27 or 28"));
  const Screen s{h, 10, dy};
  ASSERT_TRUE(startToMenu(h, s));
  CellCheck check(s, kExact);
  check.expectText(2, 25, "Quindle 1.2", kRed, kLightGrey);
  check.expect(16, 25, kVertical, kBlack, kLightGrey);
  check.expectText(70, 25, "Music: ON ", kBlack, kLightGrey);
  check.expect(1, 2, U'\u250C', kBlack, kLightGrey);
  check.expect(1, 24, kShade, kGreen, kLightGrey);
  check.expect(80, 24, kShade, kGreen, kLightGrey);
  check.expect(40, 8, std::nullopt, std::nullopt, kGreen);
  EXPECT_TRUE(check.result());

  h.send(keys::kAltX);
  ASSERT_TRUE(h.waitFor([&](const PtyHarness&) { return exitPromptShown(s); }, kWait, "the exit prompt"));
  h.send(keys::kEnter);
  // The closing message and its stripes stand centred too.
  ASSERT_TRUE(leaveAfterPrompt(h, s, kExact));
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0) << *status;
  expectTerminalGivenBack(h);
}

TEST_F(QuindleRun, AsksForALargerTerminalUntilResized) {
  PtyHarness h(program({}, 70, 20));
  const auto screenText = [](const PtyHarness& t) {
    std::string all;
    for (int row = 1; row <= t.rows(); ++row) all += t.rowText(row) + "\n";
    return all;
  };
  ASSERT_TRUE(h.waitFor(
      [&](const PtyHarness& t) {
        const std::string all = screenText(t);
        return all.find("80") != std::string::npos && all.find("25") != std::string::npos;
      },
      kWait, "a notice naming 80x25"));
  EXPECT_EQ(screenText(h).find("\u2592"), std::string::npos) << "the desktop was drawn into a small terminal\n"
                                                             << h.dump();
  h.resize(80, 25);
  const Screen s{h};
  ASSERT_TRUE(h.waitFor([&](const PtyHarness&) { return s.text(2, 25, 11) == "Quindle 1.2"; }, kWait,
                        "the desktop after the resize"));
  ASSERT_TRUE(startToMenu(h, s));
  EXPECT_TRUE(desktopAroundTheFirstPullDown(s, kPaletteTolerance));
  EXPECT_TRUE(firstPullDown(s, kPaletteTolerance));
  h.send(keys::kAltX);
  ASSERT_TRUE(h.waitFor([&](const PtyHarness&) { return exitPromptShown(s); }, kWait, "the exit prompt"));
  h.send(keys::kEnter);
  ASSERT_TRUE(leaveAfterPrompt(h, s));
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0) << *status;
  expectTerminalGivenBack(h);
}

// A terminal smaller than 80x25 is asked to become 80x25 (the harness plays one that does when the test resizes
// it) and is given its own size back on the way out, unless its user resized it meanwhile.
TEST_F(QuindleRun, AsksASmallTerminalForTheScreenSizeAndGivesItsOwnBack) {
  struct Case {
    const char* what;
    int columns;
    int rows;
    bool granted;           // the terminal takes the size asked for
    bool resizedByTheUser;  // and the user then gives it another
    const char* request;    // what is asked at start ("" nothing)
    const char* giveBack;   // what is asked on the way out ("" nothing)
  };
  const std::vector<Case> cases{
      {"80x24, resized", 80, 24, true, false, "\x1b[8;25;80t", "\x1b[8;24;80t"},
      {"100x20, resized", 100, 20, true, false, "\x1b[8;25;100t", "\x1b[8;20;100t"},
      {"80x24, then resized by the user", 80, 24, true, true, "\x1b[8;25;80t", ""},
      {"80x25 already", 80, 25, false, false, "", ""},
  };
  for (const Case& c : cases) {
    PtyHarness h(program({}, c.columns, c.rows));
    const Screen s{h, (std::max(c.columns, 80) - 80) / 2, 0};
    if (c.granted) {
      ASSERT_TRUE(h.waitFor([&](const PtyHarness& t) { return t.output().find(c.request) != std::string::npos; }, kWait,
                            "the request for 80x25"))
          << c.what;
      h.resize(std::max(c.columns, 80), 25);
    }
    ASSERT_TRUE(h.waitFor([&](const PtyHarness&) { return titleShown(s); }, kWait, "the title window")) << c.what;
    if (c.resizedByTheUser) {
      h.resize(90, 30);
      h.settle();
    }
    const std::size_t beforeTheEnd = h.output().size();
    h.kill(SIGTERM);
    ASSERT_TRUE(h.waitExit(kWait).has_value()) << c.what;
    // Window resizes (XTWINOPS 8) at start and after the last frame.
    static const std::regex kResize("\x1b\\[8;[0-9]+;[0-9]+t");
    const std::string& out = h.output();
    std::smatch first;
    const std::string start = out.substr(0, beforeTheEnd);
    const bool asked = std::regex_search(start, first, kResize);
    EXPECT_EQ(asked ? first.str() : "", c.request) << c.what;
    std::smatch last;
    const std::string end = out.substr(beforeTheEnd);
    const bool given = std::regex_search(end, last, kResize);
    EXPECT_EQ(given ? last.str() : "", c.giveBack) << c.what;
    expectTerminalGivenBack(h);
  }
}

// The Linux console answers no palette query but takes ESC ] P n rrggbb; ESC ] R gives its own colours back, on
// every way out. (The harness's emulator takes ESC ] P for the start of a string: only the bytes are looked at.)
TEST_F(QuindleRun, TheLinuxConsolesPaletteIsSetAndGivenBack) {
  for (const int signal : {SIGTERM, SIGHUP, SIGSEGV}) {
    LaunchOptions options = program();
    options.environment = {{"TERM", "linux"}};
    PtyHarness h(options);
    ASSERT_TRUE(h.waitFor([](const PtyHarness& t) { return t.output().find("\x1b]P") != std::string::npos; }, kWait,
                          "the console's palette set"))
        << signal;
    h.settle();
    // The start-up questions (which the console swallows) end with CSI c; no palette is set by OSC 4 after them.
    const std::size_t asked = h.output().find("\x1b[c");
    ASSERT_NE(asked, std::string::npos);
    EXPECT_EQ(h.output().find("\x1b]4;", asked), std::string::npos) << "an OSC 4 the console does not take";
    h.kill(signal);
    ASSERT_TRUE(h.waitExit(kWait).has_value()) << signal;
    const std::string& out = h.output();
    const std::size_t reset = out.rfind("\x1b]R");
    EXPECT_TRUE(reset != std::string::npos && reset > out.rfind("\x1b]P")) << "signal " << signal;
    EXPECT_GT(out.rfind("\x1b[?1049l"), reset) << "signal " << signal;
  }
}

// ---- signals ----

class QuindleSignal : public QuindleRun, public ::testing::WithParamInterface<int> {};

TEST_P(QuindleSignal, EndsAndGivesTheTerminalBack) {
  PtyHarness h(program());
  ASSERT_TRUE(startToMenu(h, Screen{h}));
  h.kill(GetParam());
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value()) << "the program went on after the signal\n" << h.dump();
  expectTerminalGivenBack(h);
}

INSTANTIATE_TEST_SUITE_P(Signals, QuindleSignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGHUP"); });

// ---- at rest and under job control ----

TEST_F(QuindleRun, UsesNoProcessorWhileTheMenuWaits) {
  PtyHarness h(program());
  ASSERT_TRUE(startToMenu(h, Screen{h}));
  const long before = cpuTicks(h.pid());
  h.pump(milliseconds{1500});
  const long used = cpuTicks(h.pid()) - before;
  // A program that polled would burn most of the 150 ticks of those 1.5 s; a blocked one uses none.
  EXPECT_LE(used, 3) << "ticks of processor time while waiting for a key";
  h.send(keys::kAltX);
  h.send(keys::kEnter);
  ASSERT_TRUE(leaveAfterPrompt(h, Screen{h}));
  ASSERT_TRUE(h.waitExit(kWait).has_value());
}

// ---- the title window ----

// The title window's frame, texts and picture, as a truecolor terminal shows them.
::testing::AssertionResult titleWindow(const Screen& s) {
  CellCheck check(s, kExact);
  // Its texts in their colours, the picture in light green (a blank in the colours: not looked at).
  // clang-format off
  auto box = showsPicture(s.h, 20 + s.dx, 4 + s.dy, {
      .text = {"┌───────────────────────────────────────┐",
               "│                                       │",
               "│                Quindle                │",
               "│ Greyhollow's Lottery Number Generator │",
               "│              Version 1.2              │",
               "│  Copyright (C) 1993, 1994 Greyhollow  │",
               "│                                       │",
               "│    ▄█▄                                │",
               "│  ▄█████▄     The Brimwick BBS         │",
               "│ ▀███████▀     Home of Greyhollow      │",
               "│  ███ ███        (555) 014-2400        │",
               "│                                       │",
               "│                                       │",
               "└───────────────────────────────────────┘"},
      .colours = {"wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
                  "                                         ",
                  "                 yyyyyyy                 ",
                  "  wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww  ",
                  "               ggggggggggg               ",
                  "   ggggggggggggggggggggggggggggggggggg   ",
                  "                                         ",
                  "  kkkGGGkkk                              ",
                  "  kGGGGGGGk    bbbbbbbbbbbbbbbb          ",
                  "  GGGGGGGGG     bbbbbbbbbbbbbbbbbb       ",
                  "  kGGGkGGGk       cccccccccccccc         ",
                  "                                         ",
                  "                                         ",
                  "w                                       w"},
      .key = {{'w', {kWhite, kBlack, true}}, {'y', {kYellow, kBlack, true}}, {'g', {kLightGrey, kBlack, true}},
              {'b', {kLightBlue, kBlack, true}}, {'c', {kLightCyan, kBlack, true}}, {'G', {kLightGreen, kBlack}},
              {'k', {std::nullopt, kBlack}}}});
  // clang-format on
  if (!box) return box << s.h.dump();
  const std::string copyright(app::kCopyrightLine);
  check.expectText(21 + (40 - static_cast<int>(copyright.size())) / 2, 9, copyright, kLightGrey, kBlack);
  // The same bulletin board number as the farewell line gives.
  check.expectText(38, 14, app::kBbsPhone, kLightCyan, kBlack);
  check.expectText(20, 25, "Greyhollow", kBlack, kLightGrey);
  // The shadow, dark grey over what lies beneath.
  check.expect(61, 10, std::nullopt, std::nullopt, kBlack);
  check.expect(40, 18, std::nullopt, std::nullopt, kBlack);
  return check.result();
}

TEST_F(QuindleRun, TheTitleWindowShowsItsTextsAndAKeyLeadsToTheMenu) {
  PtyHarness h(program({}, 80, 25, true));
  const Screen s{h};
  ASSERT_TRUE(h.waitFor([&](const PtyHarness&) { return titleShown(s); }, kWait, "the title window"));
  h.settle();
  EXPECT_TRUE(titleWindow(s));
  EXPECT_EQ(s.text(70, 25, 10), "Music: ON ");
  h.send("x");
  ASSERT_TRUE(h.waitFor([&](const PtyHarness&) { return firstMenuShown(s); }, kWait, "the first menu"));
  h.settle();
  EXPECT_TRUE(desktopAroundTheFirstPullDown(s, kExact)) << "the desktop after the fade";
  h.send(keys::kAltX);
  h.send(keys::kEnter);
  ASSERT_TRUE(leaveAfterPrompt(h, s));
  ASSERT_TRUE(h.waitExit(kWait).has_value());
}

TEST_F(QuindleRun, WithTheMusicStoredOffTheTitleWaitsSilentlyWithoutUsingTheProcessor) {
  writeProfileWithMusicOff();
  PtyHarness h(program({}, 80, 25, true));
  const Screen s{h};
  ASSERT_TRUE(h.waitFor([&](const PtyHarness&) { return titleShown(s); }, kWait, "the title window"));
  h.settle();
  EXPECT_TRUE(titleWindow(s));
  EXPECT_EQ(s.text(70, 25, 10), "Music: OFF");
  const long before = cpuTicks(h.pid());
  h.pump(milliseconds{1500});
  const long used = cpuTicks(h.pid()) - before;
  // A loop that polled for the key would burn most of the 150 ticks of those 1.5 s; a blocked one uses none.
  EXPECT_LE(used, 3) << "ticks of processor time while the silent title waits";
  EXPECT_TRUE(titleShown(s)) << "the title went without a key\n" << h.dump();
  h.send("x");
  ASSERT_TRUE(h.waitFor([&](const PtyHarness&) { return firstMenuShown(s); }, kWait, "the first menu"));
  EXPECT_EQ(s.text(70, 25, 10), "Music: OFF");
  h.send(keys::kAltX);
  h.send(keys::kEnter);
  ASSERT_TRUE(leaveAfterPrompt(h, s));
  ASSERT_TRUE(h.waitExit(kWait).has_value());
}

class QuindleSuspend : public QuindleRun, public ::testing::WithParamInterface<bool> {};

// Suspended by a signal from outside, or by the terminal's suspend key.
TEST_P(QuindleSuspend, GivesTheTerminalBackAndRepaintsOnResume) {
  // A shell with job control runs the program, notes the terminal's settings while it is stopped, then brings it
  // back with fg.
  const std::string script = "set -m; stty -g > started; '" + quindleBinary() +
                             "' --no-sound; stty -g > stopped; printf '\\033[2J\\033[Hshell was here'; fg; exit $?";
  LaunchOptions options = program();
  options.argv = {"/bin/bash", "-c", script};
  PtyHarness h(options);
  ASSERT_TRUE(startToMenu(h, Screen{h}));

  std::ifstream children("/proc/" + std::to_string(h.pid()) + "/task/" + std::to_string(h.pid()) + "/children");
  pid_t program = 0;
  ASSERT_TRUE(children >> program) << "the shell's child";
  if (GetParam()) {
    h.send("\x1a");
  } else {
    ASSERT_EQ(::kill(program, SIGTSTP), 0);
  }

  // The shell ran while the program was stopped; back in the foreground, the program paints the whole screen
  // again over what the shell wrote meanwhile.
  const auto shellRan = [&](const PtyHarness& t) {
    return std::filesystem::exists(directory_ / "stopped") && firstMenuShown(t) &&
           t.output().find("shell was here") != std::string::npos;
  };
  ASSERT_TRUE(h.waitFor(shellRan, kWait, "the shell's turn, then the menu again"));
  h.settle();
  EXPECT_EQ(h.text(9, 1, 7), "Quindle");
  EXPECT_EQ(h.text(2, 25, 11), "Quindle 1.2");
  EXPECT_EQ(h.text(2, 3, 10), " About... ");

  std::ifstream started(directory_ / "started");
  std::ifstream stopped(directory_ / "stopped");
  std::string before;
  std::string during;
  started >> before;
  stopped >> during;
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(during, before) << "terminal settings while suspended";

  h.send(keys::kAltX);
  h.send(keys::kEnter);
  ASSERT_TRUE(leaveAfterPrompt(h, Screen{h}));
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value()) << h.dump();
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(h.settingsNow(), h.settingsBefore());
}

INSTANTIATE_TEST_SUITE_P(Ways, QuindleSuspend, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "CtrlZ" : "SIGTSTP"); });

// Stopped with Ctrl-Z, the program gives a small terminal its own size back; continued, it asks for 80x25 again.
// The test plays a terminal that resizes as asked.
TEST_F(QuindleRun, ASmallTerminalHasItsOwnSizeWhileTheProgramIsStopped) {
  const std::string script = "set -m; '" + quindleBinary() +
                             "' --no-sound; touch stopped; while [ ! -e go ]; do sleep 0.02; done; fg; exit $?";
  LaunchOptions options = program({}, 80, 24);
  options.argv = {"/bin/bash", "-c", script};
  PtyHarness h(options);
  const auto askedSince = [&h](std::size_t from, std::string_view request) {
    return [&h, from, request](const PtyHarness&) { return h.output().find(request, from) != std::string::npos; };
  };
  ASSERT_TRUE(h.waitFor(askedSince(0, "\x1b[8;25;80t"), kWait, "the request for 80x25"));
  h.resize(80, 25);
  ASSERT_TRUE(startToMenu(h, Screen{h}));
  const std::size_t beforeTheStop = h.output().size();
  h.send("\x1a");
  ASSERT_TRUE(h.waitFor(askedSince(beforeTheStop, "\x1b[8;24;80t"), kWait, "the terminal's own size back"));
  h.resize(80, 24);
  ASSERT_TRUE(h.waitFor([&](const PtyHarness&) { return std::filesystem::exists(directory_ / "stopped"); }, kWait,
                        "the shell's turn"));
  const std::size_t beforeTheResume = h.output().size();
  std::ofstream(directory_ / "go").put('\n');
  ASSERT_TRUE(h.waitFor(askedSince(beforeTheResume, "\x1b[8;25;80t"), kWait, "80x25 asked for again"));
  h.resize(80, 25);
  ASSERT_TRUE(h.waitFor(firstMenuShown, kWait, "the menu again"));
  h.settle();
  const std::size_t beforeTheEnd = h.output().size();
  h.send(keys::kAltX);
  h.send(keys::kEnter);
  ASSERT_TRUE(leaveAfterPrompt(h, Screen{h}));
  ASSERT_TRUE(h.waitExit(kWait).has_value()) << h.dump();
  EXPECT_NE(h.output().find("\x1b[8;24;80t", beforeTheEnd), std::string::npos) << "the size given back at the end";
}

}  // namespace
}  // namespace quindle::e2e
