// The input decoder: terminal bytes (and elapsed time, for the Esc key) to PC key events and mouse events, with the
// terminal's replies to our questions taken out of the stream. Pure: no I/O inside. The terminal input loop feeds
// it; the fuzz target and the tests do the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices.h"

namespace quindle::platform::terminal {

// A reply the terminal sent to a question (a cursor report, the device attributes, a string such as a palette
// colour): never a key.
struct TerminalReply {
  enum class Kind : std::uint8_t { cursorPosition, deviceAttributes, string };
  Kind kind = Kind::string;
  int row = 0;  // a cursor position
  int column = 0;
  char introducer = 0;  // a string's: ']' OSC, 'P' DCS, '_' APC, '^' PM, 'X' SOS (as in the 7-bit form)
  std::string text;     // a string's body; empty when it was too long to be an answer of ours
};

// The keys a terminal's own description may name, each with the PC key it is (no modifiers).
// clang-format off
enum class NamedKey : std::uint8_t {
  up, down, left, right, home, end, pageUp, pageDown, insert, del, backTab, enter,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
};
// clang-format on
struct LearnedKey {
  std::string sequence;  // ESC [ ... or ESC O ... as the terminal sends it
  NamedKey key;
};

class InputDecoder {
 public:
  struct Options {
    int escapeTimeoutMs = 35;  // a lone Esc is delivered this long after it arrived
    int doubleClickMs = 400;   // a second left press on the same cell within this is a double click
    // A bracketed paste whose end never comes (a terminal fault, a cut stream) ends after this long without a byte.
    int pasteIdleMs = 1000;
    // Keys one paste may give; the rest of its text is dropped. Every field of the program is far shorter.
    int maxPastedKeys = 4096;
    // A sequence that cannot be Alt and a key typed after it (a CSI, an OSC, a DCS with a byte in it) is a
    // terminal's reply or a key cut by a pause: it waits this long after its last byte for its end, so that its
    // tail is never typed.
    int sequenceIdleMs = 1000;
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
  // Inside a bracketed paste that has not ended yet.
  bool inPaste() const { return pasting_; }
  // Whatever is still unfinished (a lone Esc waiting for its timeout, a sequence cut short) gives no key; a
  // reply in progress is still read to its end.
  void discardPending();

  // Where the 80x25 screen stands in the terminal (1-based terminal cell of screen cell 1,1), so that mouse
  // positions come out in screen cells. Mouse events outside the screen are dropped.
  void setOrigin(int column, int row);
  // The program asked for this many cursor position reports. Until they have come (or the device attributes,
  // which a terminal answers after them), CSI 1;m R is a report on row 1, not Shift/Ctrl/Alt-F3.
  void expectCursorReports(int count);
  // The terminal's own key sequences (from its description); where one is also read another way here, it wins.
  void learnKeys(std::vector<LearnedKey> keys);

  // The events decoded so far, oldest first; the list is emptied.
  std::vector<InputEvent> take();
  // The same, appended to out. The lists' room is kept (an empty out trades places with the decoder's list), so
  // that a key costs no allocation.
  void takeInto(std::vector<InputEvent>& out);
  // The replies read so far, oldest first; the list is emptied.
  std::vector<TerminalReply> takeReplies();

 private:
  // Where the byte stream stands: in text, or inside a sequence that waits for more bytes.
  enum class State : std::uint8_t {
    ground,
    utf8,         // inside a multi-byte character
    escape,       // after ESC
    csi,          // after ESC [ or CSI
    ss3,          // after ESC O
    consoleKey,   // after ESC [ [ (the Linux console's F1-F5)
    x10Mouse,     // after ESC [ M: three raw bytes follow
    string,       // OSC, DCS, APC, PM or SOS, up to ST, BEL or an ESC
    stringEscape  // ESC inside a string: it ends the string, and with a backslash it is ST
  };
  // One UTF-8 character being read, in text and in a paste alike.
  struct Utf8Reader {
    enum class Result : std::uint8_t { more, done, broken };
    bool start(unsigned char lead);  // false when the byte cannot begin a character
    Result next(unsigned char byte);
    bool active() const { return remaining > 0; }
    char32_t codePoint = 0;
    int remaining = 0;
    unsigned char lead = 0;
    bool second = false;  // the next byte is the lead's first continuation (range checks)
  };
  static constexpr int kMaxParameters = 4;
  static constexpr int kMaxParameterValue = 9999;
  static constexpr int kMaxSs3Parameters = 8;
  static constexpr std::size_t kMaxSequenceBytes = 16;
  static constexpr std::size_t kMaxReplyBytes = 256;

  void step(unsigned char byte);
  void stepGround(unsigned char byte);
  void stepUtf8(unsigned char byte);
  void stepEscape(unsigned char byte);
  void stepCsi(unsigned char byte);
  void stepSs3(unsigned char byte);
  void stepConsoleKey(unsigned char byte);
  void stepX10Mouse(unsigned char byte);
  void stepString(unsigned char byte);
  void stepStringEscape(unsigned char byte);
  void stepC1(unsigned char byte);

  void startSequence(State state);
  void startCsi();
  void startString(char introducer, bool eightBit);
  void endString();
  void resolvePending();
  bool waitsLong() const;
  void finishCsi(unsigned char final);
  void finishCsiKey(unsigned char final);
  void finishSs3(unsigned char final);
  bool pushLearned();
  void typeAfterAltO();
  void finishUtf8(char32_t codePoint);
  void startPaste();
  void stepPaste(unsigned char byte);
  std::size_t pasteRun(std::string_view bytes);
  void pasteText(unsigned char byte);
  void pushPasted(std::uint8_t character, std::uint8_t scanCode);
  void addParameterByte(unsigned char byte);
  int parameter(int index, int fallback) const;
  int modifiers() const;
  void pushKey(std::uint8_t character, std::uint8_t scanCode, bool pasted = false, std::uint8_t altScanCode = 0);
  void pushExtended(std::uint8_t scanCode) { pushKey(0, scanCode); }
  void pushNamedKey(NamedKey key);
  void pushFunctionKey(int number, int modifierBits);
  void pushEditingKey(int which, int modifierBits);
  void mouseReport(int code, int x, int y, bool released);

  Options options_;
  State state_ = State::ground;
  std::uint64_t nowMs_ = 0;  // arrival time of the bytes being decoded
  std::uint64_t pendingSince_ = 0;
  std::uint64_t lastByteMs_ = 0;
  int originColumn_ = 1;
  int originRow_ = 1;
  std::vector<InputEvent> events_;
  std::vector<TerminalReply> replies_;
  std::vector<LearnedKey> learned_;
  int cursorReportsExpected_ = 0;
  bool discarding_ = false;
  bool strayHigh_ = false;  // the last byte was a high byte of no character: a continuation now is no C1 control  //
                            // the sequence in progress gives no key (the keyboard was flushed meanwhile)
  // The sequence being read.
  std::string sequence_;    // its bytes from ESC, for the learned keys; cleared when longer than any
  char privateMarker_ = 0;  // '<', '=', '>' or '?' right after CSI
  bool malformed_ = false;  // intermediates, a marker out of place
  bool tooManyParameters_ = false;
  int parameterCount_ = 0;  // fields seen so far (a field starts at the first byte or after ';')
  int parameters_[kMaxParameters] = {};
  bool inSubParameter_ = false;  // after ':' the field's value is complete
  TerminalReply string_;         // the string being read
  bool stringEightBit_ = false;  // begun by a C1 byte: ST may come as 0x9C
  bool stringTooLong_ = false;
  bool stringEmpty_ = true;
  Utf8Reader utf8_;
  bool altUtf8_ = false;  // Alt + a non-ASCII character: nothing to type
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
