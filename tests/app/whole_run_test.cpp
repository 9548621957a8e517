// Whole scripted runs through every screen of the program, compared frame for frame, cell for cell, with the
// record in whole_run.screens: the title and its fade, every menu, About, Go by each method and its notices,
// both dialogs with the clock, the invalid-input box, the save question and the file error, the exit question,
// the closing message and the farewell, by keys, clicks, drags and pastes.
//
// The record was written by the program itself. A change meant to alter what the program shows writes it again:
//   QUINDLE_RECORD_SCREENS=1 build/tests/quindle_tests --gtest_filter='WholeRun.*'
// and the difference in the file (git diff tests/app/whole_run.screens) is then the change on screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "profile/profile_record.h"
#include "support/program_run.h"

namespace quindle::app {
namespace {

using platform::Frame;
using test_support::ProgramRun;

const std::filesystem::path kRecordFile = std::filesystem::path(__FILE__).parent_path() / "whole_run.screens";

std::string hexByte(std::uint8_t b) {
  char text[3];
  std::snprintf(text, sizeof text, "%02x", b);
  return text;
}

// Columns first..last of a row: the characters as their glyphs (0x00, which would look like a blank, as a
// visible mark), and below them the attributes in hexadecimal.
std::string cellsOf(const Frame& frame, int row, int first, int last) {
  std::string glyphs;
  std::string attributes;
  for (int column = first; column <= last; ++column) {
    const platform::Cell cell = frame.at(column, row);
    char bytes[4];
    const char32_t glyph = cell.character == 0 ? U'\u2400' : platform::cp437ToUnicode(cell.character);
    glyphs.append(bytes, platform::encodeUtf8(glyph, bytes));
    attributes += hexByte(cell.attribute);
  }
  return glyphs + "\n  " + attributes;
}

// Everything the run showed and played: each frame shown (its time, cursor, the DAC when it changed and the rows
// that changed), the speaker's changes, the console's lines and the exit code.
std::string recordOf(ProgramRun& run, int exitCode) {
  std::ostringstream out;
  const auto& shown = run.vm.display.shown();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto& s = shown[i];
    const platform::Cursor& cursor = s.frame.cursor;
    out << "frame " << i + 1 << " at " << s.atMs << " ms, cursor " << cursor.column << ',' << cursor.row << ' '
        << (cursor.visible ? "shown" : "hidden") << ' '
        << (cursor.shape == platform::CursorShape::block ? "block" : "underline") << '\n';
    if (i == 0 || s.dac != shown[i - 1].dac) {
      out << "dac";
      for (std::uint8_t v : s.dac) out << ' ' << hexByte(v);
      out << '\n';
    }
    // Each row that changed, from its first changed column to its last.
    for (int row = 1; row <= platform::kScreenRows; ++row) {
      int first = 0;
      int last = 0;
      for (int column = 1; column <= platform::kScreenColumns; ++column) {
        if (i > 0 && s.frame.at(column, row) == shown[i - 1].frame.at(column, row)) continue;
        if (first == 0) first = column;
        last = column;
      }
      if (first != 0) out << "row " << row << " from " << first << ": " << cellsOf(s.frame, row, first, last) << '\n';
    }
  }
  for (const auto& change : run.vm.speaker.changes())
    out << "speaker at " << change.atMs << " ms: " << change.hertz << '\n';
  for (const std::string& line : run.vm.console.lines()) out << "console: " << line << '\n';
  out << "exit " << exitCode << '\n';
  return out.str();
}

void writeProfile(ProgramRun& run, bool musicOn) {
  profile::ProfileRecord record = profile::defaultProfile();
  record.name = "Grace Hopper";
  record.musicAtStart = musicOn;
  const profile::ProfileBytes bytes = profile::encodeProfile(record);
  std::ofstream(run.profilePath, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void paste(ProgramRun& run, const std::string& text) {
  for (char c : text) run.vm.input.script(platform::KeyEvent{static_cast<std::uint8_t>(c), 0, true});
}

void mouse(ProgramRun& run, platform::MouseAction action, int column, int row) {
  run.vm.input.script(platform::MouseEvent{action, platform::MouseButton::left, column, row});
}

void doubleClick(ProgramRun& run, int column, int row) {
  using platform::MouseAction;
  mouse(run, MouseAction::doubleClick, column, row);
  mouse(run, MouseAction::release, column, row);
}

// Drags a window by its top border from one cell to another.
void drag(ProgramRun& run, int fromColumn, int fromRow, int toColumn, int toRow) {
  using platform::MouseAction;
  mouse(run, MouseAction::press, fromColumn, fromRow);
  mouse(run, MouseAction::drag, toColumn, toRow);
  mouse(run, MouseAction::release, toColumn, toRow);
}

struct Scene {
  const char* name;
  std::function<void(ProgramRun&)> script;
};

// A first start without a profile: the tune plays two seconds, then the tour of every menu and command.
void firstStart(ProgramRun& r) {
  using namespace ui;
  r.pressAt(kSpace, 2000);
  // The menus by the arrows, Home and End, F1 and Esc.
  r.press({kDown, kUp, kRight, kDown, kUp, kRight, kDown, kDown, kEnd, kHome, kRight, kLeft, kF1, kEsc, kLeft});
  r.press(kEsc);
  // Go by the Custodian Dulo method without a profile.
  r.press({kAltQ, 'g', kEnter});
  // About by clicks; dragged by its top border, then closed by a click on OK where it went.
  r.click(3, 1);
  r.click(4, 3);
  drag(r, 30, 5, 26, 3);
  r.click(33, 14);
  // The options: the clock, a new high number, the methods by their letters and by the arrows.
  r.press({kAltO, 'b', kAltT, kEnter});
  paste(r, "7");
  r.type("2");
  r.press({kTab, kDown, kSpace, 'm', kF10});
  // Go by the Mathematical method: its notice, then the results, moved with Ctrl-F5.
  r.press({kAltQ, 'g', kEnter, kCtrlF5, kRight, kRight, kDown, kEnter, kEnter});
  // The options again: Random, accepted with the OK button.
  r.press({kAltO, 'b', 'r', kTab, kEnter});
  r.press({kAltQ, 'g'});
  r.click(37, 17);
  r.press(kEsc);
  // The profile: a name, a date refused and then taken, the clock, a phone number partly pasted, a choice clicked, a
  // colour, saved.
  r.press({kAltO, 'd'});
  r.type("Ada Lovelace");
  r.press(kTab);
  r.type("133199");
  r.press({kTab, kEnter, kHome});
  r.type("121015");
  r.press({kAltT, kEnter, kTab});
  paste(r, "555");
  r.type("0142400");
  r.click(47, 10);
  r.press(kTab);
  r.type("Blue");
  r.press({kF10, kTab, kShiftTab, kEnter});
  // Cancelled three ways: Esc, the close icon, and Naah to the question.
  r.press({kAltO, 'd', kEsc});
  r.press({kAltO, 'd'});
  r.click(19, 3);
  r.press({kAltO, 'd', kF10, kTab, kEnter});
  // Custodian Dulo with a profile: the results at once.
  r.press({kAltO, 'b', 'c', kF10, kAltQ, 'g', kEnter});
  // The music, then the exit question cancelled, then exit from the menu by a click.
  r.press({kAltO, 'm', kEnter});
  r.press({kAltX, kTab, kEnter});
  r.press({kAltQ, 'x'});
  r.click(30, 13);
  r.press(kEnter);
}

// A start in a folder where the profile cannot be written; the boxes' other keys.
void unwritableProfile(ProgramRun& r) {
  using namespace ui;
  std::filesystem::permissions(r.folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  r.pressDuringTitle();
  r.press({kAltQ, 'g', kEnter});
  r.press({kAltO, 'd', kF10});
  paste(r, "s");
  r.press({kSpace, 'o', kEnter});
  r.press({kF10, kEnter});
  // The exit question: Esc, F10, a double click and letters do not exit; the close icon is not there.
  r.press({kAltX, kEsc});
  r.press({kAltX, kF10});
  r.press(kAltX);
  doubleClick(r, 30, 13);
  r.press({'e', kSpace, kEnter});
  r.press(kEsc);
}

// A start with a profile that keeps the music off: the title waits for a key.
void storedProfile(ProgramRun& r) {
  using namespace ui;
  writeProfile(r, false);
  r.press(kSpace);
  r.press({kAltQ, 'g', kEnter, kAltO, 'm', kEnter, kAltX, kEnter, kEnter});
}

const std::vector<Scene> kScenes{
    {"first start", firstStart}, {"unwritable profile", unwritableProfile}, {"stored profile", storedProfile}};

std::string recordOfScenes() {
  std::string record =
      "# Recorded by tests/app/whole_run_test.cpp from the program's own run; see there to write it again.\n";
  for (const Scene& scene : kScenes) {
    ProgramRun run;
    scene.script(run);
    const int exitCode = run.run();
    std::filesystem::permissions(run.folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    record += std::string("run ") + scene.name + "\n" + recordOf(run, exitCode);
  }
  return record;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(WholeRun, EveryScreenIsAsRecorded) {
  const std::string record = recordOfScenes();
  if (std::getenv("QUINDLE_RECORD_SCREENS") != nullptr) {
    std::ofstream(kRecordFile, std::ios::binary) << record;
    GTEST_SKIP() << "recorded into " << kRecordFile;
  }
  std::ifstream in(kRecordFile, std::ios::binary);
  ASSERT_TRUE(in) << "no record at " << kRecordFile;
  const std::vector<std::string> expected = linesOf(std::string(std::istreambuf_iterator<char>(in), {}));
  const std::vector<std::string> actual = linesOf(record);
  // The first line that differs, with the frame it belongs to, says where the screens part.
  std::string frame = "(before the first frame)";
  for (std::size_t i = 0; i < std::min(expected.size(), actual.size()); ++i) {
    if (expected[i].rfind("frame ", 0) == 0 || expected[i].rfind("run ", 0) == 0) frame = expected[i];
    ASSERT_EQ(actual[i], expected[i]) << "line " << i + 1 << ", in " << frame;
  }
  EXPECT_EQ(actual.size(), expected.size()) << "the runs differ in length";
}

}  // namespace
}  // namespace quindle::app
