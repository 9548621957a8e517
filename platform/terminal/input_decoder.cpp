#include "platform/terminal/input_decoder.h"

#include <algorithm>
#include <limits>

#include "platform/cp437.h"
#include "platform/pc_keys.h"

namespace quindle::platform::terminal {

namespace {

constexpr unsigned char kEscByte = 0x1B;
constexpr std::string_view kPasteEnd = "\x1b[201~";
constexpr int kPasteStartParameter = 200;
constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

// Modifier bits of the xterm parameter m = 1 + bits.
constexpr int kShiftBit = 1;
constexpr int kAltBit = 2;
constexpr int kCtrlBit = 4;

// SGR / X10 mouse button code bits.
constexpr int kMouseButtonMask = 3;
constexpr int kMouseNoButton = 3;
constexpr int kMouseMotion = 32;
constexpr int kMouseWheel = 64;
constexpr int kMouseExtraButtons = 128;
constexpr int kX10Offset = 32;

// The editing and cursor keys with their plain, Ctrl and Alt scan codes (enhanced keyboard BIOS); Shift gives
// the plain key, as it does on a PC.
enum EditingKey { kHomeKey, kUpKey, kPgUpKey, kLeftKey, kRightKey, kEndKey, kDownKey, kPgDnKey, kInsKey, kDelKey };

struct EditingScans {
  std::uint8_t plain;
  std::uint8_t ctrl;
  std::uint8_t alt;
};

constexpr EditingScans kEditingScans[] = {
    {scan::kHome, 0x77, 0x97},  {scan::kUp, 0x8D, 0x98},  {scan::kPgUp, 0x84, 0x99}, {scan::kLeft, 0x73, 0x9B},
    {scan::kRight, 0x74, 0x9D}, {scan::kEnd, 0x75, 0x9F}, {scan::kDown, 0x91, 0xA0}, {scan::kPgDn, 0x76, 0xA1},
    {scan::kIns, 0x92, 0xA2},   {scan::kDel, 0x93, 0xA3},
};

// The cursor-key finals shared by CSI and SS3.
int editingKeyOfFinal(unsigned char final) {
  switch (final) {
    case 'A': return kUpKey;
    case 'B': return kDownKey;
    case 'C': return kRightKey;
    case 'D': return kLeftKey;
    case 'H': return kHomeKey;
    case 'F': return kEndKey;
    default: return -1;
  }
}

// CSI n ~: the VT220 editing keys (1/4 from tmux and the console, 7/8 from rxvt) and the function keys.
int editingKeyOfTilde(int n) {
  switch (n) {
    case 1:
    case 7: return kHomeKey;
    case 2: return kInsKey;
    case 3: return kDelKey;
    case 4:
    case 8: return kEndKey;
    case 5: return kPgUpKey;
    case 6: return kPgDnKey;
    default: return -1;
  }
}

// F1-F12 as CSI n ~ (11-14 from rxvt and old xterm; 16 and 22 are gaps in the VT220 numbering).
int functionKeyOfTilde(int n) {
  if (n >= 11 && n <= 15) return n - 10;
  if (n >= 17 && n <= 21) return n - 11;
  if (n == 23 || n == 24) return n - 12;
  return 0;
}

bool isFinalByte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

// What terminals send as SS3 outside application keypad mode (the cursor keys, Home, End, keypad 5, F1-F4).
// The keypad's own SS3 finals (j-y, M, X) are left out: the program never asks for that mode, and ESC O b is
// Alt-O and b typed quickly far more often than a keypad left in that mode by a program before us.
bool isSs3KeyFinal(unsigned char byte) {
  return (byte >= 'A' && byte <= 'F') || byte == 'H' || (byte >= 'P' && byte <= 'S');
}
bool isParameterByte(unsigned char byte) { return byte >= 0x30 && byte <= 0x3F; }
bool isIntermediateByte(unsigned char byte) { return byte >= 0x20 && byte <= 0x2F; }
bool isAsciiAlnum(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

// UTF-8 lead bytes: how many continuation bytes follow; 0 for bytes that cannot start a character
// (continuations, the overlong 0xC0/0xC1, and leads beyond U+10FFFF).
int continuationsAfter(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return 0;
}

// The first continuation's range excludes overlong forms, UTF-16 surrogates and code points past U+10FFFF.
bool firstContinuationFits(unsigned char lead, unsigned char byte) {
  switch (lead) {
    case 0xE0: return byte >= 0xA0 && byte <= 0xBF;
    case 0xED: return byte >= 0x80 && byte <= 0x9F;
    case 0xF0: return byte >= 0x90 && byte <= 0xBF;
    case 0xF4: return byte >= 0x80 && byte <= 0x8F;
    default: return byte >= 0x80 && byte <= 0xBF;
  }
}

}  // namespace

InputDecoder::InputDecoder(Options options) : options_(options) {
  options_.escapeTimeoutMs = std::max(0, options_.escapeTimeoutMs);
  options_.doubleClickMs = std::max(0, options_.doubleClickMs);
  options_.pasteIdleMs = std::max(0, options_.pasteIdleMs);
  options_.maxPastedKeys = std::max(0, options_.maxPastedKeys);
}

void InputDecoder::feed(std::string_view bytes, std::uint64_t nowMs) {
  nowMs_ = nowMs;
  for (char c : bytes) step(static_cast<unsigned char>(c));
}

void InputDecoder::tick(std::uint64_t nowMs) {
  const std::optional<std::uint64_t> due = deadline();
  if (!due || nowMs < *due) return;
  nowMs_ = nowMs;
  if (pasting_) {
    // What was cut short (a character, the start of the end marker) is dropped with the paste.
    pasting_ = false;
    utf8Remaining_ = 0;
    return;
  }
  resolvePending();
}

std::optional<std::uint64_t> InputDecoder::deadline() const {
  if (!pasting_ && state_ == State::ground) return std::nullopt;
  const std::uint64_t since = pasting_ ? pasteLastByteMs_ : pendingSince_;
  const auto timeout = static_cast<std::uint64_t>(pasting_ ? options_.pasteIdleMs : options_.escapeTimeoutMs);
  const std::uint64_t latest = std::numeric_limits<std::uint64_t>::max();
  return since > latest - timeout ? latest : since + timeout;
}

void InputDecoder::setOrigin(int column, int row) {
  originColumn_ = column;
  originRow_ = row;
}

std::vector<InputEvent> InputDecoder::take() {
  std::vector<InputEvent> taken;
  taken.swap(events_);
  return taken;
}

void InputDecoder::startSequence(State state) {
  state_ = state;
  pendingSince_ = nowMs_;
}

void InputDecoder::startCsi() {
  state_ = State::csi;
  privateMarker_ = 0;
  malformed_ = false;
  parameterCount_ = 0;
  std::fill(std::begin(parameters_), std::end(parameters_), 0);
  inSubParameter_ = false;
}

void InputDecoder::step(unsigned char byte) {
  if (pasting_) {
    stepPaste(byte);
    return;
  }
  switch (state_) {
    case State::ground:
      if (byte == kEscByte) {
        startSequence(State::escape);
      } else if (byte == '\r' || byte == '\n') {
        pushKey('\r', scan::kEnter);
      } else if (byte == '\t') {
        pushKey('\t', scan::kTab);
      } else if (byte == 0x08 || byte == 0x7F) {
        // xterm and VTE send DEL for Backspace, some configurations and the console's Ctrl-H send BS.
        pushKey(0x08, scan::kBackspace);
      } else if (byte == 0x00) {
        // Ctrl-Space / Ctrl-@: the PC has no such character key.
      } else if (byte < 0x20) {
        // Ctrl + a letter (or \ ] ^ _): the character byte with that key's scan code, as the BIOS gives it.
        pushKey(byte, scan::scanCodeOf(static_cast<char>(byte + 0x40)));
      } else if (byte < 0x80) {
        pushKey(byte, scan::scanCodeOf(static_cast<char>(byte)));
      } else if (continuationsAfter(byte) > 0) {
        startSequence(State::utf8);
        dropUtf8_ = false;
        utf8Lead_ = byte;
        utf8Remaining_ = continuationsAfter(byte);
        utf8Second_ = true;
        codePoint_ = byte & (0x3F >> utf8Remaining_);
      }
      // Any other high byte is a stray continuation or an 8-bit meta key: dropped.
      return;

    case State::utf8:
      if (utf8Second_ ? firstContinuationFits(utf8Lead_, byte) : (byte >= 0x80 && byte <= 0xBF)) {
        utf8Second_ = false;
        codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
        if (--utf8Remaining_ == 0) finishUtf8();
        return;
      }
      // A broken character is dropped; the byte that broke it starts afresh.
      state_ = State::ground;
      step(byte);
      return;

    case State::escape:
      if (byte == kEscByte) {
        // Esc pressed twice: the first is a key, the second waits for what follows it.
        pushKey(kEscByte, scan::kEsc);
        startSequence(State::escape);
      } else if (byte == '[') {
        startCsi();
      } else if (byte == 'O') {
        startCsi();
        state_ = State::ss3;
        ss3Count_ = 0;
      } else if (byte == ']' || byte == 'P' || byte == '_') {
        state_ = State::string;
        stringIsDcs_ = byte == 'P';
        stringEmpty_ = true;
      } else if (byte == '\t') {
        // The Linux console sends Shift-Tab as ESC TAB.
        pushExtended(scan::kTab);
        state_ = State::ground;
      } else if (isAsciiAlnum(byte)) {
        pushExtended(scan::altScanCodeOf(static_cast<char>(byte)));
        state_ = State::ground;
      } else if (continuationsAfter(byte) > 0) {
        // Alt + a non-ASCII character: read it whole so that none of it is typed.
        state_ = State::utf8;
        dropUtf8_ = true;
        utf8Lead_ = byte;
        utf8Remaining_ = continuationsAfter(byte);
        utf8Second_ = true;
        codePoint_ = 0;
      } else {
        // Alt + punctuation or a control key: nothing the PC would give a character for.
        state_ = State::ground;
      }
      return;

    case State::csi:
      if (isFinalByte(byte)) {
        state_ = State::ground;
        finishCsi(byte);
      } else if (isParameterByte(byte)) {
        addParameterByte(byte);
      } else if (isIntermediateByte(byte)) {
        malformed_ = true;
      } else {
        // ESC, a control or a high byte cuts the sequence short: it is dropped, the byte decoded anew.
        state_ = State::ground;
        step(byte);
      }
      return;

    case State::ss3:
      if (isSs3KeyFinal(byte)) {
        state_ = State::ground;
        finishSs3(byte);
      } else if (byte >= '0' && byte <= ';' && ss3Count_ < kMaxSs3Parameters) {
        // Old xterm and konsole put the modifier here: ESC O 2 P is Shift-F1.
        ss3Bytes_[ss3Count_++] = byte;
        addParameterByte(byte);
      } else {
        // No key is sent this way: Alt-O was typed, and what follows it was typed after it.
        state_ = State::ground;
        typeAfterAltO();
        step(byte);
      }
      return;

    case State::consoleKey:
      if (byte >= 'A' && byte <= 'E') {
        pushFunctionKey(byte - 'A' + 1, 0);
        state_ = State::ground;
      } else if (byte >= 0x20 && byte <= 0x7E) {
        state_ = State::ground;
      } else {
        state_ = State::ground;
        step(byte);
      }
      return;

    case State::x10Mouse:
      x10Bytes_[x10Count_++] = byte;
      if (x10Count_ == 3) {
        state_ = State::ground;
        const int code = x10Bytes_[0] - kX10Offset;
        if (code >= 0) {
          const bool released = (code & kMouseButtonMask) == kMouseNoButton && (code & kMouseMotion) == 0;
          mouseReport(code, x10Bytes_[1] - kX10Offset, x10Bytes_[2] - kX10Offset, released);
        }
      }
      return;

    case State::string:
      if (byte == 0x07) {
        state_ = State::ground;  // xterm ends OSC replies with BEL
      } else if (byte == kEscByte) {
        state_ = State::stringEscape;
      } else {
        stringEmpty_ = false;
      }
      return;

    case State::stringEscape:
      if (byte == '\\') {
        state_ = State::ground;
        return;
      }
      // ESC that is not ST cancels the string and begins a sequence of its own.
      startSequence(State::escape);
      step(byte);
      return;
  }
}

void InputDecoder::resolvePending() {
  const State state = state_;
  state_ = State::ground;
  switch (state) {
    case State::escape: pushKey(kEscByte, scan::kEsc); break;
    // ESC O and ESC P are also the introducers of SS3 and DCS: alone, they are Alt + that letter.
    case State::ss3: typeAfterAltO(); break;
    case State::string:
      if (stringIsDcs_ && stringEmpty_) pushExtended(scan::altScanCodeOf('P'));
      break;
    default: break;  // a truncated sequence or character is dropped whole
  }
}

void InputDecoder::addParameterByte(unsigned char byte) {
  if (byte >= '<' && byte <= '?') {
    if (parameterCount_ == 0 && privateMarker_ == 0) {
      privateMarker_ = static_cast<char>(byte);
    } else {
      malformed_ = true;
    }
    return;
  }
  if (parameterCount_ == 0) parameterCount_ = 1;
  if (byte == ';') {
    if (++parameterCount_ > kMaxParameters) malformed_ = true;
    inSubParameter_ = false;
  } else if (byte == ':') {
    inSubParameter_ = true;  // kitty and xterm sub-parameters: the field's main value is what counts
  } else if (!inSubParameter_ && parameterCount_ <= kMaxParameters) {
    int& value = parameters_[parameterCount_ - 1];
    value = std::min(kMaxParameterValue, value * 10 + (byte - '0'));
  }
}

int InputDecoder::parameter(int index, int fallback) const {
  if (index >= parameterCount_ || index >= kMaxParameters || parameters_[index] == 0) return fallback;
  return parameters_[index];
}

int InputDecoder::modifiers() const { return parameter(1, 1) - 1; }

void InputDecoder::finishCsi(unsigned char final) {
  if (malformed_) return;
  if (privateMarker_ == '<') {
    if ((final == 'M' || final == 'm') && parameterCount_ == 3) {
      mouseReport(parameters_[0], parameters_[1], parameters_[2], final == 'm');
    }
    return;
  }
  if (privateMarker_ != 0) return;  // replies to queries (device attributes, modes): nothing typed

  if (const int key = editingKeyOfFinal(final); key >= 0) {
    pushEditingKey(key, modifiers());
    return;
  }
  switch (final) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      // CSI row;column R is a cursor position report (the start-up probe's, arriving late); keys start with 1.
      if (parameter(0, 1) != 1) return;
      pushFunctionKey(final - 'P' + 1, modifiers());
      return;
    case 'Z': pushExtended(scan::kTab); return;
    case '~': {
      const int n = parameter(0, 0);
      if (const int key = editingKeyOfTilde(n); key >= 0) {
        pushEditingKey(key, modifiers());
      } else if (const int f = functionKeyOfTilde(n); f > 0) {
        pushFunctionKey(f, modifiers());
      }
      // 201~ alone ends a paste that began before us, or one that ended by its pause.
      if (n == kPasteStartParameter && parameterCount_ == 1) startPaste();
      return;
    }
    case '[':
      if (parameterCount_ == 0) state_ = State::consoleKey;
      return;
    case 'M':
      if (parameterCount_ == 0) {
        state_ = State::x10Mouse;
        x10Count_ = 0;
      }
      return;
    default: return;  // focus reports, cursor reports and keys we do not know: swallowed
  }
}

void InputDecoder::finishSs3(unsigned char final) {
  if (malformed_) return;
  const int m = parameterCount_ > 0 ? parameter(std::min(parameterCount_, kMaxParameters) - 1, 1) : 1;
  const int modifierBits = m - 1;
  if (const int key = editingKeyOfFinal(final); key >= 0) {
    pushEditingKey(key, modifierBits);
  } else if (final >= 'P' && final <= 'S') {
    pushFunctionKey(final - 'P' + 1, modifierBits);
  }
  // SS3 E, keypad 5 with Num Lock off: the PC gives nothing for it.
}

void InputDecoder::typeAfterAltO() {
  pushExtended(scan::altScanCodeOf('O'));
  const int count = ss3Count_;
  ss3Count_ = 0;
  for (int i = 0; i < count; ++i) step(ss3Bytes_[i]);
}

void InputDecoder::finishUtf8() {
  state_ = State::ground;
  if (dropUtf8_) return;
  if (const std::optional<std::uint8_t> byte = unicodeToCp437(codePoint_)) {
    pushKey(*byte, *byte < 0x80 ? scan::scanCodeOf(static_cast<char>(*byte)) : 0);
  }
}

void InputDecoder::startPaste() {
  pasting_ = true;
  pasteEndMatched_ = 0;
  pasteAfterCr_ = false;
  pastedKeys_ = 0;
  utf8Remaining_ = 0;
  pasteLastByteMs_ = nowMs_;
}

// Inside a paste only its end marker is a sequence; an ESC that does not begin it is dropped as a control byte.
void InputDecoder::stepPaste(unsigned char byte) {
  pasteLastByteMs_ = nowMs_;
  if (pasteEndMatched_ > 0) {
    if (byte == static_cast<unsigned char>(kPasteEnd[pasteEndMatched_])) {
      if (++pasteEndMatched_ == kPasteEnd.size()) {
        pasting_ = false;
        utf8Remaining_ = 0;
      }
      return;
    }
    // Not the end after all: the bytes after its ESC are text, and this byte is looked at afresh.
    const std::size_t matched = pasteEndMatched_;
    pasteEndMatched_ = 0;
    for (std::size_t i = 1; i < matched; ++i) pasteText(static_cast<unsigned char>(kPasteEnd[i]));
    stepPaste(byte);
    return;
  }
  if (byte == kEscByte) {
    utf8Remaining_ = 0;  // a character cut by it is dropped
    pasteEndMatched_ = 1;
    return;
  }
  pasteText(byte);
}

void InputDecoder::pasteText(unsigned char byte) {
  if (utf8Remaining_ > 0) {
    if (utf8Second_ ? firstContinuationFits(utf8Lead_, byte) : (byte >= 0x80 && byte <= 0xBF)) {
      utf8Second_ = false;
      codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
      if (--utf8Remaining_ == 0) {
        if (const std::optional<std::uint8_t> cp437 = unicodeToCp437(codePoint_)) {
          pushPasted(*cp437, *cp437 < 0x80 ? scan::scanCodeOf(static_cast<char>(*cp437)) : 0);
        }
      }
      return;
    }
    utf8Remaining_ = 0;  // a broken character is dropped; the byte that broke it starts afresh
  }
  const bool afterCr = pasteAfterCr_;
  pasteAfterCr_ = false;
  if (byte == '\r') {
    pushPasted('\r', scan::kEnter);
    pasteAfterCr_ = true;
  } else if (byte == '\n') {
    if (!afterCr) pushPasted('\r', scan::kEnter);
  } else if (byte < 0x20 || byte == 0x7F) {
    // Tab, Backspace, Ctrl keys: in a paste they would act on the form, not be text.
  } else if (byte < 0x80) {
    pushPasted(byte, scan::scanCodeOf(static_cast<char>(byte)));
  } else if (continuationsAfter(byte) > 0) {
    utf8Lead_ = byte;
    utf8Remaining_ = continuationsAfter(byte);
    utf8Second_ = true;
    codePoint_ = byte & (0x3F >> utf8Remaining_);
  }
}

void InputDecoder::pushPasted(std::uint8_t character, std::uint8_t scanCode) {
  if (pastedKeys_ >= options_.maxPastedKeys) return;
  ++pastedKeys_;
  pushKey(character, scanCode, true);
}

void InputDecoder::pushKey(std::uint8_t character, std::uint8_t scanCode, bool pasted) {
  InputEvent event;
  event.kind = InputEvent::Kind::key;
  event.key = KeyEvent{character, scanCode, pasted};
  events_.push_back(event);
}

void InputDecoder::pushFunctionKey(int number, int modifierBits) {
  const int index = number - 1;
  const bool high = index >= 10;  // F11 and F12 came later and sit elsewhere in the scan code table
  std::uint8_t first = high ? scan::kF11 : scan::kF1;
  // The BIOS looks at Alt first, then Ctrl, then Shift.
  if (modifierBits & kAltBit) {
    first = high ? 0x8B : scan::kAltF1;
  } else if (modifierBits & kCtrlBit) {
    first = high ? 0x89 : scan::kCtrlF1;
  } else if (modifierBits & kShiftBit) {
    first = high ? 0x87 : scan::kShiftF1;
  }
  pushExtended(static_cast<std::uint8_t>(first + (high ? index - 10 : index)));
}

void InputDecoder::pushEditingKey(int which, int modifierBits) {
  const EditingScans& scans = kEditingScans[which];
  if (modifierBits & kAltBit) {
    pushExtended(scans.alt);
  } else if (modifierBits & kCtrlBit) {
    pushExtended(scans.ctrl);
  } else {
    pushExtended(scans.plain);
  }
}

void InputDecoder::mouseReport(int code, int x, int y, bool released) {
  if (code & (kMouseWheel | kMouseExtraButtons)) return;
  const int bits = code & kMouseButtonMask;
  MouseButton button = MouseButton::left;
  if (bits == 1) button = MouseButton::middle;
  if (bits == 2) button = MouseButton::right;
  if (released && bits == kMouseNoButton) {
    // X10 releases do not say which button went up: take the one held.
    if (!(buttonsHeld_ & (1 << static_cast<int>(MouseButton::left)))) {
      if (buttonsHeld_ & (1 << static_cast<int>(MouseButton::right))) button = MouseButton::right;
      if (buttonsHeld_ & (1 << static_cast<int>(MouseButton::middle))) button = MouseButton::middle;
    }
  }
  const int buttonBit = 1 << static_cast<int>(button);

  const long long columnFromOrigin = static_cast<long long>(x) - originColumn_ + 1;
  const long long rowFromOrigin = static_cast<long long>(y) - originRow_ + 1;
  const bool onScreen =
      columnFromOrigin >= 1 && columnFromOrigin <= kScreenColumns && rowFromOrigin >= 1 && rowFromOrigin <= kScreenRows;
  const int column = onScreen ? static_cast<int>(columnFromOrigin) : -1;
  const int row = onScreen ? static_cast<int>(rowFromOrigin) : -1;

  MouseAction action = MouseAction::press;
  if (released) {
    buttonsHeld_ &= ~buttonBit;
    action = MouseAction::release;
  } else if (code & kMouseMotion) {
    if (bits == kMouseNoButton) return;  // a move with no button held (any-event tracking)
    action = MouseAction::drag;
  } else {
    buttonsHeld_ |= buttonBit;
    const bool sameCell = haveLastPress_ && column == lastPressColumn_ && row == lastPressRow_;
    const bool soon =
        nowMs_ >= lastPressMs_ && nowMs_ - lastPressMs_ <= static_cast<std::uint64_t>(options_.doubleClickMs);
    const bool isDouble = onScreen && button == MouseButton::left && sameCell && soon && !lastPressWasDouble_;
    // Only left presses on the screen can begin a double click; any other press ends the chance of one.
    haveLastPress_ = onScreen && button == MouseButton::left;
    lastPressWasDouble_ = isDouble;
    lastPressMs_ = nowMs_;
    lastPressColumn_ = column;
    lastPressRow_ = row;
    if (isDouble) action = MouseAction::doubleClick;
  }
  // A press off the screen means nothing; a drag or release there is pinned to the edge, as a DOS mouse cannot
  // leave the screen, so that a window being dragged still sees the button go up.
  if (!onScreen && (action == MouseAction::press || action == MouseAction::doubleClick)) return;
  auto pin = [](long long v, int last) { return static_cast<int>(std::clamp<long long>(v, 1, last)); };

  InputEvent event;
  event.kind = InputEvent::Kind::mouse;
  event.mouse = MouseEvent{action, button, onScreen ? column : pin(columnFromOrigin, kScreenColumns),
                           onScreen ? row : pin(rowFromOrigin, kScreenRows)};
  events_.push_back(event);
}

}  // namespace quindle::platform::terminal
