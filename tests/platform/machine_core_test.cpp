// The machine core's rules on a backend whose clock and input the test holds: wake-ups that come late, keys waiting
// in the platform's queue, a screen that cannot be seen.
#include "platform/machine_core.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/keys.h"

namespace quindle::platform {
namespace {

constexpr std::uint64_t kMs = 1000;
// The fake clock does not start at 0, as CLOCK_MONOTONIC does not.
constexpr std::uint64_t kStartUs = 7'000'000;

class NoMoreInput : public std::runtime_error {
 public:
  NoMoreInput() : std::runtime_error("blocked with nothing to come") {}
};

class StampLog final : public SpeakerOutput {
 public:
  struct Change {
    std::uint16_t hertz;
    std::uint64_t atUs;
    friend bool operator==(const Change&, const Change&) = default;
  };
  void change(std::uint16_t hertz, std::uint64_t atUs) override { changes.push_back({hertz, atUs}); }
  std::vector<Change> changes;
};

// Every timed wait wakes lateUs after its deadline, as a busy scheduler would have it.
class FakeBackend final : public Backend {
 public:
  struct Queued {
    InputEvent event;
    std::uint64_t atUs;
  };

  std::uint64_t nowUs() override { return now; }
  Arrived wait(std::optional<std::uint64_t> untilUs, std::size_t room) override {
    ++waits;
    largestRoom = std::max(largestRoom, room);
    Arrived arrived;
    if (untilUs && *untilUs > now) now = *untilUs + lateUs;
    if (!untilUs) {
      if (room == 0 || queue.empty()) {
        if (!hiddenUntilUs || now >= *hiddenUntilUs) throw NoMoreInput();
        now = std::max(now, *hiddenUntilUs);
      } else {
        now = std::max(now, queue.front().atUs);
      }
    }
    while (arrived.events.size() < room && !queue.empty() && queue.front().atUs <= now) {
      arrived.events.push_back(queue.front().event);
      queue.pop_front();
    }
    arrived.screenVisible = !hiddenUntilUs || now >= *hiddenUntilUs;
    return arrived;
  }
  void show(const Frame& frame, const DacRegisters& dac) override {
    shown.push_back(frame);
    shownDacs.push_back(dac);
  }
  void clearConsole(std::uint8_t, const DacRegisters&) override { consoleUses.push_back("clear"); }
  void writeConsoleLine(std::string_view text, std::uint8_t, const DacRegisters&) override {
    consoleUses.emplace_back(text);
  }
  void showConsoleCursor() override { consoleUses.push_back("cursor"); }
  SpeakerOutput& speaker() override { return stamps; }
  TimeOfDay timeOfDay() override { return {}; }
  Date today() override { return {}; }
  TickOrigin tickOrigin() override { return origin; }
  std::uint8_t diskMotorStatus() override { return 0; }
  bool mousePresent() override { return true; }

  void type(ui::KeyCode code, std::uint64_t atUs = kStartUs) { queue.push_back({ui::keyEventOf(code), atUs}); }
  void click(int column, int row, std::uint64_t atUs = kStartUs) {
    queue.push_back({MouseEvent{MouseAction::press, MouseButton::left, column, row}, atUs});
  }

  std::uint64_t now = kStartUs;
  std::uint64_t lateUs = 0;
  std::optional<std::uint64_t> hiddenUntilUs;
  std::deque<Queued> queue;  // the platform's own input queue
  std::size_t waits = 0;
  std::size_t largestRoom = 0;
  std::vector<Frame> shown;
  std::vector<DacRegisters> shownDacs;
  std::vector<std::string> consoleUses;
  StampLog stamps;
  TickOrigin origin;
};

struct CoreRig {
  FakeBackend backend;
  MachineCore core{backend};
  Machine& m = core.machine();

  void draw(std::uint8_t character) { m.display.frame().at(1, 1) = {character, 0x07}; }
  std::uint64_t elapsedUs() const { return backend.now - kStartUs; }
};

TEST(MachineCoreTest, ChainedWaitsCountFromTheirDeadlines) {
  struct Case {
    const char* name;
    std::uint64_t lateUs;
    std::uint64_t elapsedUs;  // after 1,000 waits of 12 ms
  };
  const Case cases[] = {
      {"on time", 0, 12'000 * kMs},
      // Late by less than the chain allows: the waits keep time and only the last lateness shows.
      {"3 ms late each time", 3 * kMs, 12'000 * kMs + 3 * kMs},
      // Late by more: each wait counts from its own start, and the lateness adds up.
      {"8 ms late each time", 8 * kMs, 1000 * (12 + 8) * kMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoreRig rig;
    rig.backend.lateUs = c.lateUs;
    for (int i = 0; i < 1000; ++i) rig.m.clock.waitMs(12);
    EXPECT_EQ(rig.elapsedUs(), c.elapsedUs);
  }
}

// A tune's note: the tone, its wait, the speaker off, a wait of 0 (no articulation), a look for a key. The wait is
// the only look at the backend; a key typed during it, or while the program worked after it, is still seen.
TEST(MachineCoreTest, EachNoteOfATuneLooksAtTheInputOnce) {
  constexpr int kNotes = 10;
  constexpr std::uint64_t kNoteUs = 12 * kMs;
  struct Case {
    const char* name;
    std::optional<std::uint64_t> typedAtUs;  // after the start
    std::uint64_t workUs;                    // the program's own time after each note's wait
    int seenAfterNote;                       // kNotes: never
    std::size_t waits;
  };
  const Case cases[] = {
      {"nothing typed", std::nullopt, 0, kNotes, kNotes},
      {"a key typed during the sixth note", 5 * kNoteUs + 3 * kMs, 0, 5, 6},
      // 2 ms of work after each wait (the chain keeps the notes 12 ms apart): the check looks for itself, and
      // sees a key typed after the fourth note's wait.
      {"a key typed while the program worked", 4 * kNoteUs + 1 * kMs, 2 * kMs, 3, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoreRig rig;
    if (c.typedAtUs) rig.backend.type('k', kStartUs + *c.typedAtUs);
    int seen = kNotes;
    for (int note = 0; note < kNotes; ++note) {
      rig.m.speaker.tone(440);
      rig.m.clock.waitMs(12);
      rig.m.speaker.off();
      rig.m.clock.waitMs(0);
      rig.backend.now += c.workUs;
      if (rig.m.input.keyWaiting()) {
        seen = note;
        break;
      }
    }
    EXPECT_EQ(seen, c.seenAfterNote);
    EXPECT_EQ(rig.backend.waits, c.waits);
  }
}

TEST(MachineCoreTest, AWaitAfterAPauseCountsFromNow) {
  CoreRig rig;
  rig.m.clock.waitMs(12);
  rig.backend.now += 50 * kMs;  // the program worked (or blocked for a key) meanwhile
  rig.m.clock.waitMs(12);
  EXPECT_EQ(rig.elapsedUs(), (12 + 50 + 12) * kMs);
}

TEST(MachineCoreTest, SpeakerChangesRightAfterAWaitAreStampedAtItsDeadline) {
  CoreRig rig;
  rig.backend.lateUs = 2 * kMs;
  rig.m.speaker.tone(440);
  rig.m.clock.waitMs(12);
  rig.m.speaker.tone(880);  // the wake-up came 2 ms late: the note still lasted 12 ms
  rig.m.clock.waitMs(12);
  rig.m.speaker.off();
  rig.backend.now += 40 * kMs;  // long after the last deadline: stamped when it happens
  rig.m.speaker.tone(220);
  using Change = StampLog::Change;
  EXPECT_EQ(rig.backend.stamps.changes,
            (std::vector<Change>{
                {440, kStartUs}, {880, kStartUs + 12 * kMs}, {0, kStartUs + 24 * kMs}, {220, kStartUs + 66 * kMs}}));
}

TEST(MachineCoreTest, TheScreenIsShownOnlyBeforeTimePassesOrTheProgramBlocks) {
  struct Case {
    const char* name;
    void (*act)(CoreRig&);
    bool shows;
  };
  const Case cases[] = {
      {"a wait of 0", [](CoreRig& r) { r.m.clock.waitMs(0); }, false},
      {"a wait of 1 ms", [](CoreRig& r) { r.m.clock.waitMs(1); }, true},
      {"a look for a key", [](CoreRig& r) { r.m.input.keyWaiting(); }, false},
      {"reading a key that waits",
       [](CoreRig& r) {
         r.backend.type('a');
         r.m.input.readChar();
       },
       false},
      {"reading a key still to come",
       [](CoreRig& r) {
         r.backend.type('a', kStartUs + 5 * kMs);
         r.m.input.readChar();
       },
       true},
      {"waiting for an event still to come",
       [](CoreRig& r) {
         r.backend.click(3, 3, kStartUs + 5 * kMs);
         r.m.input.readEvent();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoreRig rig;
    rig.draw('A');
    c.act(rig);
    EXPECT_EQ(rig.backend.shown.size(), c.shows ? 1U : 0U);
    rig.m.clock.waitMs(1);
    EXPECT_EQ(rig.backend.shown.size(), 1U) << "an unchanged frame is not shown again";
  }
}

TEST(MachineCoreTest, EveryChangeIsShownWholeAndAChangeUndoneIsNot) {
  struct Change {
    const char* name;
    void (*make)(Frame&);
    bool shows;
  };
  const Change changes[] = {
      {"the last cell", [](Frame& f) { f.at(80, 25).character = 'Z'; }, true},
      {"the first cell, the last left as it is", [](Frame& f) { f.at(1, 1).character = 'A'; }, true},
      {"an attribute alone", [](Frame& f) { f.at(40, 13).attribute = 0x1E; }, true},
      {"rows far apart at once",
       [](Frame& f) {
         f.at(2, 3).character = 'B';
         f.at(79, 24).character = 'C';
       },
       true},
      {"the cursor's column", [](Frame& f) { f.cursor.column = 9; }, true},
      {"the cursor's visibility", [](Frame& f) { f.cursor.visible = false; }, true},
      {"the cursor's shape", [](Frame& f) { f.cursor.shape = CursorShape::block; }, true},
      {"a cell changed and changed back",
       [](Frame& f) {
         f.at(5, 5).character = 'x';
         f.at(5, 5).character = ' ';
       },
       false},
  };
  CoreRig rig;
  std::size_t shows = 0;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    c.make(rig.m.display.frame());
    rig.m.clock.waitMs(1);
    if (c.shows) ++shows;
    ASSERT_EQ(rig.backend.shown.size(), shows);
    // What goes out is the whole frame as it stands, also the rows changed before.
    if (c.shows) {
      EXPECT_TRUE(rig.backend.shown.back() == rig.m.display.frame());
    }
  }
}

TEST(MachineCoreTest, ADacWriteAloneIsShown) {
  CoreRig rig;
  DacRegisters dac = rig.m.display.readDac();
  dac[3] = 63;
  rig.m.display.writeDac(dac);
  EXPECT_EQ(rig.m.display.readDac(), dac);
  rig.m.clock.waitMs(15);
  ASSERT_EQ(rig.backend.shownDacs.size(), 1U);
  EXPECT_EQ(rig.backend.shownDacs[0][3], 63);
}

TEST(MachineCoreTest, TheConsoleHoldsTheTerminalUntilTheScreenChanges) {
  CoreRig rig;
  rig.draw('A');
  rig.m.clock.waitMs(1);
  rig.m.console.writeLine("Loading...", 0x07);
  rig.m.clock.waitMs(1);
  rig.m.display.present();
  EXPECT_EQ(rig.backend.shown.size(), 1U);
  rig.draw('B');
  rig.m.clock.waitMs(1);
  ASSERT_EQ(rig.backend.shown.size(), 2U);
  EXPECT_EQ(rig.backend.shown[1].at(1, 1).character, 'B');
  EXPECT_EQ(rig.backend.consoleUses, std::vector<std::string>{"Loading..."});
}

TEST(MachineCoreTest, AFloodOfKeysIsReadWholeInOrderWithFifteenHeldAtMost) {
  CoreRig rig;
  constexpr int kKeys = 2000;
  for (int i = 0; i < kKeys; ++i) rig.backend.type(i % 2 ? ui::kDown : static_cast<ui::KeyCode>('a' + i % 26));
  int read = 0;
  bool inOrder = true;
  std::size_t mostHeld = 0;
  for (; read < kKeys; ++read) {
    rig.draw(static_cast<std::uint8_t>(read));  // each key changes the screen; none of it is shown yet
    const ui::KeyCode expected = read % 2 ? ui::kDown : static_cast<ui::KeyCode>('a' + read % 26);
    inOrder = inOrder && ui::readEvent(rig.m.input).code == expected;
    mostHeld = std::max(mostHeld, rig.core.eventsWaiting());
  }
  EXPECT_TRUE(inOrder);
  EXPECT_LE(mostHeld, KeyBuffer::kKeyCapacity);
  EXPECT_LE(rig.backend.largestRoom, KeyBuffer::kKeyCapacity);
  EXPECT_TRUE(rig.backend.shown.empty());
  EXPECT_THROW(rig.m.input.readEvent(), NoMoreInput);
  EXPECT_EQ(rig.backend.shown.size(), 1U) << "the burst is drawn once, when it has been dealt with";
}

// Keys typed one by one, each drawn before the next: the wait for a key is the only look at the backend, unless the
// program worked long enough after the last one for another to come meanwhile, which is then taken before drawing.
TEST(MachineCoreTest, AKeyTypedAloneIsWaitedForWithoutAnotherLook) {
  struct Case {
    const char* name;
    std::uint64_t workUs;      // after each key, before the next is read
    std::uint64_t secondAtUs;  // when the second key comes, after the first
    std::size_t waits;         // looks and waits for the second and third keys
    std::size_t shown;         // frames shown meanwhile
  };
  const Case cases[] = {
      {"each read at once", 0, 5 * kMs, 2, 2},
      {"each read after 2 ms of work, the second key come meanwhile", 2 * kMs, 1 * kMs, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoreRig rig;
    rig.backend.type('a', kStartUs + 5 * kMs);
    rig.backend.type('b', kStartUs + 5 * kMs + c.secondAtUs);
    rig.backend.type('c', kStartUs + 20 * kMs);
    rig.m.input.readEvent();
    const std::size_t waits = rig.backend.waits;
    for (const ui::KeyCode expected : {ui::KeyCode{'b'}, ui::KeyCode{'c'}}) {
      rig.draw(static_cast<std::uint8_t>(expected));
      rig.backend.now += c.workUs;
      EXPECT_EQ(ui::readEvent(rig.m.input).code, expected);
    }
    EXPECT_EQ(rig.backend.waits - waits, c.waits);
    EXPECT_EQ(rig.backend.shown.size(), c.shown);
  }
}

TEST(MachineCoreTest, AFullBufferLeavesTheRestInThePlatformsQueue) {
  CoreRig rig;
  for (int i = 0; i < 40; ++i) rig.backend.type('x');
  EXPECT_TRUE(rig.m.input.keyWaiting());
  rig.m.clock.waitMs(12);
  EXPECT_EQ(rig.core.eventsWaiting(), KeyBuffer::kKeyCapacity);
  EXPECT_EQ(rig.backend.queue.size(), 25U);
  EXPECT_EQ(rig.elapsedUs(), 12 * kMs) << "time passes with the buffer full";
}

TEST(MachineCoreTest, InputWhileTheScreenCannotBeSeenWaitsAndClicksAreDropped) {
  CoreRig rig;
  rig.backend.hiddenUntilUs = kStartUs + 100 * kMs;
  rig.backend.click(40, 12);
  rig.backend.type(ui::kAltX);
  rig.backend.type(ui::kEnter);
  rig.m.clock.waitMs(10);
  EXPECT_FALSE(rig.m.input.keyWaiting()) << "a key acted on a screen nobody sees";
  // Blocked for input: it comes once the screen can be seen, the keys in order and without the click.
  const InputEvent first = rig.m.input.readEvent();
  EXPECT_EQ(rig.elapsedUs(), 100 * kMs);
  EXPECT_EQ(first.kind, InputEvent::Kind::key);
  EXPECT_EQ(ui::kitEventOf(first).code, ui::kAltX);
  EXPECT_EQ(ui::readEvent(rig.m.input).code, ui::kEnter);
  EXPECT_FALSE(rig.m.input.keyWaiting());
  EXPECT_EQ(rig.core.eventsWaiting(), 0U);
}

TEST(MachineCoreTest, BiosTicksCountOnTheMachineClockAndWrapAtMidnight) {
  struct Case {
    const char* name;
    std::uint32_t startTicks;
    std::uint64_t afterMs;
    std::uint32_t ticks;
  };
  const Case cases[] = {
      {"at the start", 1000, 0, 1000},
      {"after ten seconds", 1000, 10'000, 1182},  // 18.2065 ticks a second
      {"over midnight", 0x1800B0 - 5, 1000, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoreRig rig;
    rig.backend.origin = {kStartUs, c.startTicks};
    rig.m.clock.waitMs(static_cast<std::uint16_t>(c.afterMs));
    EXPECT_EQ(rig.m.bios.tickCount(), c.ticks);
    EXPECT_EQ(rig.m.clock.monotonicMs(), c.afterMs);
  }
}

}  // namespace
}  // namespace quindle::platform
