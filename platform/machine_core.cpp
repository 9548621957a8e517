#include "platform/machine_core.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace quindle::platform {

namespace {

constexpr std::uint64_t kUsPerMs = 1000;
static_assert(KeyBuffer::kKeyCapacity <= ArrivedEvents::kCapacity, "a wait hands over all the room it is given");
// The key check right after a wait that took in all there was (each note of a tune: a wait, the speaker, a check)
// finds nothing new worth a system call this soon. A key that lands in between is taken at the next look, which
// is one note away.
constexpr std::uint64_t kFreshUs = 1000;

}  // namespace

MachineCore::MachineCore(Backend& backend)
    : backend_(backend),
      dac_(vgaDefaultDac()),
      shownFrame_(frame_),
      shownDac_(dac_),
      originUs_(backend.nowUs()),
      machine_{*this, *this, *this, *this, *this, *this} {}

// ---- clock

void MachineCore::waitMs(std::uint16_t ms) {
  const std::uint64_t now = backend_.nowUs();
  const std::uint64_t deadline = (chained(now) ? *lastDeadlineUs_ : now) + ms * kUsPerMs;
  // A wait that lets time pass shows the screen first, also one that only catches up with its chain; a wait of 0
  // shows nothing.
  if (ms > 0) present();
  // A wait of 0 returns at once: it only marks where the chain stands. One that catches up with its chain still
  // takes one look.
  if (ms > 0 || deadline > now) {
    bool all = false;
    do {
      all = take(deadline);
    } while (backend_.nowUs() < deadline);
    inputTakenAtUs_ = all ? std::optional(backend_.nowUs()) : std::nullopt;
  }
  lastDeadlineUs_ = deadline;
}

bool MachineCore::chained(std::uint64_t nowUs) const {
  return lastDeadlineUs_ && nowUs >= *lastDeadlineUs_ && nowUs - *lastDeadlineUs_ <= kChainUs;
}

std::uint64_t MachineCore::monotonicMs() { return (backend_.nowUs() - originUs_) / kUsPerMs; }

// ---- input

bool MachineCore::take(std::optional<std::uint64_t> untilUs) {
  const std::size_t room = keys_.room();
  const Arrived arrived = backend_.wait(untilUs, room);
  keys_.setScreenHidden(!arrived.screenVisible);
  for (const InputEvent& event : arrived.events) keys_.arrive(event);
  // With room to spare the backend handed over all it had.
  return arrived.events.size() < room;
}

bool MachineCore::inputCurrent() {
  const bool current = inputTakenAtUs_ && backend_.nowUs() - *inputTakenAtUs_ < kFreshUs;
  inputTakenAtUs_.reset();
  return current;
}

bool MachineCore::keyWaiting() {
  // A key already waiting needs no look at the backend: a burst of keys is read without a system call per key.
  // Only the first check after a wait can be spared its look.
  if (!inputCurrent() && !keys_.keyWaiting()) look();
  return keys_.keyWaiting();
}

std::uint8_t MachineCore::readChar() {
  waitForKey();
  return keys_.readChar();
}

void MachineCore::waitForKey() {
  if (keyWaiting()) return;
  present();
  while (!keys_.keyWaiting()) take(std::nullopt);
}

InputEvent MachineCore::readEvent() {
  inputTakenAtUs_.reset();
  // The look gathers what came while the last event was dealt with, so that a burst is drawn once. Right after a
  // wait that took in everything there is nothing to gather: a key typed alone costs one system call to wait for it,
  // not a second to look.
  const bool fresh = eventTakenAtUs_ && backend_.nowUs() - *eventTakenAtUs_ < kFreshUs;
  eventTakenAtUs_.reset();
  if (!keys_.anyWaiting() && !fresh) look();
  if (!keys_.anyWaiting()) {
    present();
    bool all = false;
    while (!keys_.anyWaiting()) all = take(std::nullopt);
    if (all) eventTakenAtUs_ = backend_.nowUs();
  }
  return keys_.readEvent();
}

// ---- display

void MachineCore::present() {
  if (!catchUpShown()) return;
  // The backend is shown the core's own copy, which stays as it is until the next show: it needs none of its own.
  backend_.show(shownFrame_, shownDac_);
}

bool MachineCore::catchUpShown() {
  // Compared and copied row by row: a key changes a few rows, and only those are written (the rest is only read).
  static_assert(std::has_unique_object_representations_v<Cell>, "cells compare as bytes");
  constexpr std::size_t kRowBytes = sizeof(Cell) * kScreenColumns;
  bool changed = false;
  for (std::size_t offset = 0; offset < frame_.cells.size(); offset += kScreenColumns) {
    const Cell* now = &frame_.cells[offset];
    Cell* shown = &shownFrame_.cells[offset];
    if (std::memcmp(now, shown, kRowBytes) == 0) continue;
    std::memcpy(shown, now, kRowBytes);
    changed = true;
  }
  if (frame_.cursor != shownFrame_.cursor) {
    shownFrame_.cursor = frame_.cursor;
    changed = true;
  }
  if (dac_ != shownDac_) {
    shownDac_ = dac_;
    changed = true;
  }
  return changed;
}

// ---- speaker

std::uint64_t MachineCore::stamp() {
  const std::uint64_t now = backend_.nowUs();
  // Right after a chained wait, the change belongs to its deadline, not to the late wake-up: notes keep their length.
  lastStampUs_ = std::max(lastStampUs_, chained(now) ? *lastDeadlineUs_ : now);
  return lastStampUs_;
}

void MachineCore::tone(std::uint16_t hertz) { backend_.speaker().change(hertz, stamp()); }

void MachineCore::off() { backend_.speaker().change(0, stamp()); }

// ---- BIOS data

std::uint32_t MachineCore::tickCount() {
  const TickOrigin origin = backend_.tickOrigin();
  const std::uint64_t now = backend_.nowUs();
  const std::uint64_t elapsedMs = now > origin.atUs ? (now - origin.atUs) / kUsPerMs : 0;
  return static_cast<std::uint32_t>((origin.ticks + ticksIn(elapsedMs)) % kTicksPerDay);
}

// ---- console

void MachineCore::usedConsole() {
  inputTakenAtUs_.reset();
  shownFrame_ = frame_;
  shownDac_ = dac_;
}

void MachineCore::clear(std::uint8_t attribute) {
  backend_.clearConsole(attribute, dac_);
  usedConsole();
}

void MachineCore::writeLine(std::string_view text, std::uint8_t attribute) {
  backend_.writeConsoleLine(text, attribute, dac_);
  usedConsole();
}

void MachineCore::showCursor() {
  backend_.showConsoleCursor();
  usedConsole();
}

}  // namespace quindle::platform
