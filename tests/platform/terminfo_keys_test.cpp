#include "platform/terminal/terminfo_keys.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc_keys.h"
#include "platform/terminal/terminal_machine.h"
#include "support/temp_folder.h"
#include "support/terminal_child.h"

namespace quindle::platform::terminal {
namespace {

// Strings from an entry are written to the terminal only when they are plain keypad mode settings: TERMINFO is
// the user's to point anywhere, and an entry could otherwise make the program write anything.
TEST(TerminfoKeys, OnlyPlainModeSettingsAreTakenAsTheKeypadMode) {
  struct Case {
    const char* what;
    std::string string;
    bool taken;
  };
  const Case cases[] = {
      {"xterm's smkx", "\x1b[?1h\x1b=", true},
      {"xterm's rmkx", "\x1b[?1l\x1b>", true},
      {"rxvt's smkx", "\x1b=", true},
      {"several modes in one", "\x1b[?1;66h", true},
      {"empty", "", false},
      {"an erase", "\x1b[2J", false},
      {"a clipboard write", "\x1b]52;c;ZXZpbA==\x07", false},
      {"a padding delay", "\x1b[?1h$<5>", false},
      {"a mode without a number", "\x1b[?h", false},
      {"cut short", "\x1b[?1", false},
      {"a control byte after it", "\x1b[?1h\r", false},
      {"too long", std::string("\x1b[?1h") + std::string(30, '\x1b') + "=", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isKeypadModeString(c.string), c.taken) << c.what;
}

TEST(TerminfoKeys, OnlyKeySequencesTheDecoderCanMatchAreLearned) {
  const TerminfoKeys keys = checkTerminfoKeys({
      {"kdch1", "\x1b[P"},   // st's Delete outside keypad mode: learned, it wins over F1
      {"kich1", "\x1b[4h"},  // st's Insert
      {"kcub1", "\x08"},     // Backspace is no cursor key here
      {"kf1", "\x1bOP\r"},   // a control byte in it
      {"kf2", "\x1bOQ"},     //
      {"khome", "\x1b[1~"},  //
      {"ka1", "\x1b[1~"},    // the same again: the first reading stays
      {"kf3", std::string("\x1b[") + std::string(20, '1') + "~"},  // too long
      {"kcbt", "\x1b\t"},                                          // not ESC [ or ESC O
      {"smkx", "\x1b[?1h\x1b="},                                   // without rmkx: no keypad mode at all
  });
  ASSERT_EQ(keys.keys.size(), 4u);
  EXPECT_EQ(keys.keys[0].sequence, "\x1b[1~");
  EXPECT_EQ(keys.keys[0].key, NamedKey::home);
  EXPECT_EQ(keys.keys[1].sequence, "\x1b[4h");
  EXPECT_EQ(keys.keys[1].key, NamedKey::insert);
  EXPECT_EQ(keys.keys[2].key, NamedKey::del);
  EXPECT_EQ(keys.keys[3].key, NamedKey::f2);
  EXPECT_EQ(keys.keypadOn, "");
  EXPECT_EQ(keys.keypadOff, "");
}

// A compiled entry (term(5)) made by hand: its names, no booleans, `numbers` numbers of numberBytes each, and the
// strings by index (offsets into the table; -1 for none).
std::string compiledEntry(int magic, int numbers, int numberBytes, const std::vector<int>& offsets,
                          const std::string& table) {
  std::string out;
  const auto put = [&out](int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
  };
  const std::string names = "q|test";  // with its NUL: 7 bytes, so the numbers need a pad byte
  put(magic);
  put(static_cast<int>(names.size()) + 1);
  put(0);
  put(numbers);
  put(static_cast<int>(offsets.size()));
  put(static_cast<int>(table.size()));
  out += names;
  out += '\0';
  out += '\0';  // to an even byte
  out += std::string(static_cast<std::size_t>(numbers * numberBytes), '\x01');
  for (const int offset : offsets) put(offset);
  return out + table;
}

// kdch1 is string 59, smkx 89 and rmkx 88: an entry that gives them, and entries damaged in each way there is.
TEST(TerminfoKeys, ACompiledEntryIsReadWithinItsBounds) {
  std::vector<int> offsets(90, -1);
  offsets[59] = 0;  // kdch1
  offsets[89] = 4;  // smkx
  offsets[88] = 7;  // rmkx, cancelled below where asked
  const std::string table = std::string("\x1b[P\0\x1b=\0\x1b>\0", 10);
  struct Case {
    const char* what;
    std::string entry;
    std::vector<std::pair<std::string, std::string>> expected;
  };
  const std::vector<std::pair<std::string, std::string>> all{{"kdch1", "\x1b[P"}, {"smkx", "\x1b="}, {"rmkx", "\x1b>"}};
  std::vector<int> cancelled = offsets;
  cancelled[88] = -2;
  std::vector<int> pastTheTable = offsets;
  pastTheTable[59] = 10;
  std::vector<int> fewer(60, -1);
  fewer[59] = 0;
  const std::string whole = compiledEntry(0432, 3, 2, offsets, table);
  std::string negativeCount = whole;
  negativeCount[6] = '\xFD';  // the numbers' count, -3
  negativeCount[7] = '\xFF';
  const std::vector<Case> cases{
      {"16-bit numbers", whole, all},
      {"32-bit numbers", compiledEntry(01036, 3, 4, offsets, table), all},
      {"a cancelled string", compiledEntry(0432, 3, 2, cancelled, table), {all[0], all[1]}},
      {"an offset past the table", compiledEntry(0432, 3, 2, pastTheTable, table), {all[1], all[2]}},
      {"fewer strings than asked for", compiledEntry(0432, 3, 2, fewer, table), {all[0]}},
      {"a last string without its end", compiledEntry(0432, 3, 2, offsets, table.substr(0, 9)), {all[0], all[1]}},
      {"cut short", whole.substr(0, whole.size() - 1), {}},
      {"no header", whole.substr(0, 11), {}},
      {"another magic number", compiledEntry(0433, 3, 2, offsets, table), {}},
      {"a negative count", negativeCount, {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(terminfoCapabilities(c.entry), c.expected) << c.what;
}

class TerminfoDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TERMINFO");
    if (old != nullptr) oldTerminfo_ = old;
  }
  void TearDown() override {
    if (oldTerminfo_) {
      setenv("TERMINFO", oldTerminfo_->c_str(), 1);
    } else {
      unsetenv("TERMINFO");
    }
  }
  // Compiles a terminfo source into the directory and points TERMINFO at it.
  bool compile(const std::string& source) {
    const std::filesystem::path file = directory_ / "entry.src";
    std::ofstream(file) << source;
    const std::string command = "tic -x -o " + directory_.string() + " " + file.string() + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) return false;
    setenv("TERMINFO", directory_.c_str(), 1);
    return true;
  }

  test_support::TempFolder folder_{"quindle-terminfo"};
  std::filesystem::path directory_ = folder_.path();
  std::optional<std::string> oldTerminfo_;
};

TEST_F(TerminfoDirectory, AHostileEntryGivesItsKeysButWritesNothing) {
  if (std::system("command -v tic >/dev/null 2>&1") != 0) GTEST_SKIP() << "tic (ncurses-bin) is not installed";
  ASSERT_TRUE(
      compile("quindle-hostile|an entry that would write what it likes,\n"
              "\tkdch1=\\E[P, kich1=\\E[4h, kf1=\\r,\n"
              "\tsmkx=\\E]52;c;ZXZpbA==\\007, rmkx=\\E[?1l,\n"));
  const TerminfoKeys keys = readTerminfoKeys("quindle-hostile");
  ASSERT_EQ(keys.keys.size(), 2u);
  EXPECT_EQ(keys.keys[0].key, NamedKey::insert);
  EXPECT_EQ(keys.keys[1].key, NamedKey::del);
  EXPECT_EQ(keys.keypadOn, "");
  EXPECT_EQ(keys.keypadOff, "");
}

TEST_F(TerminfoDirectory, AnEntryLikeStsIsReadWhole) {
  if (std::system("command -v tic >/dev/null 2>&1") != 0) GTEST_SKIP() << "tic (ncurses-bin) is not installed";
  ASSERT_TRUE(
      compile("quindle-st|keys as st sends them in keypad mode,\n"
              "\tkdch1=\\E[3~, kich1=\\E[2~, khome=\\E[1~, kend=\\E[4~, kf1=\\EOP, kent=\\EOM,\n"
              "\tsmkx=\\E[?1h\\E=, rmkx=\\E[?1l\\E>,\n"));
  const TerminfoKeys keys = readTerminfoKeys("quindle-st");
  EXPECT_EQ(keys.keys.size(), 6u);
  EXPECT_EQ(keys.keypadOn, "\x1b[?1h\x1b=");
  EXPECT_EQ(keys.keypadOff, "\x1b[?1l\x1b>");
  EXPECT_TRUE(readTerminfoKeys("quindle-no-such-terminal").keys.empty());
  EXPECT_TRUE(readTerminfoKeys("").keys.empty());
}

// The entry is read beside the start-up, while the terminal answers its questions: its keys are known by the time
// the first bytes are read, even where a key comes in the same read as the answers, and its keypad mode goes on with
// the full screen.
TEST_F(TerminfoDirectory, TheKeysAreKnownWhenTheAnswersComeWithAKey) {
  if (std::system("command -v tic >/dev/null 2>&1") != 0) GTEST_SKIP() << "tic (ncurses-bin) is not installed";
  ASSERT_TRUE(
      compile("quindle-overlap|Delete as st sends it outside keypad mode,\n"
              "\tkdch1=\\E[P, smkx=\\E[?1h\\E=, rmkx=\\E[?1l\\E>,\n"));
  std::string answers = "\x1b[2;1R\x1b[2;4R";
  for (int i = 0; i < 16; ++i) answers += "\x1b]4;" + std::to_string(i) + ";rgb:e5e5/e5e5/e5e5\x1b\\";
  answers += "\x1b[?64;1;22c";
  const auto outcome = test_support::runInTerminal(
      [](int) {
        setenv("TERM", "quindle-overlap", 1);
        auto opened = TerminalMachine::open(TerminalMachine::optionsFromEnvironment());
        if (!opened.machine) _exit(90);
        Machine& machine = opened.machine->machine();
        machine.display.frame().at(1, 1) = {'Q', 0x1F};
        machine.clock.waitMs(1);
        // Without the entry's keys CSI P is F1.
        const int zero = machine.input.readChar();
        const int code = machine.input.readChar();
        std::exit(zero == 0 && code == scan::kDel ? 0 : 1);
      },
      {}, answers + "\x1b[P");
  EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status;
  const std::size_t fullScreen = outcome.output.find("\x1b[?1049h");
  ASSERT_NE(fullScreen, std::string::npos);
  const std::size_t keypad = outcome.output.find("\x1b[?1h\x1b=", fullScreen);
  EXPECT_LT(keypad, outcome.output.find("Q", fullScreen));
}

}  // namespace
}  // namespace quindle::platform::terminal
