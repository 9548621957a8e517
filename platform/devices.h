// The machine services the kit and the program stand on: one small interface per PC device.
// Nothing above the platform touches the terminal, the sound card, signals or the system clocks directly.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/cell.h"
#include "platform/palette.h"

namespace quindle::platform {

struct TimeOfDay {
  int hours = 0;  // 0..23
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};

struct Date {
  int year = 1980;
  int month = 1;  // 1..12
  int day = 1;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Blocks for ms milliseconds (0 returns at once). A wait that lets time pass shows the current screen first.
  virtual void waitMs(std::uint16_t ms) = 0;
  // Milliseconds on a clock that never goes back.
  virtual std::uint64_t monotonicMs() = 0;
  virtual TimeOfDay timeOfDay() = 0;
  virtual Date today() = 0;
};

// A key as the PC BIOS buffers it: the character byte (0 for an extended key) and the scan code.
struct KeyEvent {
  std::uint8_t character = 0;
  std::uint8_t scanCode = 0;
  bool pasted = false;  // arrived inside a bracketed paste: text for a field, never a command
  // The same key read as Alt + a letter or digit, that key's scan code (0: none). Where Alt cannot be sent as Esc
  // (xterm's default under tmux or GNU screen), xterm sets the letter's eighth bit: Alt-Q comes as U+00F1. A text
  // field takes the character; everything else takes the Alt key.
  std::uint8_t altScanCode = 0;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

enum class MouseButton : std::uint8_t { left, right, middle };
enum class MouseAction : std::uint8_t { press, release, drag, doubleClick };

// A mouse event at a cell of the 80x25 screen (1-based).
struct MouseEvent {
  MouseAction action = MouseAction::press;
  MouseButton button = MouseButton::left;
  int column = 1;
  int row = 1;
  friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

struct InputEvent {
  enum class Kind : std::uint8_t { key, mouse };
  Kind kind = Kind::key;
  KeyEvent key;
  MouseEvent mouse;

  // An event is a key or a mouse event: either converts to one.
  InputEvent() = default;
  InputEvent(KeyEvent k) : kind(Kind::key), key(k) {}
  InputEvent(MouseEvent m) : kind(Kind::mouse), mouse(m) {}
};

// Keyboard and mouse: a bounded BIOS-style key buffer plus the mouse's events, in arrival order.
class Input {
 public:
  virtual ~Input() = default;
  // True while a key waits, also between the two reads of an extended key. Consumes nothing, never blocks.
  virtual bool keyWaiting() = 0;
  // DOS reading: an extended key reads as 0, then as its scan code. Blocks until a key waits.
  virtual std::uint8_t readChar() = 0;
  // Blocks until a key waits, without taking it.
  virtual void waitForKey() = 0;
  // Blocks for the next key (taken whole; the rest of a half-read extended key counts as a key with
  // character = its scan code) or mouse event. The current screen is shown first unless an event already waits.
  virtual InputEvent readEvent() = 0;
  // Drops what the platform still holds that is not a key yet (a lone Esc waiting to be told from the start of a
  // sequence, a sequence cut short), so that nothing typed before now comes out later. Never waits.
  virtual void discardUnfinished() = 0;
  virtual bool mousePresent() = 0;
};

// The visible screen and the VGA DAC colour registers it is seen through.
class Display {
 public:
  virtual ~Display() = default;
  // The cells the kit writes to. Changes are shown before the next wait; nobody calls a refresh.
  virtual Frame& frame() = 0;
  // Shows the frame if it changed since it was last shown. The machine does so before every wait that lets time
  // pass or blocks.
  virtual void present() = 0;
  virtual DacRegisters readDac() = 0;
  // Every cell is seen in its new colour from the next present on.
  virtual void writeDac(const DacRegisters& registers) = 0;
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void tone(std::uint16_t hertz) = 0;
  virtual void off() = 0;
};

// The two values the program reads from the BIOS data area.
class BiosData {
 public:
  virtual ~BiosData() = default;
  virtual std::uint8_t diskMotorStatus() = 0;  // 0040:003F
  virtual std::uint32_t tickCount() = 0;       // 0040:006C, 18.2 ticks a second since midnight
};

// The plain console the program writes to before and after its screens ("Loading...", farewell lines).
// Using it takes the display out of full-screen mode until the next frame is shown.
class Console {
 public:
  virtual ~Console() = default;
  // Clears the console in the attribute and puts its cursor at column 1, row 1.
  virtual void clear(std::uint8_t attribute) = 0;
  // Writes a code page 437 text in the attribute, followed by a line end.
  virtual void writeLine(std::string_view text, std::uint8_t attribute) = 0;
  virtual void showCursor() = 0;
};

// The whole machine, as the program is given it.
struct Machine {
  Clock& clock;
  Input& input;
  Display& display;
  Speaker& speaker;
  BiosData& bios;
  Console& console;
};

}  // namespace quindle::platform
