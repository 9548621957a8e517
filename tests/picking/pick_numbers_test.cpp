/*
 * Tests the drawing of six numbers and the command that shows them. The first half calls pickSix
 * directly: fixed results for the methods that have them, then range, order and a chi-square check
 * for the random one. The second half runs pickNumbers on a virtual machine with scripted input. A
 * script that runs out throws InputExhausted, which leaves the last shown frame as the window the
 * command was waiting on; a script that suffices lets the command return, and the screen must then
 * be as it was before.
 */
#include "picking/pick_numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/frame_text.h"
#include "support/screen_picture.h"
#include "support/virtual_kit.h"

namespace quindle::picking {
namespace {

using platform::Cell;
using platform::Frame;
using platform::MouseAction;
using platform::virtual_machine::InputExhausted;
using profile::GenerationMethod;
using test_support::frameText;

// ---- the numbers ----

TEST(PickSix, EachMethodGivesItsNumbersAndItsLine) {
  // The random method has a row only for highNumber 6: six distinct numbers out of 1..6 can only
  // be all of them, whatever the generator gives. Twenty runs on one generator show that no result
  // here depends on its state.
  struct Case {
    GenerationMethod method;
    std::uint16_t highNumber;
    PickedNumbers numbers;
    const char* line;
  } cases[] = {
      {GenerationMethod::mathematical, 48, {1, 2, 3, 4, 5, 6}, "1 2 3 4 5 6 "},
      {GenerationMethod::mathematical, 6, {1, 2, 3, 4, 5, 6}, "1 2 3 4 5 6 "},
      {GenerationMethod::mathematical, 99, {1, 2, 3, 4, 5, 6}, "1 2 3 4 5 6 "},
      {GenerationMethod::custodianDulo, 48, {48, 47, 46, 45, 44, 43}, "48 47 46 45 44 43 "},
      {GenerationMethod::custodianDulo, 6, {6, 5, 4, 3, 2, 1}, "6 5 4 3 2 1 "},
      {GenerationMethod::custodianDulo, 99, {99, 98, 97, 96, 95, 94}, "99 98 97 96 95 94 "},
      {GenerationMethod::random, 6, {1, 2, 3, 4, 5, 6}, "1 2 3 4 5 6 "},  // all of the range, sorted
  };
  RandomGenerator random;
  random.seed(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << methodName(c.method) << " " << c.highNumber);
    for (int run = 0; run < 20; ++run) {
      const PickedNumbers picked = pickSix(c.method, c.highNumber, random);
      EXPECT_EQ(picked, c.numbers);
      EXPECT_EQ(numbersLine(picked), c.line);
    }
  }
}

TEST(PickSix, RandomIsDistinctAscendingAndInRange) {
  RandomGenerator random;
  random.seed(20240601);
  // With 7 only one value is left out of each draw, so repeated values come up often while drawing
  // and have to be kept out of the result.
  for (std::uint16_t high : {7, 10, 48, 99}) {
    for (int run = 0; run < 5000; ++run) {
      const PickedNumbers p = pickSix(GenerationMethod::random, high, random);
      ASSERT_GE(p.front(), 1) << high;
      ASSERT_LE(p.back(), high) << high;
      // Looks for a neighbour pair whose left number is not smaller than its right, which catches
      // a duplicate as well as a wrong order. Once the order holds, the checks of front and back
      // bound all six numbers.
      ASSERT_TRUE(std::adjacent_find(p.begin(), p.end(), std::greater_equal<>()) == p.end())
          << "not strictly ascending: " << numbersLine(p);
    }
  }
}

// A highNumber outside 6..99 comes only from a file the program did not write. Whatever it is, the command ends
// and shows no number above the highest it works with, nor 0.
TEST(PickSix, AHighNumberFromElsewhereNeitherHangsNorLeavesTheRange) {
  RandomGenerator random;
  random.seed(3);
  // Both sides of the limits 6 and 99, and values that do not fit the one byte a picked number
  // has: cut to a byte, 256 would become 0 and 300 would become 44, so the limit has to be applied
  // to the full 16 bits.
  for (std::uint16_t high : {0, 1, 5, 100, 255, 256, 300, 65535}) {
    const std::uint16_t inPlay = highNumberInPlay(high);
    EXPECT_EQ(inPlay, high < 6 ? 6 : 99);
    for (GenerationMethod method : {GenerationMethod::random, GenerationMethod::custodianDulo}) {
      const PickedNumbers p = pickSix(method, high, random);
      for (std::uint8_t n : p) {
        EXPECT_GE(n, 1) << high;
        EXPECT_LE(n, inPlay) << high;
      }
      // Below 6 the numbers may exceed high itself, since six distinct ones need the range 1..6:
      // with high 5, custodianDulo starts at 6.
      if (high > 99) {
        for (std::uint8_t n : p) EXPECT_LE(n, high);
      }
    }
  }
  EXPECT_EQ(pickSix(GenerationMethod::custodianDulo, 65535, random), (PickedNumbers{99, 98, 97, 96, 95, 94}));
}

// How far a count table is from what is expected: chi-square over bins pooled until each expects at least 5.
struct ChiSquare {
  double value = 0;
  int degreesOfFreedom = 0;
};

// Both tables must have the same length. Neighbouring values are pooled until their expected count
// reaches 5, and what is left at the end joins the last bin. Expected counts 2, 2, 2, 10, 1 make
// the bins 6 and 11, so one degree of freedom. If the whole table expects less than 5 there is no
// bin, and the result is value 0 with -1 degrees of freedom.
ChiSquare chiSquare(const std::vector<double>& observed, const std::vector<double>& expected) {
  std::vector<std::pair<double, double>> bins;
  double o = 0, e = 0;
  for (std::size_t i = 0; i < observed.size(); ++i) {
    o += observed[i];
    e += expected[i];
    if (e >= 5) {
      bins.emplace_back(o, e);
      o = e = 0;
    }
  }
  if (!bins.empty()) {
    bins.back().first += o;
    bins.back().second += e;
  }
  ChiSquare result;
  for (const auto& [obs, exp] : bins) result.value += (obs - exp) * (obs - exp) / exp;
  // One less than the bins because the totals are fixed: once all bins but one are known, the last
  // follows.
  result.degreesOfFreedom = static_cast<int>(bins.size()) - 1;
  return result;
}

// The chi-square value a fair sample stays below with probability 0.999 (Wilson-Hilferty).
double criticalValue(int degreesOfFreedom) {
  constexpr double z = 3.090;
  const double k = degreesOfFreedom;
  // Needs at least one degree of freedom, as k divides here. For 47 degrees, the overall table of
  // highNumber 48, the limit comes to about 82.8.
  const double a = 2.0 / (9.0 * k);
  return k * std::pow(1.0 - a + z * std::sqrt(a), 3.0);
}

// The binomial coefficient, 0 when k lies outside 0..n, which gives impossible positions an
// expected count of 0. Multiplying before dividing keeps every intermediate value whole, as after
// step i it is itself a binomial coefficient: choose(5, 2) goes 1 x 4 / 1 = 4, then 4 x 5 / 2 =
// 10.
double choose(int n, int k) {
  if (k < 0 || k > n) return 0;
  double r = 1;
  for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  return r;
}

// Six distinct numbers drawn evenly from 1..n: every value turns up with chance 6/n, and the k-th smallest is v
// with chance C(v-1, k-1) C(n-v, 6-k) / C(n, 6). A bias in the draws, a lost value or a wrong sort shows in one of
// the seven tables. The seed is fixed, so the test gives the same answer every time.
TEST(PickSix, RandomIsUniformOverEveryPosition) {
  constexpr int kDraws = 30000;
  for (int n : {10, 48, 99}) {
    SCOPED_TRACE(::testing::Message() << "highNumber " << n);
    RandomGenerator random;
    random.seed(1994);
    std::vector<std::vector<double>> atPosition(kNumbersPicked, std::vector<double>(n, 0));
    std::vector<double> anywhere(n, 0);
    for (int d = 0; d < kDraws; ++d) {
      const PickedNumbers p = pickSix(GenerationMethod::random, static_cast<std::uint16_t>(n), random);
      for (std::size_t k = 0; k < kNumbersPicked; ++k) {
        // Tables start at 0 and numbers at 1, so this indexing relies on p[k] lying in 1..n.
        atPosition[k][p[k] - 1] += 1;
        anywhere[p[k] - 1] += 1;
      }
    }
    // Each draw adds six counts, shared evenly by n values: for n = 10 every value is expected
    // 30000 x 6 / 10 = 18000 times.
    const ChiSquare all = chiSquare(anywhere, std::vector<double>(n, kDraws * 6.0 / n));
    EXPECT_LT(all.value, criticalValue(all.degreesOfFreedom)) << "values over all positions";
    for (std::size_t k = 0; k < kNumbersPicked; ++k) {
      std::vector<double> expected(n);
      const int position = static_cast<int>(k) + 1;
      for (int v = 1; v <= n; ++v) {
        // The smaller numbers come from the v - 1 values below v, the larger ones from the n - v
        // above. For n = 10 the smallest is 1 with chance C(0, 0) x C(9, 5) / C(10, 6) = 126 / 210
        // = 0.6, or 18000 draws.
        expected[v - 1] = kDraws * choose(v - 1, position - 1) * choose(n - v, 6 - position) / choose(n, 6);
      }
      const ChiSquare c = chiSquare(atPosition[k], expected);
      // Stops the test before criticalValue would divide by zero, and before a table pooled into a
      // single bin could pass without testing anything.
      ASSERT_GT(c.degreesOfFreedom, 0);
      EXPECT_LT(c.value, criticalValue(c.degreesOfFreedom)) << "position " << position;
    }
  }
}

// ---- the command on the virtual machine ----

class PickNumbersTest : public ::testing::Test, protected test_support::VirtualKit {
 protected:
  // The pattern gives the screen known contents under the windows, and the fixed seed makes each
  // test draw the same numbers on every run.
  PickNumbersTest() {
    fillWithPattern();
    random.seed(42);
  }

  void use(GenerationMethod method, std::uint16_t highNumber, bool profilePresent) {
    state.method = method;
    state.profile.highNumber = highNumber;
    state.profilePresent = profilePresent;
  }

  // Runs the command: true when it returned, false when it still waited for more than the script gave.
  bool runCommand() {
    // Only InputExhausted is caught, so any other exception still fails the test. A false result
    // leaves the machine as it was at the wait, ready for shown() to be examined.
    try {
      pickNumbers(state, kit, random);
      return true;
    } catch (const InputExhausted&) {
      return false;
    }
  }

  // The screen as last shown: when the script ran out, what the command was waiting on.
  const Frame& shown() { return vm.display.shown().back().frame; }
  // Needs at least one frame shown, since shown() takes the last one of the record.
  std::string shownText(int column, int row, int length) { return frameText(shown(), column, row, length); }

  profile::ProgramState state;
  RandomGenerator random;
};

TEST_F(PickNumbersTest, CustodianDuloWithoutAProfileSaysWhoopsAndShowsNoNumbers) {
  use(GenerationMethod::custodianDulo, 48, false);
  // A marker left in the line: it must survive, as a command that ends at this box picks no
  // numbers.
  state.textLine = "ON ";
  EXPECT_FALSE(runCommand());
  ASSERT_EQ(shownText(35, 7, 9), " Whoops! ");
  const Frame& f = shown();
  // The close icon on; the lines centred, white on blue.
  // clang-format off
  EXPECT_TRUE(test_support::showsPicture(f, 14, 7, {
      .text = {"┌─[■]──────────────── Whoops! ─────────────────────┐",
               "│                                                  │",
               "│  Sorry, but the Custodian Dulo method generates  │",
               "│    its numbers based upon information entered    │",
               "│    into the user profile.  Please select EDIT    │",
               "│     PROFILE from the Main Menu.  Thank you.      │",
               "│                                                  │",
               "│                       OK                         │",
               "│                                                  │",
               "└──────────────────────────────────────────────────┘"},
      .colours = {"ffiiiffffffffffffffffiiiiiiiiiffffffffffffffffffffff",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwbbhbbbwwwwwwwwwwwwwwwwwwwwwwwf",
                  "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                  "ffffffffffffffffffffffffffffffffffffffffffffffffffff"},
      .key = {{'f', 0x19}, {'i', 0x1A}, {'w', 0x1F}, {'b', 0x2F}, {'h', 0x2E}}}));
  // clang-format on

  // Closed, the command is over: no results window, nothing changed.
  test_support::VirtualKit rig;
  // A second machine, because the first command was cut off in its wait. The fixture's state is
  // used again, so the marker in textLine is checked over both runs. One Enter has to be enough: a
  // further wait would throw and fail the test.
  rig.fillWithPattern();
  const Frame original = rig.frame();
  rig.press(ui::kEnter);
  pickNumbers(state, rig.kit, random);
  EXPECT_EQ(rig.frame(), original);
  EXPECT_EQ(state.textLine, "ON ");
  for (const auto& s : rig.vm.display.shown()) {
    // 0xDA is the upper left corner in code page 437, and (15, 10) is where the results window has
    // it. Looking through every frame also finds a window that was drawn and taken away again.
    EXPECT_NE(s.frame.at(15, 10).character, 0xDA) << "a results window was drawn";
  }
}

TEST_F(PickNumbersTest, TheNoticeNamesTheMethodBeforeTheNumbers) {
  struct Case {
    GenerationMethod method;
    const char* name;
    const char* nameRow;  // centred in the box
  } cases[] = {{GenerationMethod::mathematical, "Mathematical", "│                   Mathematical                   │"},
               {GenerationMethod::random, "Random", "│                      Random                      │"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::VirtualKit rig;
    profile::ProgramState s;
    s.method = c.method;
    RandomGenerator r;
    // Nothing is scripted, so the command stops at its first wait, which has to be the notice. The
    // state has no profile set up by the test: these methods do without one.
    EXPECT_THROW(pickNumbers(s, rig.kit, r), InputExhausted);
    const Frame& f = rig.vm.display.shown().back().frame;
    const std::string body = "f" + std::string(50, 'w') + "f";
    // clang-format off
    EXPECT_TRUE(test_support::showsPicture(f, 14, 5, {
        .text = {"┌─[■]────────────── PLEASE NOTE! ──────────────────┐",
                 "│                                                  │",
                 "│     You have selected the following method:      │",
                 "│                                                  │",
                 c.nameRow,
                 "│                                                  │",
                 "│      Although this method may yield winning      │",
                 "│      results, they are clearly inferior to       │",
                 "│     those that COULD be generated using the      │",
                 "│     Custodian Dulo method.  But, since we're     │",
                 "│       nice guys, we'll display 'em anyway.       │",
                 "│                                                  │",
                 "│                       OK                         │",
                 "│                                                  │",
                 "└──────────────────────────────────────────────────┘"},
        .colours = {"ffiiiffffffffffffffiiiiiiiiiiiiiifffffffffffffffffff",
                    body,
                    body,
                    body,
                    body,
                    body,
                    body,
                    body,
                    body,
                    body,
                    body,
                    body,
                    "fwwwwwwwwwwwwwwwwwwwwwbbhbbbwwwwwwwwwwwwwwwwwwwwwwwf",
                    body,
                    std::string(52, 'f')},
        .key = {{'f', 0x19}, {'i', 0x1A}, {'w', 0x1F}, {'b', 0x2F}, {'h', 0x2E}}}));
    // clang-format on
  }
}

TEST_F(PickNumbersTest, TheResultsWindowShowsMethodFrameNumbersAndClosingLines) {
  struct Case {
    GenerationMethod method;
    std::uint16_t highNumber;
    const char* name;
    const char* line;
    const char* methodRow;   // inside the window's frame
    const char* numbersRow;  // inside the small frame, the numbers centred
  } cases[] = {
      {GenerationMethod::mathematical, 99, "Mathematical", "1 2 3 4 5 6 ",
       "     Method: Mathematical                        ", "         1 2 3 4 5 6         "},
      {GenerationMethod::custodianDulo, 48, "Custodian Dulo", "48 47 46 45 44 43 ",
       "     Method: Custodian Dulo                      ", "      48 47 46 45 44 43      "},
      {GenerationMethod::custodianDulo, 6, "Custodian Dulo", "6 5 4 3 2 1 ",
       "     Method: Custodian Dulo                      ", "         6 5 4 3 2 1         "},
      {GenerationMethod::random, 6, "Random", "1 2 3 4 5 6 ", "     Method: Random                              ",
       "         1 2 3 4 5 6         "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::VirtualKit rig;
    rig.fillWithPattern();
    const Frame under = rig.frame();
    profile::ProgramState s;
    s.method = c.method;
    s.profile.highNumber = c.highNumber;
    s.profilePresent = true;
    RandomGenerator r;
    // The other methods wait at their notice first. The one Enter closes it, and the script then
    // runs out at the results window, which is the frame to examine.
    const bool notice = c.method != GenerationMethod::custodianDulo;
    if (notice) rig.press(ui::kEnter);
    EXPECT_THROW(pickNumbers(s, rig.kit, r), InputExhausted);
    // The numbers stay in the program's state, each followed by a blank, the last one too.
    EXPECT_EQ(s.textLine, c.line);
    // Custodian Dulo shows no notice: the first screen shown is the results window.
    const auto& shownFrames = rig.vm.display.shown();
    EXPECT_EQ(shownFrames.size(), notice ? 2U : 1U);
    const Frame& f = shownFrames.back().frame;
    // The labels and the small frame around the numbers in yellow, the method and the numbers in white.
    const std::string body = "f" + std::string(49, 'w') + "f";
    // clang-format off
    EXPECT_TRUE(test_support::showsPicture(f, 15, 10, {
        .text = {"┌─[■]───────── Your Lottery Numbers ──────────────┐",
                 "│                                                 │",
                 "│" + std::string(c.methodRow) + "│",
                 "│                                                 │",
                 "│         ┌─────────────────────────────┐         │",
                 "│         │" + std::string(c.numbersRow) + "│         │",
                 "│         └─────────────────────────────┘         │",
                 "│     Write these numbers down.  They will be     │",
                 "│            eventual winning numbers.            │",
                 "│                                                 │",
                 "└─────────────────────────────────────────────────┘"},
        .colours = {"ffiiifffffffffiiiiiiiiiiiiiiiiiiiiiifffffffffffffff",
                    body,
                    "fwwwwwyyyyyyywwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf",
                    body,
                    "fwwwwwwwwwyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyywwwwwwwwwf",
                    "fwwwwwwwwwywwwwwwwwwwwwwwwwwwwwwwwwwwwwwywwwwwwwwwf",
                    "fwwwwwwwwwyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyywwwwwwwwwf",
                    "fwwwwwyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyywwwwwf",
                    "fwwwwwwwwwwwwyyyyyyyyyyyyyyyyyyyyyyyyywwwwwwwwwwwwf",
                    body,
                    std::string(51, 'f')},
        .key = {{'f', 0x19}, {'i', 0x1A}, {'y', 0x1E}, {'w', 0x1F}}}));
    // clang-format on
    // The shadow keeps what lies beneath.
    EXPECT_EQ(f.at(66, 11), (Cell{under.at(66, 11).character, 0x08}));
    // The shadow lies one row down and two columns to the right: under a window with its left edge
    // at 15 it starts at column 17, so column 16 of the row below keeps its colours as well.
    EXPECT_EQ(f.at(17, 21), (Cell{under.at(17, 21).character, 0x08}));
    EXPECT_EQ(f.at(16, 21), under.at(16, 21));
  }
}

TEST_F(PickNumbersTest, OnlyEnterEscOrTheCloseIconEndTheWait) {
  struct Case {
    const char* what;
    std::function<void(test_support::VirtualKit&)> script;
    bool ends;
    ui::Area frameAfter;
  } cases[] = {
      {"Enter", [](auto& k) { k.press(ui::kEnter); }, true, {15, 10, 65, 20}},
      {"Esc", [](auto& k) { k.press(ui::kEsc); }, true, {15, 10, 65, 20}},
      {"the close icon", [](auto& k) { k.click(17, 10); }, true, {15, 10, 65, 20}},
      {"other keys",
       [](auto& k) {
         k.press({'o', 'O', 'x', ui::kSpace, ui::kTab, ui::kF10, ui::kAltX, ui::kDown, 3});
       },
       false,
       {15, 10, 65, 20}},
      {"clicks inside, on the frame and outside",
       [](auto& k) {
         k.click(40, 15);
         k.click(15, 15);
         k.click(5, 5);
         // The right button on the close icon must not close the window; the same cell ends the
         // wait when click() is used on it.
         k.mouse(MouseAction::press, 17, 10, platform::MouseButton::right);
       },
       false,
       {15, 10, 65, 20}},
      {"Ctrl-F5 and the arrows; Enter ends only the moving",
       [](auto& k) {
         // Two steps right and one up take the corner from (15, 10) to (17, 9). The Enter is used
         // up by the moving, so the command still waits.
         k.press({ui::kCtrlF5, ui::kRight, ui::kRight, ui::kUp, ui::kEnter});
       },
       false,
       {17, 9, 67, 19}},
      {"Ctrl-F5, then Esc ends the moving, then Enter the wait",
       [](auto& k) {
         // Esc leaves the window where the arrow put it, at column 14, and does not end the wait;
         // that takes the Enter after it.
         k.press({ui::kCtrlF5, ui::kLeft, ui::kEsc, ui::kEnter});
       },
       true,
       {14, 10, 64, 20}},
      {"dragged by the top border",
       [](auto& k) {
         // The window follows the pointer by its shift, not to its position: from (40, 10) to (35,
         // 4) is 5 left and 6 up, so the corner goes from (15, 10) to (10, 4).
         k.mouse(MouseAction::press, 40, 10);
         k.mouse(MouseAction::drag, 35, 4);
         k.mouse(MouseAction::release, 35, 4);
       },
       false,
       {10, 4, 60, 14}},
      {"dragged, then the close icon where it went",
       [](auto& k) {
         k.mouse(MouseAction::press, 40, 10);
         k.mouse(MouseAction::drag, 35, 4);
         k.mouse(MouseAction::release, 35, 4);
         // The icon moved along, from column 17 in row 10 to column 12 in row 4.
         k.click(12, 4);
       },
       true,
       {10, 4, 60, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::VirtualKit rig;
    rig.fillWithPattern();
    const Frame original = rig.frame();
    profile::ProgramState s;
    // Only the profile's presence is set; without it the command could stop at the Whoops box.
    // Method and highNumber keep their defaults, which must give 48 down to 43 with no notice
    // before the window, or the scripted input would go to the wrong place.
    s.profilePresent = true;
    RandomGenerator r;
    c.script(rig);
    bool ended = true;
    try {
      pickNumbers(s, rig.kit, r);
    } catch (const InputExhausted&) {
      ended = false;
    }
    EXPECT_EQ(ended, c.ends);
    if (ended) {
      // Holds for a moved window too: what lay beneath it must come back at the old place and at
      // the new one.
      EXPECT_EQ(rig.frame(), original);
    }
    // The last screen with the window on it shows where the window stood.
    const Frame* last = nullptr;
    // The corners at the expected place, 0xDA upper left and 0xD9 lower right, pick out the frame.
    // The search is needed because after a closed window the last frame may no longer show it. If
    // the window never stood there, last stays null.
    for (const auto& shownFrame : rig.vm.display.shown()) {
      const ui::Area& a = c.frameAfter;
      if (shownFrame.frame.at(a.left, a.top).character == 0xDA &&
          shownFrame.frame.at(a.right, a.bottom).character == 0xD9)
        last = &shownFrame.frame;
    }
    ASSERT_NE(last, nullptr);
    const ui::Area& a = c.frameAfter;
    // At the first position this is column 32, row 15: the window's frame, nine blanks, the small
    // frame and six blanks come before the 48.
    EXPECT_EQ(frameText(*last, a.left + 17, a.top + 5, 18), "48 47 46 45 44 43 ") << "the numbers move with the window";
  }
}

TEST_F(PickNumbersTest, KeysTypedAheadReachNeitherTheNoticesNorTheWindow) {
  struct Case {
    GenerationMethod method;
    bool profilePresent;
    int titleColumn, titleRow;
    const char* title;  // of what the command waits on
  } cases[] = {
      {GenerationMethod::custodianDulo, false, 35, 7, " Whoops! "},
      {GenerationMethod::mathematical, false, 33, 5, " PLEASE NOTE! "},
      {GenerationMethod::random, true, 33, 5, " PLEASE NOTE! "},
      {GenerationMethod::custodianDulo, true, 29, 10, " Your Lottery Numbers "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    for (ui::KeyCode key : {ui::kEnter, ui::kEsc, static_cast<ui::KeyCode>('o'), ui::kCtrlF5}) {
      // The 0 has the keys waiting before the command first reads its input, unlike those of
      // press(), which other tests need to reach a window. Enter and Esc would end a wait and
      // Ctrl-F5 would start moving the window, so a key that got through would show.
      vm.input.script(ui::keyEventOf(key), 0);
    }
    use(c.method, 48, c.profilePresent);
    EXPECT_FALSE(runCommand()) << "a key typed ahead closed what the command shows";
    const std::string title = c.title;
    EXPECT_EQ(shownText(c.titleColumn, c.titleRow, static_cast<int>(title.size())), title);
    // The early keys must be taken out of the queue, not just passed over; one left behind would
    // also reach the next case, which uses the same machine.
    EXPECT_EQ(vm.input.pending(), 0U);
  }
}

TEST_F(PickNumbersTest, AForeignHighNumberStillEndsWithNumbersInRange) {
  use(GenerationMethod::random, 65535, true);
  // The first Enter closes the notice, the second the results window.
  press({ui::kEnter, ui::kEnter});
  EXPECT_TRUE(runCommand());
  int previous = 0;
  std::size_t at = 0;
  // Reads each number up to its blank and goes on behind it: in "5 12 " the blanks at 1 and 4 give
  // 5 and 12, and at ends at 5, the length. Starting previous at 0 also rules out a 0 as first
  // number.
  for (int i = 0; i < 6; ++i) {
    const std::size_t blank = state.textLine.find(' ', at);
    ASSERT_NE(blank, std::string::npos) << state.textLine;
    const int n = std::stoi(state.textLine.substr(at, blank - at));
    EXPECT_GT(n, previous);
    EXPECT_LE(n, 99);
    previous = n;
    at = blank + 1;
  }
  EXPECT_EQ(at, state.textLine.size());
}

}  // namespace
}  // namespace quindle::picking
