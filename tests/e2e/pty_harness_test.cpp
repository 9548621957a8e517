// The harness itself, on small shell scripts: what they print must come back as cells, colours, cursor,
// exit status, terminal settings and private modes.
#include "tests/e2e/pty_harness.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include "tests/e2e/pipe_run.h"
#include "tests/e2e/private_modes.h"
#include "tests/e2e/terminal_keys.h"

namespace quindle::e2e {
namespace {

// Upper bound for one wait. The scripts' closing "sleep 5" keeps the program alive while a test
// looks at its screen.
constexpr milliseconds kWait{5000};

LaunchOptions shell(const std::string& script, int columns = 80, int rows = 25) {
  LaunchOptions options;
  options.argv = {"/bin/sh", "-c", script};
  options.columns = columns;
  options.rows = rows;
  return options;
}

// Row and needle are captured by value, so the predicate stays valid after this call returns. It
// searches for a substring because rowText gives the whole row, blanks included.
auto rowContains(int row, std::string needle) {
  return [row, needle](const PtyHarness& h) { return h.rowText(row).find(needle) != std::string::npos; };
}

TEST(PtyHarness, ReadsCharactersColoursAndCursor) {
  // Hiding the cursor is the last thing the script prints, so it serves as the end marker for the
  // wait below.
  PtyHarness h(
      shell("printf '\\033[31mred\\033[0m "
            "\\033[38;2;0;170;0;48;2;170;170;170mX\\033[38;5;196mY\\033[38;5;34mG\\033[38;5;248mg\\033[0m\\n"
            "\\342\\226\\222\\033[5;10Hend\\033[?25l'; sleep 5"));
  ASSERT_TRUE(h.waitFor([](const PtyHarness& s) { return !s.cursorVisible(); }, kWait));

  EXPECT_EQ(h.text(1, 1, 3), "red");
  EXPECT_EQ(h.cell(1, 1).foregroundIndex, 1);
  // Column 4 is the blank printed after SGR 0, so it has the default colour again and not the red
  // of the word before it.
  EXPECT_TRUE(h.cell(4, 1).defaultForeground);
  const ScreenCell x = h.cell(5, 1);
  EXPECT_EQ(x.codePoint, U'X');
  EXPECT_EQ(x.foreground, (Rgb{0, 170, 0}));
  EXPECT_EQ(x.background, (Rgb{170, 170, 170}));
  // A colour given as RGB has no palette index; only one chosen by number carries it.
  EXPECT_FALSE(x.foregroundIndex.has_value());
  const ScreenCell y = h.cell(6, 1);
  EXPECT_EQ(y.foregroundIndex, 196);
  EXPECT_EQ(y.foreground, (Rgb{255, 0, 0}));  // the 6x6x6 cube's corner
  // SGR 38 changes the foreground alone, so the grey background set for X still holds for Y.
  EXPECT_EQ(y.background, (Rgb{170, 170, 170}));
  // Index 34 is 16 + 36*0 + 6*3 + 0: green level 3, which is 55 + 40*3 = 175.
  EXPECT_EQ(h.cell(7, 1).foreground, (Rgb{0, 175, 0}));  // xterm's cube, not libvterm's
  // Index 248 lies on the grey ramp that starts at 232: 8 + 10 * (248 - 232) = 168.
  EXPECT_EQ(h.cell(8, 1).foreground, (Rgb{168, 168, 168}));
  EXPECT_EQ(h.cell(1, 2).codePoint, U'\u2592');
  EXPECT_EQ(h.cell(1, 2).text, "\u2592");
  EXPECT_EQ(h.text(10, 5, 3), "end");
  // "end" fills columns 10 to 12, so the cursor rests on column 13. Columns and rows count from 1.
  EXPECT_EQ(h.cursorColumn(), 13);
  EXPECT_EQ(h.cursorRow(), 5);
  EXPECT_FALSE(h.alternateScreen());
}

// A read of the terminal may end inside a character; the screen must still hold it whole, in its own cell.
TEST(PtyHarness, ACharacterCutBetweenTwoReadsStaysOneCell) {
  // The pauses cut U+2500 after two of its three bytes and U+2588 after its first, so a decoder
  // must keep a partial character of either length until the next read.
  PtyHarness h(
      shell("printf 'a\\342\\224'; sleep 0.2; printf '\\200b\\342'; sleep 0.2; printf '\\226\\210c\\033[?25l'; "
            "sleep 5"));
  ASSERT_TRUE(h.waitFor([](const PtyHarness& s) { return !s.cursorVisible(); }, kWait));
  // Nine bytes but five cells: three ASCII letters and two characters of three bytes each. Hence
  // the cursor in column 6.
  EXPECT_EQ(h.rowText(1).substr(0, 9), "a\u2500b\u2588c");
  EXPECT_EQ(h.cursorColumn(), 6);
}

TEST(PtyHarness, FollowsTheAlternateScreen) {
  // The cursor is sent home so that "alt" starts in column 1 and not behind "normal". The 0.3 s
  // pause leaves time to see the alternate screen before it is left.
  PtyHarness h(shell("printf 'normal'; sleep 0.2; printf '\\033[?1049h\\033[Halt'; sleep 0.3; printf '\\033[?1049l'"));
  ASSERT_TRUE(h.waitFor([](const PtyHarness& s) { return s.alternateScreen() && s.text(1, 1, 3) == "alt"; }, kWait));
  EXPECT_EQ(h.text(1, 1, 6), "alt   ");
  ASSERT_TRUE(h.waitExit(kWait).has_value());
  EXPECT_FALSE(h.alternateScreen());
  EXPECT_EQ(h.text(1, 1, 6), "normal");
}

TEST(PtyHarness, PassesTheEnvironmentAndWorkingDirectoryButNotTheTestsTerminal) {
  ::setenv("COLORTERM", "truecolor", 1);
  ::setenv("QUINDLE_ESC_TIMEOUT_MS", "999", 1);
  // The two variables are set in the test's own environment while the program starts, so "none"
  // shows that they were not inherited. TERM arrives because the options name it.
  LaunchOptions options = shell("echo \"T=$TERM C=${COLORTERM:-none} Q=${QUINDLE_ESC_TIMEOUT_MS:-none}\"; pwd");
  options.environment = {{"TERM", "xterm-256color"}};
  options.workingDirectory = "/tmp";
  PtyHarness h(options);
  ::unsetenv("COLORTERM");
  ::unsetenv("QUINDLE_ESC_TIMEOUT_MS");
  ASSERT_TRUE(h.waitExit(kWait).has_value());
  // The text takes 30 columns; the seven blanks after it show that nothing longer was printed.
  EXPECT_EQ(h.text(1, 1, 37), "T=xterm-256color C=none Q=none       ");
  EXPECT_EQ(h.text(1, 2, 5), "/tmp ");
}

TEST(PtyHarness, ReportsHowTheProgramEnded) {
  {
    PtyHarness h(shell("exit 3"));
    const auto status = h.waitExit(kWait);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 3);
  }
  {
    // With exec, sleep takes the shell's place, so SIGTERM ends the very process whose status is
    // reported.
    PtyHarness h(shell("echo ready; exec sleep 30"));
    ASSERT_TRUE(h.waitFor(rowContains(1, "ready"), kWait));
    // An empty result means the time ran out with the program still running.
    EXPECT_FALSE(h.waitExit(milliseconds{100}).has_value());
    EXPECT_TRUE(h.running());
    h.kill(SIGTERM);
    const auto status = h.waitExit(kWait);
    ASSERT_TRUE(status.has_value());
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->signal, SIGTERM);
  }
}

TEST(PtyHarness, AFailedWaitShowsTheScreen) {
  PtyHarness h(shell("printf 'hello there'"));
  // The predicate can't hold, so the wait ends because the program does. The last argument is the
  // wording used in the message.
  const auto result = h.waitFor([](const PtyHarness&) { return false; }, kWait, "a miracle");
  EXPECT_FALSE(result);
  const std::string message = result.message();
  EXPECT_NE(message.find("ended (exit code 0) without showing a miracle"), std::string::npos) << message;
  EXPECT_NE(message.find(" 1 |hello there"), std::string::npos) << message;
}

TEST(PtyHarness, ComparesTerminalSettingsAsSttyPrintsThem) {
  {
    PtyHarness h(shell("stty -g", 200));  // wide enough for the line
    ASSERT_TRUE(h.waitExit(kWait).has_value());
    std::ostringstream before;
    before << h.settingsBefore();
    // The streamed settings must match the output of stty -g character for character, so their
    // length decides how much of the row is compared.
    EXPECT_EQ(h.text(1, 1, static_cast<int>(before.str().size())), before.str());
    EXPECT_EQ(h.settingsNow(), h.settingsBefore());
  }
  {
    PtyHarness h(shell("stty raw -echo"));
    ASSERT_TRUE(h.waitExit(kWait).has_value());
    EXPECT_NE(h.settingsNow(), h.settingsBefore());
  }
  {
    // Besides the flags, min and time change control character values, so the comparison covers
    // both kinds of setting.
    PtyHarness h(shell("saved=$(stty -g); stty raw -echo min 0 time 1; stty \"$saved\""));
    ASSERT_TRUE(h.waitExit(kWait).has_value());
    EXPECT_EQ(h.settingsNow(), h.settingsBefore());
  }
}

TEST(PtyHarness, FindsPrivateModesLeftOn) {
  {
    PtyHarness h(shell("printf '\\033[?1000h'"));
    ASSERT_TRUE(h.waitExit(kWait).has_value());
    EXPECT_EQ(h.modes().modesLeftSet(), std::vector<int>{1000});
    EXPECT_EQ(h.modes().modesChanged(), std::vector<int>{1000});
  }
  {
    // Modes 7 and 25 are on by default, so they are reset first and set again, the reverse of the
    // others. Mode 1036 goes back through save and restore.
    PtyHarness h(
        shell("printf '\\033[?1036s\\033[?1036h\\033[?1049h\\033[?1000;1002;1006h\\033[?7l\\033[?25l\\033[?2026h'; "
              "printf '\\033[?2026l\\033[?1000;1002;1006l\\033[?7h\\033[?25h\\033[?1049l\\033[?1036r'"));
    ASSERT_TRUE(h.waitExit(kWait).has_value());
    EXPECT_EQ(h.modes().modesChanged(), std::vector<int>{});
    // Modes that ended where they began still count as seen, listed in ascending order.
    EXPECT_EQ(h.modes().modesSeen(), (std::vector<int>{7, 25, 1000, 1002, 1006, 1036, 1049, 2026}));
  }
}

TEST(PtyHarness, LooksAtAFrameOnlyWhenItsSynchronizedOutputHasEnded) {
  // "done" is on the screen 0.3 s before mode 2026 is reset. If the wait looked at once, it would
  // return with the mode still on and the next check would fail.
  PtyHarness h(shell("printf '\\033[?2026hdone'; sleep 0.3; printf '\\033[?2026l'; sleep 5"));
  ASSERT_TRUE(h.waitFor(rowContains(1, "done"), kWait));
  EXPECT_FALSE(h.modes().isOn(2026));
  EXPECT_TRUE(h.running());
}

TEST(PtyHarness, TypesIntoTheProgram) {
  // Echo is off before "ready" appears, so the typed line can't show up on row 2, where the answer
  // is expected.
  PtyHarness h(shell("stty -echo; echo ready; read line; echo \"got $line\"; sleep 5"));
  ASSERT_TRUE(h.waitFor(rowContains(1, "ready"), kWait));
  h.send("hello\r");
  ASSERT_TRUE(h.waitFor(rowContains(2, "got hello"), kWait));
}

TEST(PtyHarness, ResizeSignalsTheProgram) {
  // A shell runs its trap only once the foreground command has ended, so the loop sleeps in short
  // steps. stty size prints rows before columns, hence "30 100" after resize(100, 30).
  PtyHarness h(shell("trap 'echo size $(stty size)' WINCH; echo ready; while :; do sleep 0.02; done", 80, 25));
  ASSERT_TRUE(h.waitFor(rowContains(1, "ready"), kWait));
  h.resize(100, 30);
  EXPECT_EQ(h.columns(), 100);
  ASSERT_TRUE(h.waitFor(rowContains(2, "size 30 100"), kWait));
  EXPECT_EQ(h.rowText(30).size(), 100u);
}

TEST(PipeRun, GivesOutputErrorsAndStatusWithoutATerminal) {
  LaunchOptions options;
  // The exit code tells what was found: 9 for a terminal on standard input or output, 8 for a
  // controlling terminal that can be opened, 4 for neither. The subshell keeps a failed exec
  // redirection from ending the script early.
  options.argv = {"/bin/sh", "-c",
                  "read x; echo \"out $x\"; echo err >&2; if [ -t 0 ] || [ -t 1 ]; then exit 9; fi; "
                  "if (exec </dev/tty) 2>/dev/null; then exit 8; fi; exit 4"};
  const PipeResult r = runWithPipes(options, "typed\n", kWait);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.out, "out typed\n");
  EXPECT_EQ(r.err, "err\n");
  EXPECT_TRUE(r.status.exited);
  EXPECT_EQ(r.status.code, 4);
}

TEST(PipeRun, KillsAProgramThatRunsPastTheTimeout) {
  LaunchOptions options;
  // With exec there is no child of the shell left to outlive the kill.
  options.argv = {"/bin/sh", "-c", "exec sleep 30"};
  const PipeResult r = runWithPipes(options, "", milliseconds{200});
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.status.signal, SIGKILL);
}

// Modes as a stream of bytes, split anywhere.
TEST(PrivateModeTracker, FollowsSetResetSaveAndRestore) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<int> changed;
  };
  // A number may be cut too: "10", "00;10" and "06h" must join into 1000 and 1006, so the parser's
  // state has to survive from one feed to the next. The full reset is written as two literals
  // because "\x1bc" would be read as a single hex escape.
  const Case cases[] = {
      {{"\x1b[?1000h"}, {1000}},
      {{"\x1b[?10", "00;10", "06h"}, {1000, 1006}},
      {{"\x1b", "[?1000h", "\x1b[?1000l"}, {}},
      {{"\x1b[?7l\x1b[?25l"}, {7, 25}},
      {{"\x1b[?7l\x1b[?7h\x1b[?25l\x1b[?25h"}, {}},
      {{"\x1b[?1036s\x1b[?1036h"}, {1036}},
      {{"\x1b[?1036s\x1b[?1036h\x1b[?1036r"}, {}},
      {{"\x1b[?1049h\x1b[?1049r"}, {}},  // restoring what was never saved gives the default
      {{"\x1b[?1000$p"}, {}},            // a mode query (DECRQM) changes nothing
      {{"\x1b[1000h\x1b[4h"}, {}},       // ANSI modes are not private modes
      {{"\x1b[?1000h\x1b"
        "c"},
       {}},                               // a full reset
      {{"\x1b[?10\x1b[?1002h"}, {1002}},  // an ESC cuts the unfinished sequence
      {{"\xe2\x96\x92\x1b[?2026h\xe2\x94\x82"}, {2026}},
  };
  for (const Case& c : cases) {
    // A fresh tracker for each case, so no mode or half-read sequence carries over.
    PrivateModeTracker tracker;
    std::string all;
    for (const auto& chunk : c.chunks) {
      tracker.feed(chunk);
      all += chunk;
    }
    EXPECT_EQ(tracker.modesChanged(), c.changed) << testing::PrintToString(all);
  }
}

TEST(TerminalKeys, SendTheBytesOfAnXterm) {
  // A modifier is sent as 1 plus its bit: Shift gives 2, Ctrl gives 5. Mouse reports end in M for
  // a press and m for a release, and a drag adds 32 to the button number.
  const std::pair<std::string, std::string> cases[] = {
      {keys::functionKey(1), "\x1bOP"},
      {keys::functionKey(4), "\x1bOS"},
      {keys::functionKey(1, keys::kShift), "\x1b[1;2P"},
      {keys::functionKey(5), "\x1b[15~"},
      {keys::functionKey(5, keys::kCtrl), "\x1b[15;5~"},
      {keys::functionKey(10), "\x1b[21~"},
      {keys::functionKey(12), "\x1b[24~"},
      {keys::alt('q'), "\x1bq"},
      {keys::mousePress(27, 13), "\x1b[<0;27;13M"},
      {keys::mouseRelease(27, 13, keys::MouseButton::right), "\x1b[<2;27;13m"},
      {keys::mouseDrag(1, 2), "\x1b[<32;1;2M"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected) << testing::PrintToString(expected);
}

}  // namespace
}  // namespace quindle::e2e
