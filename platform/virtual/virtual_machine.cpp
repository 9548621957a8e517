/*
 * Runs a program on time that moves only inside VirtualBackend::wait, which jumps straight to a
 * deadline or to the next timed event instead of sleeping. Scripted input sits in two queues:
 * timed events, handed over once their time has come, and replies, used only when the program
 * blocks without a deadline. The display and clock wrappers record each DAC write or wait and pass
 * it to the core, while the console keeps both its cells and the full text of its lines.
 */
#include "platform/virtual/virtual_machine.h"

#include <algorithm>

namespace quindle::platform::virtual_machine {

namespace {

constexpr std::uint64_t kUsPerMs = 1000;

}  // namespace

// ---- backend

void VirtualBackend::script(const InputEvent& event, std::optional<std::uint64_t> atMs, std::uint64_t heldMs) {
  if (!atMs) {
    replies_.push_back(event);
    return;
  }
  // Typed at 100 ms and held for 50, an event has typedUs 100000 and atUs 150000; without a hold
  // the two are equal.
  const std::uint64_t typedUs = *atMs * kUsPerMs;
  const std::uint64_t atUs = (*atMs + heldMs) * kUsPerMs;
  // upper_bound puts an event after those with the same time, so they arrive in script order, and
  // the front stays the earliest, which wait relies on.
  const auto later = std::upper_bound(timed_.begin(), timed_.end(), atUs,
                                      [](std::uint64_t t, const Timed& timed) { return t < timed.atUs; });
  timed_.insert(later, Timed{event, atUs, typedUs});
}

void VirtualBackend::discardUnfinished() {
  // Only an event typed by now but still held meets both conditions; one without a hold never
  // does, so keys typed ahead for later survive a flush.
  std::erase_if(timed_, [this](const Timed& timed) { return timed.typedUs <= nowUs_ && timed.atUs > nowUs_; });
}

void VirtualBackend::handOverDue(Arrived& arrived, std::size_t room) {
  while (arrived.events.size() < room && !timed_.empty() && timed_.front().atUs <= nowUs_) {
    arrived.events.push_back(timed_.front().event);
    timed_.pop_front();
  }
}

namespace {

constexpr std::uint64_t kVirtualHourUs = 60ULL * 60 * 1'000'000;

}  // namespace

Arrived VirtualBackend::wait(std::optional<std::uint64_t> untilUs, std::size_t room) {
  Arrived arrived;
  handOverDue(arrived, room);
  if (!arrived.events.empty()) return arrived;
  // With no room the wait is for time alone: no event shortens it, and without a deadline it ends
  // in InputExhausted.
  const bool input = room > 0;
  if (untilUs) {
    // Time runs to the deadline, or to the next event typed before it.
    std::uint64_t wake = std::max(nowUs_, *untilUs);
    if (input && !timed_.empty()) wake = std::min(wake, std::max(nowUs_, timed_.front().atUs));
    nowUs_ = wake;
    // Replies are not given out on this path, so a program that only polls would never get them;
    // the limit ends it.
    if (nowUs_ > kVirtualHourUs) throw RunawayProgram();
    handOverDue(arrived, room);
    return arrived;
  }
  // Blocked for input: the user replies to what the screen shows, or time runs to the next key typed ahead.
  if (input && !replies_.empty()) {
    // One reply for each wait, ahead of the timed events and without moving time.
    arrived.events.push_back(replies_.front());
    replies_.pop_front();
    return arrived;
  }
  if (input && !timed_.empty()) {
    // Other events due at the same moment come along, as far as there is room.
    nowUs_ = std::max(nowUs_, timed_.front().atUs);
    handOverDue(arrived, room);
    return arrived;
  }
  throw InputExhausted();
}

TimeOfDay VirtualBackend::timeOfDay() {
  const std::uint64_t startCs =
      ((static_cast<std::uint64_t>(startOfDay_.hours) * 60 + startOfDay_.minutes) * 60 + startOfDay_.seconds) * 100 +
      startOfDay_.hundredths;
  // From 10:00:00.00, which is 3600000 hundredths, 1234 ms add 123 and give 10:00:01.23. Past
  // midnight the time wraps, but today() stays as it was set.
  const std::uint64_t cs = (startCs + nowMs() / 10) % (24ULL * 60 * 60 * 100);
  return {static_cast<int>(cs / 360000), static_cast<int>(cs / 6000 % 60), static_cast<int>(cs / 100 % 60),
          static_cast<int>(cs % 100)};
}

// ---- read sides

void VirtualDisplay::writeDac(const DacRegisters& registers) {
  core_.writeDac(registers);
  dacWrites_.push_back({backend_.nowMs(), registers});
}

void VirtualClock::waitMs(std::uint16_t ms) {
  ++waits_;
  // Counted before the core waits, so a wait that ends in an exception is in the totals too.
  waitedMs_ += ms;
  core_.waitMs(ms);
}

// ---- console

void VirtualConsole::clear(std::uint8_t attribute) {
  for (Cell& c : screen_.cells) c = {0x20, attribute};
  column_ = 1;
  row_ = 1;
}

void VirtualConsole::scrollIfBelow(std::uint8_t attribute) {
  if (row_ <= kScreenRows) return;
  // Moves rows 2 and down up by one; the destination starts before the source, so a forward copy
  // is right though they overlap.
  std::copy(screen_.cells.begin() + kScreenColumns, screen_.cells.end(), screen_.cells.begin());
  for (int c = 1; c <= kScreenColumns; ++c) screen_.at(c, kScreenRows) = {0x20, attribute};
  row_ = kScreenRows;
}

void VirtualConsole::writeLine(std::string_view text, std::uint8_t attribute) {
  lines_.emplace_back(text);
  for (char ch : text) {
    // The wrap waits for the next character: 80 characters fill one row and 81 take two.
    if (column_ > kScreenColumns) {
      column_ = 1;
      ++row_;
    }
    scrollIfBelow(attribute);
    screen_.at(column_, row_) = {static_cast<std::uint8_t>(ch), attribute};
    ++column_;
  }
  column_ = 1;
  ++row_;
  scrollIfBelow(attribute);
}

std::string VirtualConsole::rowText(int row) const {
  std::string s;
  for (int c = 1; c <= kScreenColumns; ++c) s.push_back(static_cast<char>(screen_.at(c, row).character));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// ---- the whole machine

VirtualMachine::VirtualMachine()
    : display(backend_, core_.machine().display),
      clock(backend_, core_.machine().clock),
      input(backend_, core_),
      speaker(backend_.speakerLog()),
      bios(backend_),
      console(backend_.console()),
      machine_{clock,
               core_.machine().input,
               display,
               core_.machine().speaker,
               core_.machine().bios,
               core_.machine().console} {}

}  // namespace quindle::platform::virtual_machine
