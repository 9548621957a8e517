// The input decoder: terminal bytes (and elapsed time, for the Esc key) to PC key events and mouse events.
// Pure: no I/O inside. The terminal input loop feeds it; the fuzz target and the tests do the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/devices.h"

namespace quindle::platform::terminal {

class InputDecoder {
 public:
  struct Options {
    int escapeTimeoutMs = 35;  // a lone Esc is delivered this long after it arrived
    int doubleClickMs = 400;   // a second left press on the same cell within this is a double click
    // A bracketed paste whose end never comes (a terminal fault, a cut stream) ends after this long without a byte.
    int pasteIdleMs = 1000;
    // Keys one paste may give; the rest of its text is dropped. Every field of the program is far shorter.
    int maxPastedKeys = 4096;
  };

  InputDecoder() : InputDecoder(Options{}) {}
  explicit InputDecoder(Options options);

  // Decodes bytes that arrived at nowMs (monotonic). Incomplete sequences wait for more bytes, however late
  // they come: only tick ends them, so bytes that waited in the terminal while nobody read stay together.
  // Text inside a bracketed paste (CSI 200~ ... CSI 201~) comes out as keys marked pasted: printable characters
  // (UTF-8 to code page 437) and Enter for its line ends; nothing in it is decoded as another key.
  void feed(std::string_view bytes, std::uint64_t nowMs);
  // Tells the decoder the time when no bytes arrived: a lone Esc (or another incomplete sequence) that has
  // waited for the timeout is resolved.
  void tick(std::uint64_t nowMs);
  // When tick must be called next, if something waits for the timeout.
  std::optional<std::uint64_t> deadline() const;

  // Where the 80x25 screen stands in the terminal (1-based terminal cell of screen cell 1,1), so that mouse
  // positions come out in screen cells. Mouse events outside the screen are dropped.
  void setOrigin(int column, int row);

  // The events decoded so far, oldest first; the list is emptied.
  std::vector<InputEvent> take();

 private:
  // Where the byte stream stands: in text, or inside a sequence that waits for more bytes.
  enum class State : std::uint8_t {
    ground,
    utf8,         // inside a multi-byte character
    escape,       // after ESC
    csi,          // after ESC [
    ss3,          // after ESC O
    consoleKey,   // after ESC [ [ (the Linux console's F1-F5)
    x10Mouse,     // after ESC [ M: three raw bytes follow
    string,       // OSC, DCS or APC, up to ST or BEL
    stringEscape  // ESC inside a string: ST if a backslash follows
  };
  static constexpr int kMaxParameters = 4;
  static constexpr int kMaxParameterValue = 9999;
  static constexpr int kMaxSs3Parameters = 8;

  void step(unsigned char byte);
  void startSequence(State state);
  void resolvePending();
  void startCsi();
  void finishCsi(unsigned char final);
  void finishSs3(unsigned char final);
  void typeAfterAltO();
  void finishUtf8();
  void startPaste();
  void stepPaste(unsigned char byte);
  void pasteText(unsigned char byte);
  void pushPasted(std::uint8_t character, std::uint8_t scanCode);
  void addParameterByte(unsigned char byte);
  int parameter(int index, int fallback) const;
  int modifiers() const;
  void pushKey(std::uint8_t character, std::uint8_t scanCode, bool pasted = false);
  void pushExtended(std::uint8_t scanCode) { pushKey(0, scanCode); }
  void pushFunctionKey(int number, int modifierBits);
  void pushEditingKey(int which, int modifierBits);
  void mouseReport(int code, int x, int y, bool released);

  Options options_;
  State state_ = State::ground;
  std::uint64_t nowMs_ = 0;  // arrival time of the bytes being decoded
  std::uint64_t pendingSince_ = 0;
  int originColumn_ = 1;
  int originRow_ = 1;
  std::vector<InputEvent> events_;
  // The sequence being read.
  char privateMarker_ = 0;    // '<', '=', '>' or '?' right after CSI
  bool malformed_ = false;    // intermediates, too many parameters, a marker out of place
  bool stringIsDcs_ = false;  // ESC P with nothing after it is Alt-P
  bool stringEmpty_ = true;
  int parameterCount_ = 0;  // fields seen so far (a field starts at the first byte or after ';')
  int parameters_[kMaxParameters] = {};
  bool inSubParameter_ = false;  // after ':' the field's value is complete
  char32_t codePoint_ = 0;
  int utf8Remaining_ = 0;
  unsigned char utf8Lead_ = 0;
  bool utf8Second_ = false;  // the next byte is the lead's first continuation (range checks)
  bool dropUtf8_ = false;    // Alt + a non-ASCII character: nothing to type
  unsigned char x10Bytes_[3] = {};
  unsigned char ss3Bytes_[kMaxSs3Parameters] = {};  // what came after ESC O, typed after Alt-O if no key follows
  int ss3Count_ = 0;
  int x10Count_ = 0;
  // Inside a bracketed paste.
  bool pasting_ = false;
  std::size_t pasteEndMatched_ = 0;  // bytes of CSI 201~ seen so far
  bool pasteAfterCr_ = false;        // an LF right after a CR ends the same line
  int pastedKeys_ = 0;
  std::uint64_t pasteLastByteMs_ = 0;
  // Double-click tracking.
  std::uint64_t lastPressMs_ = 0;
  int lastPressColumn_ = -1;
  int lastPressRow_ = -1;
  bool lastPressWasDouble_ = false;
  bool haveLastPress_ = false;
  // Mouse buttons held (bit per MouseButton), for X10 releases, which do not say which button went up.
  int buttonsHeld_ = 0;
};

}  // namespace quindle::platform::terminal
