// The machine's rules give the same answers on both platforms: each scenario runs on the machine core over the
// virtual backend, then over the terminal backend in a pseudo-terminal, and what the program saw and what the
// screen was given must agree.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/machine_core.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/virtual/virtual_machine.h"
#include "support/terminal_child.h"
#include "ui/keys.h"

namespace quindle::platform {
namespace {

// Backend times are in microseconds, so a wait of 12 ms is compared as 12 * 1000 = 12000.
constexpr std::uint64_t kMs = 1000;

// What a run gave: the notes in order (the program's and the screen's), and the waits and stamps for the timing.
struct Log {
  struct Wait {
    std::uint64_t startUs;
    std::uint64_t deadlineUs;
  };
  std::vector<std::string> notes;
  std::vector<Wait> waits;  // waits that let time pass, one per deadline
  // The time handed over with each speaker change, in the order the changes came.
  std::vector<std::uint64_t> stamps;

  void note(std::string text) { notes.push_back(std::move(text)); }
};

std::string yesNo(bool b) { return b ? "yes" : "no"; }

// Stands between the core and a backend and notes what the core asks of it.
class Recorder final : public Backend, private SpeakerOutput {
 public:
  // Holds references, so the backend and the log must outlive the recorder.
  Recorder(Backend& inner, Log& log) : inner_(inner), log_(log) {}

  std::uint64_t nowUs() override { return inner_.nowUs(); }
  Arrived wait(std::optional<std::uint64_t> untilUs, std::size_t room) override {
    const std::uint64_t now = inner_.nowUs();
    // A wait with no deadline, or with one already reached, is left out. A second call for the
    // deadline noted last adds nothing either, so an entry keeps the time of the first call for
    // its deadline.
    if (untilUs && *untilUs > now && (log_.waits.empty() || log_.waits.back().deadlineUs != *untilUs)) {
      log_.waits.push_back({now, *untilUs});
    }
    return inner_.wait(untilUs, room);
  }
  void show(const Frame& frame, const DacRegisters& dac) override {
    // Reads the top-left cell, the one draw() writes, and registers 3 to 5, which are the red,
    // green and blue of colour 1. Changes elsewhere in a frame do not alter the note.
    log_.note("shown " + std::string(1, static_cast<char>(frame.at(1, 1).character)) + " with colour 1 at " +
              std::to_string(dac[3]) + "," + std::to_string(dac[4]) + "," + std::to_string(dac[5]));
    inner_.show(frame, dac);
  }
  void clearConsole(std::uint8_t attribute, const DacRegisters& dac) override {
    log_.note("console cleared");
    inner_.clearConsole(attribute, dac);
  }
  void writeConsoleLine(std::string_view text, std::uint8_t attribute, const DacRegisters& dac) override {
    log_.note("console line " + std::string(text));
    inner_.writeConsoleLine(text, attribute, dac);
  }
  void showConsoleCursor() override { inner_.showConsoleCursor(); }
  // Hands out itself and not the inner speaker, so that the changes pass through change() below
  // and are stamped before they go on.
  SpeakerOutput& speaker() override { return *this; }
  TimeOfDay timeOfDay() override { return inner_.timeOfDay(); }
  Date today() override { return inner_.today(); }
  TickOrigin tickOrigin() override { return inner_.tickOrigin(); }
  std::uint8_t diskMotorStatus() override { return inner_.diskMotorStatus(); }
  bool mousePresent() override { return inner_.mousePresent(); }

 private:
  void change(std::uint16_t hertz, std::uint64_t atUs) override {
    log_.stamps.push_back(atUs);
    inner_.speaker().change(hertz, atUs);
  }

  Backend& inner_;
  Log& log_;
};

// Writes the cell in the core's frame and shows nothing itself; the scenarios get it shown by a
// later wait or by a read that has to wait.
void draw(Machine& m, char c) { m.display.frame().at(1, 1) = {static_cast<std::uint8_t>(c), 0x07}; }

// Leaves the key in the queue for the caller. A scenario that calls this must script and type a
// key, or the loop does not end.
void waitForAKey(Machine& m) {
  while (!m.input.keyWaiting()) m.clock.waitMs(2);
}

struct Scenario {
  const char* name;
  std::function<void(Machine&, Log&)> program;
  // The user, on the virtual machine and on the terminal: typed[i] is typed once frame i + 1 is shown.
  std::function<void(virtual_machine::VirtualBackend&)> scriptVirtual;
  std::vector<std::string> typed;
  // What the rules say the run gives, on either platform.
  std::vector<std::string> answers;
};

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all{
      {"a key typed ahead with a changed cell",
       [](Machine& m, Log& log) {
         draw(m, 'A');
         m.clock.waitMs(1);
         waitForAKey(m);
         draw(m, 'B');
         // The key already waits: reading it shows nothing, the next wait shows B.
         log.note("read " + std::string(1, static_cast<char>(m.input.readChar())));
         m.clock.waitMs(1);
       },
       [](virtual_machine::VirtualBackend& v) { v.script(ui::keyEventOf('k'), 5); },
       {"k"},
       {"shown A with colour 1 at 0,0,42", "read k", "shown B with colour 1 at 0,0,42"}},
      {"a wait of 0",
       [](Machine& m, Log& log) {
         draw(m, 'C');
         const std::uint64_t before = m.clock.monotonicMs();
         // The expected answers put the note before C is shown, so a wait of 0 must neither take
         // time nor show the frame. The 1 ms wait after it does the showing.
         m.clock.waitMs(0);
         log.note("a wait of 0 returned at once: " + yesNo(m.clock.monotonicMs() - before < 20));
         m.clock.waitMs(1);
       },
       [](virtual_machine::VirtualBackend&) {},
       {},
       {"a wait of 0 returned at once: yes", "shown C with colour 1 at 0,0,42"}},
      {"chained 12 ms waits",
       [](Machine& m, Log& log) {
         draw(m, 'D');
         const std::uint64_t before = m.clock.monotonicMs();
         constexpr int kWaits = 10;
         for (int i = 0; i < kWaits; ++i) {
           // The pitch goes from 1000 to 1900 Hz, so no two tones in a row are alike. Ten tones
           // and the final off should leave eleven stamps.
           m.speaker.tone(static_cast<std::uint16_t>(1000 + 100 * i));
           m.clock.waitMs(12);
           // The result is not used: a look at the keyboard between two waits must not upset their
           // timing.
           m.input.keyWaiting();
         }
         m.speaker.off();
         log.note("at least 120 ms passed: " + yesNo(m.clock.monotonicMs() - before >= 120));
         // Each wait counts from the previous deadline, unless it began later than the chain allows.
         bool chained = log.waits.size() == kWaits;
         for (std::size_t i = 1; chained && i < log.waits.size(); ++i) {
           // If the previous deadline was 12000, this one must be 24000, however late within
           // kChainUs the wait began. A start later than 12000 + kChainUs may begin a new chain,
           // and its deadline is not checked.
           const Log::Wait& previous = log.waits[i - 1];
           chained = log.waits[i].deadlineUs == previous.deadlineUs + 12 * kMs ||
                     log.waits[i].startUs > previous.deadlineUs + MachineCore::kChainUs;
         }
         log.note("the waits keep time: " + yesNo(chained));
         // A change right after a wait is stamped at its deadline, unless the wake-up was later than the chain.
         bool stamped = chained && log.stamps.size() == kWaits + 1;
         // The first tone comes before any wait, so stamp i belongs to wait i - 1 and the last,
         // stamp 10, is the off. Requiring chained first also guarantees ten waits, which keeps
         // the index in range.
         for (std::size_t i = 1; stamped && i < log.stamps.size(); ++i) {
           const std::uint64_t deadline = log.waits[i - 1].deadlineUs;
           stamped = log.stamps[i] == deadline || log.stamps[i] > deadline + MachineCore::kChainUs;
         }
         log.note("the speaker's changes are stamped at the deadlines: " + yesNo(stamped));
       },
       [](virtual_machine::VirtualBackend&) {},
       {},
       {"shown D with colour 1 at 0,0,42", "at least 120 ms passed: yes", "the waits keep time: yes",
        "the speaker's changes are stamped at the deadlines: yes"}},
      {"the console and back",
       [](Machine& m, Log& log) {
         draw(m, 'E');
         m.clock.waitMs(1);
         m.console.writeLine("a line on the console", 0x07);
         // The answers have no shown frame between the console line and the note: a wait on the
         // console passes time without bringing the screen back.
         m.clock.waitMs(1);
         log.note("waited on the console");
         draw(m, 'F');
         m.clock.waitMs(1);
       },
       [](virtual_machine::VirtualBackend&) {},
       {},
       {"shown E with colour 1 at 0,0,42", "console line a line on the console", "waited on the console",
        "shown F with colour 1 at 0,0,42"}},
      {"a DAC write",
       [](Machine& m, Log& log) {
         draw(m, 'G');
         m.clock.waitMs(1);
         DacRegisters dac = m.display.readDac();
         // Turns colour 1 from 0,0,42 to 63,0,0. No cell changes, so G is shown a second time
         // because of the DAC alone.
         dac[3] = 63;
         dac[5] = 0;
         m.display.writeDac(dac);
         log.note("colour 1 reads back as " + std::to_string(m.display.readDac()[3]) + ",0," +
                  std::to_string(m.display.readDac()[5]));
         m.clock.waitMs(1);
       },
       [](virtual_machine::VirtualBackend&) {},
       {},
       {"shown G with colour 1 at 0,0,42", "colour 1 reads back as 63,0,0", "shown G with colour 1 at 63,0,0"}},
      {"a flush",
       [](Machine& m, Log& log) {
         draw(m, 'H');
         m.clock.waitMs(1);
         waitForAKey(m);
         // waitForAKey() returns at the first key. The extra 20 ms let the rest of abc arrive,
         // since a key that came after the flush would be read in place of z.
         m.clock.waitMs(20);
         ui::flushKeyboard(m.input);
         log.note("a key waits after the flush: " + yesNo(m.input.keyWaiting()));
         draw(m, 'I');
         log.note("read " + std::string(1, static_cast<char>(m.input.readChar())));
       },
       [](virtual_machine::VirtualBackend& v) {
         for (char c : std::string("abc")) v.script(ui::keyEventOf(static_cast<unsigned char>(c)), 5);
         v.script(ui::keyEventOf('z'));
       },
       {"abc", "z"},
       {"shown H with colour 1 at 0,0,42", "a key waits after the flush: no", "shown I with colour 1 at 0,0,42",
        "read z"}},
  };
  return all;
}

// Notes are separated by line ends and split at them again by the parent process, so a note must
// not contain one.
std::string joined(const std::vector<std::string>& notes) {
  std::string all;
  for (const std::string& n : notes) all += n + "\n";
  return all;
}

std::vector<std::string> onTheVirtualMachine(const Scenario& s) {
  // The script must be in place before the program runs. The core is declared last and so
  // destroyed first, while the recorder, log and backend it works through still exist.
  virtual_machine::VirtualBackend backend;
  s.scriptVirtual(backend);
  Log log;
  Recorder recorder(backend, log);
  MachineCore core(recorder);
  s.program(core.machine(), log);
  return log.notes;
}

std::vector<std::string> onTheTerminal(const Scenario& s) {
  const test_support::TerminalChild child = test_support::runInTerminal(
      [&s](int reportFd) {
        // Declared outside the inner block so that it outlives the backend: the terminal session
        // ends before the report is written. The child has its own memory, so the notes can reach
        // the parent only through this descriptor.
        std::string report;
        {
          terminal::TerminalBackend backend(terminal::TerminalSession::start(STDIN_FILENO, STDOUT_FILENO).session,
                                            STDIN_FILENO, {.probe = false, .terminfo = {}, .speaker = nullptr});
          Log log;
          Recorder recorder(backend, log);
          MachineCore core(recorder);
          s.program(core.machine(), log);
          report = joined(log.notes);
        }
        // A short or failed write ends the child with status 2, which the parent's status check
        // turns into a test failure.
        if (write(reportFd, report.data(), report.size()) != static_cast<ssize_t>(report.size())) _exit(2);
      },
      s.typed);
  // EXPECT and not ASSERT, because a function that returns a value cannot use the fatal form. The
  // notes are still returned and compared.
  EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << s.name << ": status " << child.status;
  EXPECT_TRUE(child.termiosRestored) << s.name;
  std::vector<std::string> notes;
  std::istringstream lines(child.report);
  for (std::string line; std::getline(lines, line);) notes.push_back(line);
  return notes;
}

TEST(MachineRulesTest, BothPlatformsGiveTheAnswersOfTheRules) {
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.name);
    // Both runs are held against the written answers and not against each other, so a mistake the
    // two platforms share is noticed too.
    EXPECT_EQ(onTheVirtualMachine(s), s.answers) << "on the virtual machine";
    EXPECT_EQ(onTheTerminal(s), s.answers) << "on the terminal";
  }
}

}  // namespace
}  // namespace quindle::platform
