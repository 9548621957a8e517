#include "platform/virtual/virtual_machine.h"

#include <algorithm>

namespace quindle::platform::virtual_machine {

void VirtualDisplay::present() {
  if (!shown_.empty() && shown_.back().frame == frame_) return;
  shown_.push_back({now_, frame_});
}

void VirtualDisplay::writeDac(const DacRegisters& registers) {
  dac_ = registers;
  dacWrites_.push_back({now_, registers});
}

void VirtualClock::waitMs(std::uint16_t ms) {
  display_.present();
  now_ += ms;
  waitedMs_ += ms;
  ++waits_;
}

TimeOfDay VirtualClock::timeOfDay() {
  const std::uint64_t startCs =
      ((static_cast<std::uint64_t>(startOfDay_.hours) * 60 + startOfDay_.minutes) * 60 + startOfDay_.seconds) * 100 +
      startOfDay_.hundredths;
  const std::uint64_t cs = (startCs + now_ / 10) % (24ULL * 60 * 60 * 100);
  return {static_cast<int>(cs / 360000), static_cast<int>(cs / 6000 % 60), static_cast<int>(cs / 100 % 60),
          static_cast<int>(cs % 100)};
}

void VirtualInput::pressKey(KeyEvent key) {
  InputEvent e;
  e.kind = InputEvent::Kind::key;
  e.key = key;
  replies_.push_back(e);
}

void VirtualInput::pressKeyAt(KeyEvent key, std::uint64_t atMs) {
  InputEvent e;
  e.kind = InputEvent::Kind::key;
  e.key = key;
  auto pos = std::upper_bound(timed_.begin(), timed_.end(), atMs,
                              [](std::uint64_t t, const Scripted& s) { return t < s.atMs; });
  timed_.insert(pos, Scripted{e, atMs});
}

void VirtualInput::mouse(MouseEvent event) {
  InputEvent e;
  e.kind = InputEvent::Kind::mouse;
  e.mouse = event;
  replies_.push_back(e);
}

void VirtualInput::mouseAt(MouseEvent event, std::uint64_t atMs) {
  InputEvent e;
  e.kind = InputEvent::Kind::mouse;
  e.mouse = event;
  auto pos = std::upper_bound(timed_.begin(), timed_.end(), atMs,
                              [](std::uint64_t t, const Scripted& s) { return t < s.atMs; });
  timed_.insert(pos, Scripted{e, atMs});
}

void VirtualInput::arrive() {
  while (!timed_.empty() && timed_.front().atMs <= now_) {
    buffer_.add(timed_.front().event);
    timed_.pop_front();
  }
}

void VirtualInput::block() {
  display_.present();
  if (!replies_.empty()) {
    buffer_.add(replies_.front());
    replies_.pop_front();
    return;
  }
  if (!timed_.empty()) {
    now_ = std::max(now_, timed_.front().atMs);
    arrive();
    return;
  }
  throw InputExhausted();
}

bool VirtualInput::keyWaiting() {
  arrive();
  return buffer_.keyWaiting();
}

std::uint8_t VirtualInput::readChar() {
  while (!keyWaiting()) block();
  return buffer_.readChar();
}

void VirtualInput::waitForKey() {
  while (!keyWaiting()) block();
}

InputEvent VirtualInput::readEvent() {
  display_.present();
  for (arrive(); !buffer_.anyWaiting(); arrive()) block();
  return buffer_.readEvent();
}

std::uint8_t VirtualBios::diskMotorStatus() { return now_ < motorsUntilMs_ ? motorStatus_ : 0; }

std::uint32_t VirtualBios::tickCount() { return startTicks_ + static_cast<std::uint32_t>(now_ * 182 / 10000); }

void VirtualConsole::clear(std::uint8_t attribute) {
  for (Cell& c : screen_.cells) c = {0x20, attribute};
  column_ = 1;
  row_ = 1;
}

void VirtualConsole::writeLine(std::string_view text, std::uint8_t attribute) {
  lines_.emplace_back(text);
  for (char ch : text) {
    if (column_ > kScreenColumns) {
      column_ = 1;
      ++row_;
    }
    if (row_ > kScreenRows) {
      std::copy(screen_.cells.begin() + kScreenColumns, screen_.cells.end(), screen_.cells.begin());
      for (int c = 1; c <= kScreenColumns; ++c) screen_.at(c, kScreenRows) = {0x20, attribute};
      row_ = kScreenRows;
    }
    screen_.at(column_, row_) = {static_cast<std::uint8_t>(ch), attribute};
    ++column_;
  }
  column_ = 1;
  ++row_;
  if (row_ > kScreenRows) {
    std::copy(screen_.cells.begin() + kScreenColumns, screen_.cells.end(), screen_.cells.begin());
    for (int c = 1; c <= kScreenColumns; ++c) screen_.at(c, kScreenRows) = {0x20, attribute};
    row_ = kScreenRows;
  }
}

std::string VirtualConsole::rowText(int row) const {
  std::string s;
  for (int c = 1; c <= kScreenColumns; ++c) s.push_back(static_cast<char>(screen_.at(c, row).character));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

VirtualMachine::VirtualMachine()
    : display(now_),
      clock(now_, display),
      input(now_, display),
      speaker(now_),
      bios(now_),
      machine_{clock, input, display, speaker, bios, console} {}

}  // namespace quindle::platform::virtual_machine
