#include "platform/terminal/input_decoder.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/cell.h"
#include "platform/cp437.h"
#include "platform/pc_keys.h"

namespace quindle::platform::terminal {

namespace {

constexpr unsigned char kEscByte = 0x1B;
constexpr unsigned char kBel = 0x07;
constexpr std::string_view kPasteEnd = "\x1b[201~";
constexpr int kPasteStartParameter = 200;

// C1 controls, as 8-bit bytes or as their UTF-8 code points.
constexpr char32_t kC1First = 0x80;
constexpr char32_t kC1Last = 0x9F;
constexpr unsigned char kC1Dcs = 0x90;
constexpr unsigned char kC1Sos = 0x98;
constexpr unsigned char kC1Csi = 0x9B;
constexpr unsigned char kC1St = 0x9C;
constexpr unsigned char kC1Osc = 0x9D;
constexpr unsigned char kC1Pm = 0x9E;
constexpr unsigned char kC1Apc = 0x9F;
// UTF-8's lead byte of U+0080..U+00BF: before a 0x9C ending a C1 string, it belongs to that ST.
constexpr char kUtf8C1Lead = '\xC2';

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

// The editing and cursor keys (NamedKey up..del, in that order) with their plain, Ctrl and Alt scan codes
// (enhanced keyboard BIOS); Shift gives the plain key, as it does on a PC.
struct EditingScans {
  std::uint8_t plain;
  std::uint8_t ctrl;
  std::uint8_t alt;
};

constexpr EditingScans kEditingScans[] = {
    {scan::kUp, 0x8D, 0x98},   {scan::kDown, 0x91, 0xA0}, {scan::kLeft, 0x73, 0x9B}, {scan::kRight, 0x74, 0x9D},
    {scan::kHome, 0x77, 0x97}, {scan::kEnd, 0x75, 0x9F},  {scan::kPgUp, 0x84, 0x99}, {scan::kPgDn, 0x76, 0xA1},
    {scan::kIns, 0x92, 0xA2},  {scan::kDel, 0x93, 0xA3},
};

// The fixed sequences terminals send for keys, besides those a terminal's description teaches.
// CSI or SS3 with these finals: the cursor keys, Home, End and F1-F4.
struct FinalKey {
  unsigned char final;
  NamedKey key;
};
constexpr FinalKey kFinalKeys[] = {
    {'A', NamedKey::up},  {'B', NamedKey::down}, {'C', NamedKey::right}, {'D', NamedKey::left}, {'H', NamedKey::home},
    {'F', NamedKey::end}, {'P', NamedKey::f1},   {'Q', NamedKey::f2},    {'R', NamedKey::f3},   {'S', NamedKey::f4},
};
// CSI n ~: the VT220 editing keys (1/4 from tmux and the console, 7/8 from rxvt) and the function keys (11-14 from
// rxvt and old xterm; 16 and 22 are gaps in the VT220 numbering).
struct TildeKey {
  int number;
  NamedKey key;
};
constexpr TildeKey kTildeKeys[] = {
    {1, NamedKey::home},     {2, NamedKey::insert}, {3, NamedKey::del},  {4, NamedKey::end},  {5, NamedKey::pageUp},
    {6, NamedKey::pageDown}, {7, NamedKey::home},   {8, NamedKey::end},  {11, NamedKey::f1},  {12, NamedKey::f2},
    {13, NamedKey::f3},      {14, NamedKey::f4},    {15, NamedKey::f5},  {17, NamedKey::f6},  {18, NamedKey::f7},
    {19, NamedKey::f8},      {20, NamedKey::f9},    {21, NamedKey::f10}, {23, NamedKey::f11}, {24, NamedKey::f12},
};

std::optional<NamedKey> keyOfFinal(unsigned char final) {
  for (const FinalKey& k : kFinalKeys) {
    if (k.final == final) return k.key;
  }
  return std::nullopt;
}

std::optional<NamedKey> keyOfTilde(int number) {
  for (const TildeKey& k : kTildeKeys) {
    if (k.number == number) return k.key;
  }
  return std::nullopt;
}

bool isFunctionKey(NamedKey key) { return key >= NamedKey::f1; }
int functionNumber(NamedKey key) { return static_cast<int>(key) - static_cast<int>(NamedKey::f1) + 1; }

bool isFinalByte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

// What terminals send as SS3 outside application keypad mode (the cursor keys, Home, End, keypad 5, F1-F4).
bool isSs3KeyFinal(unsigned char byte) {
  return (byte >= 'A' && byte <= 'F') || byte == 'H' || (byte >= 'P' && byte <= 'S');
}

// The keypad in application mode, which the terminal's own keypad-on string (smkx) switches on with the full
// screen: SS3 and a final for each key, as on the VT100. Each types what is printed on it, with the PC keypad's
// scan code, as the PC's keypad does with Num Lock on. (An Alt-O and a letter typed within the Esc wait would read
// as one of these; a keypad key is far the likelier.)
struct KeypadKey {
  unsigned char final;
  std::uint8_t character;
  std::uint8_t scanCode;
};
constexpr std::array<KeypadKey, 18> kKeypadKeys{{
    {'j', '*', 0x37},
    {'k', '+', 0x4E},
    {'l', ',', 0x33},
    {'m', '-', 0x4A},
    {'n', '.', 0x53},
    {'o', '/', 0x35},
    {'p', '0', 0x52},
    {'q', '1', 0x4F},
    {'r', '2', 0x50},
    {'s', '3', 0x51},
    {'t', '4', 0x4B},
    {'u', '5', 0x4C},
    {'v', '6', 0x4D},
    {'w', '7', 0x47},
    {'x', '8', 0x48},
    {'y', '9', 0x49},
    {'M', '\r', scan::kEnter},
    {'X', '=', 0x0D},
}};

const KeypadKey* keypadKeyOf(unsigned char final) {
  for (const KeypadKey& k : kKeypadKeys) {
    if (k.final == final) return &k;
  }
  return nullptr;
}
bool isParameterByte(unsigned char byte) { return byte >= 0x30 && byte <= 0x3F; }
bool isIntermediateByte(unsigned char byte) { return byte >= 0x20 && byte <= 0x2F; }
bool isAsciiAlnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A Latin-1 character that is an ASCII letter or digit with the eighth bit set (xterm's Meta without Esc): the
// scan code of Alt + that key, else 0.
std::uint8_t metaAltScanCode(char32_t codePoint) {
  if (codePoint < 0xA0 || codePoint > 0xFF || !isAsciiAlnum(codePoint & 0x7F)) return 0;
  return scan::altScanCodeOf(static_cast<char>(codePoint & 0x7F));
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

std::uint8_t scanCodeOfCp437(std::uint8_t character) {
  return character < 0x80 ? scan::scanCodeOf(static_cast<char>(character)) : 0;
}

}  // namespace

// ---- one UTF-8 character

bool InputDecoder::Utf8Reader::start(unsigned char leadByte) {
  remaining = continuationsAfter(leadByte);
  if (remaining == 0) return false;
  lead = leadByte;
  second = true;
  codePoint = leadByte & (0x3F >> remaining);
  return true;
}

InputDecoder::Utf8Reader::Result InputDecoder::Utf8Reader::next(unsigned char byte) {
  if (!(second ? firstContinuationFits(lead, byte) : (byte >= 0x80 && byte <= 0xBF))) {
    remaining = 0;
    return Result::broken;
  }
  second = false;
  codePoint = (codePoint << 6) | (byte & 0x3F);
  return --remaining == 0 ? Result::done : Result::more;
}

// ---- feeding and time

InputDecoder::InputDecoder(Options options) : options_(options) {
  options_.escapeTimeoutMs = std::max(0, options_.escapeTimeoutMs);
  options_.doubleClickMs = std::max(0, options_.doubleClickMs);
  options_.pasteIdleMs = std::max(0, options_.pasteIdleMs);
  options_.maxPastedKeys = std::max(0, options_.maxPastedKeys);
  options_.sequenceIdleMs = std::max(options_.escapeTimeoutMs, options_.sequenceIdleMs);
}

void InputDecoder::feed(std::string_view bytes, std::uint64_t nowMs) {
  nowMs_ = nowMs;
  if (!bytes.empty()) lastByteMs_ = nowMs;
  while (!bytes.empty()) {
    if (pasting_ && pasteEndMatched_ == 0 && !utf8_.active()) {
      const std::size_t taken = pasteRun(bytes);
      bytes.remove_prefix(taken);
      if (taken > 0) continue;
    }
    step(static_cast<unsigned char>(bytes.front()));
    bytes.remove_prefix(1);
  }
}

void InputDecoder::tick(std::uint64_t nowMs) {
  const std::optional<std::uint64_t> due = deadline();
  if (!due || nowMs < *due) return;
  nowMs_ = nowMs;
  if (pasting_) {
    // What was cut short (a character, the start of the end marker) is dropped with the paste.
    pasting_ = false;
    utf8_.remaining = 0;
    return;
  }
  resolvePending();
  discarding_ = false;
}

// Only ESC alone (the Esc key), ESC O (Alt-O) and an empty ESC P (Alt-P) wait for the Esc timeout: everything else
// begun is a key that gives no Alt (ESC [ is Alt-[, which the PC does not have) or a reply.
bool InputDecoder::waitsLong() const {
  switch (state_) {
    case State::csi:
    case State::consoleKey:
    case State::x10Mouse:
    case State::stringEscape: return true;
    case State::string: return !stringEmpty_ || string_.introducer != 'P' || stringEightBit_;
    default: return false;
  }
}

std::optional<std::uint64_t> InputDecoder::deadline() const {
  if (!pasting_ && state_ == State::ground) return std::nullopt;
  std::uint64_t since = pendingSince_;
  int timeout = options_.escapeTimeoutMs;
  if (pasting_) {
    since = pasteLastByteMs_;
    timeout = options_.pasteIdleMs;
  } else if (waitsLong()) {
    since = lastByteMs_;
    timeout = options_.sequenceIdleMs;
  }
  const std::uint64_t latest = std::numeric_limits<std::uint64_t>::max();
  const auto wait = static_cast<std::uint64_t>(timeout);
  return since > latest - wait ? latest : since + wait;
}

void InputDecoder::discardPending() {
  if (state_ != State::ground) discarding_ = true;
}

void InputDecoder::setOrigin(int column, int row) {
  originColumn_ = column;
  originRow_ = row;
}

void InputDecoder::expectCursorReports(int count) { cursorReportsExpected_ = std::max(0, count); }

void InputDecoder::learnKeys(std::vector<LearnedKey> keys) {
  learned_.clear();
  for (LearnedKey& key : keys) {
    if (key.sequence.size() >= 3 && key.sequence.size() <= kMaxSequenceBytes) learned_.push_back(std::move(key));
  }
  // In order of their bytes, so that a sequence is looked up in a few steps, not by reading the whole list at every
  // key; of two alike the one named first still comes first.
  std::stable_sort(learned_.begin(), learned_.end(),
                   [](const LearnedKey& a, const LearnedKey& b) { return a.sequence < b.sequence; });
}

std::vector<InputEvent> InputDecoder::take() { return std::exchange(events_, {}); }

void InputDecoder::takeInto(std::vector<InputEvent>& out) {
  // Into an empty list the two lists trade places: each keeps the room the other had.
  if (out.empty()) {
    out.swap(events_);
  } else {
    out.insert(out.end(), events_.begin(), events_.end());
  }
  events_.clear();
}

std::vector<TerminalReply> InputDecoder::takeReplies() { return std::exchange(replies_, {}); }

void InputDecoder::startSequence(State state) {
  state_ = state;
  pendingSince_ = nowMs_;
  discarding_ = false;
}

void InputDecoder::resolvePending() {
  const State state = state_;
  state_ = State::ground;
  switch (state) {
    case State::escape: pushKey(kEscByte, scan::kEsc); break;
    // ESC O and ESC P are also the introducers of SS3 and DCS: alone, they are Alt + that letter.
    case State::ss3: typeAfterAltO(); break;
    case State::string:
      if (string_.introducer == 'P' && stringEmpty_ && !stringEightBit_) pushExtended(scan::altScanCodeOf('P'));
      break;
    // An ESC ended the string (rxvt-unicode ends its answers so): nothing followed it.
    case State::stringEscape: endString(); break;
    default: break;  // a truncated sequence or character is dropped whole
  }
}

// ---- the states

void InputDecoder::step(unsigned char byte) {
  if (pasting_) {
    stepPaste(byte);
    return;
  }
  if (sequence_.size() <= kMaxSequenceBytes && state_ != State::ground) sequence_ += static_cast<char>(byte);
  switch (state_) {
    case State::ground: stepGround(byte); return;
    case State::utf8: stepUtf8(byte); return;
    case State::escape: stepEscape(byte); return;
    case State::csi: stepCsi(byte); return;
    case State::ss3: stepSs3(byte); return;
    case State::consoleKey: stepConsoleKey(byte); return;
    case State::x10Mouse: stepX10Mouse(byte); return;
    case State::string: stepString(byte); return;
    case State::stringEscape: stepStringEscape(byte); return;
  }
}

void InputDecoder::stepGround(unsigned char byte) {
  discarding_ = false;
  const bool afterStray = strayHigh_;
  strayHigh_ = false;
  if (byte == kEscByte) {
    startSequence(State::escape);
    sequence_.assign(1, static_cast<char>(byte));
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
  } else if (byte <= kC1Last && !afterStray) {
    // Where no UTF-8 character is being read, these bytes are C1 controls: the 8-bit form of a reply.
    stepC1(byte);
  } else if (utf8_.start(byte)) {
    startSequence(State::utf8);
    altUtf8_ = false;
  } else {
    // A stray continuation (the rest of a broken character too) or an 8-bit meta key in a terminal not speaking
    // UTF-8: dropped.
    strayHigh_ = true;
  }
}

void InputDecoder::stepC1(unsigned char byte) {
  switch (byte) {
    case kC1Csi:
      startSequence(State::escape);
      sequence_ = "\x1b[";
      startCsi();
      return;
    case kC1Osc: startString(']', true); return;
    case kC1Dcs: startString('P', true); return;
    case kC1Apc: startString('_', true); return;
    case kC1Pm: startString('^', true); return;
    case kC1Sos: startString('X', true); return;
    default: return;  // a stray ST and the rest: no key
  }
}

void InputDecoder::stepUtf8(unsigned char byte) {
  switch (utf8_.next(byte)) {
    case Utf8Reader::Result::more: return;
    case Utf8Reader::Result::done: finishUtf8(utf8_.codePoint); return;
    case Utf8Reader::Result::broken:
      // A broken character is dropped; the byte that broke it starts afresh, unless it is one more of its bytes.
      state_ = State::ground;
      if (byte >= 0x80 && byte <= 0xBF) {
        strayHigh_ = true;
      } else {
        step(byte);
      }
      return;
  }
}

void InputDecoder::finishUtf8(char32_t codePoint) {
  state_ = State::ground;
  if (altUtf8_) return;
  if (codePoint >= kC1First && codePoint <= kC1Last) {
    // A C1 control sent as a character (a terminal that encodes its 8-bit replies in UTF-8).
    stepC1(static_cast<unsigned char>(codePoint));
    return;
  }
  const std::uint8_t altScan = metaAltScanCode(codePoint);
  if (const std::optional<std::uint8_t> character = unicodeToCp437(codePoint)) {
    pushKey(*character, scanCodeOfCp437(*character), false, altScan);
  } else if (altScan != 0) {
    pushExtended(altScan);
  }
}

void InputDecoder::stepEscape(unsigned char byte) {
  if (byte == kEscByte) {
    // Esc pressed twice: the first is a key, the second waits for what follows it.
    pushKey(kEscByte, scan::kEsc);
    startSequence(State::escape);
    sequence_.assign(1, static_cast<char>(byte));
  } else if (byte == '[') {
    startCsi();
  } else if (byte == 'O') {
    startCsi();
    state_ = State::ss3;
    ss3Count_ = 0;
  } else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^') {
    startString(static_cast<char>(byte), false);
  } else if (byte == '\t') {
    // The Linux console sends Shift-Tab as ESC TAB.
    state_ = State::ground;
    pushExtended(scan::kTab);
  } else if (isAsciiAlnum(byte)) {
    state_ = State::ground;
    pushExtended(scan::altScanCodeOf(static_cast<char>(byte)));
  } else if (utf8_.start(byte)) {
    // Alt + a non-ASCII character: read it whole so that none of it is typed.
    state_ = State::utf8;
    altUtf8_ = true;
  } else {
    // Alt + punctuation or a control key: nothing the PC would give a character for.
    state_ = State::ground;
  }
}

void InputDecoder::startCsi() {
  state_ = State::csi;
  privateMarker_ = 0;
  malformed_ = false;
  tooManyParameters_ = false;
  parameterCount_ = 0;
  std::fill(std::begin(parameters_), std::end(parameters_), 0);
  inSubParameter_ = false;
}

void InputDecoder::stepCsi(unsigned char byte) {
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
}

void InputDecoder::stepSs3(unsigned char byte) {
  if (isSs3KeyFinal(byte) || keypadKeyOf(byte) != nullptr) {
    state_ = State::ground;
    finishSs3(byte);
  } else if (byte >= '0' && byte <= ';' && ss3Count_ < kMaxSs3Parameters) {
    // Old xterm and konsole put the modifier here: ESC O 2 P is Shift-F1.
    ss3Bytes_[ss3Count_++] = byte;
    addParameterByte(byte);
  } else if (isFinalByte(byte) && pushLearned()) {
    state_ = State::ground;  // a key only this terminal sends so (its keypad, say)
  } else {
    // No key is sent this way: Alt-O was typed, and what follows it was typed after it.
    state_ = State::ground;
    typeAfterAltO();
    step(byte);
  }
}

void InputDecoder::stepConsoleKey(unsigned char byte) {
  state_ = State::ground;
  if (pushLearned()) return;
  if (byte >= 'A' && byte <= 'E') {
    pushFunctionKey(byte - 'A' + 1, 0);
  } else if (byte < 0x20 || byte > 0x7E) {
    step(byte);
  }
}

void InputDecoder::stepX10Mouse(unsigned char byte) {
  x10Bytes_[x10Count_++] = byte;
  if (x10Count_ < 3) return;
  state_ = State::ground;
  const int code = x10Bytes_[0] - kX10Offset;
  if (code >= 0) {
    const bool released = (code & kMouseButtonMask) == kMouseNoButton && (code & kMouseMotion) == 0;
    mouseReport(code, x10Bytes_[1] - kX10Offset, x10Bytes_[2] - kX10Offset, released);
  }
}

void InputDecoder::startString(char introducer, bool eightBit) {
  if (eightBit) startSequence(State::string);
  state_ = State::string;
  string_ = TerminalReply{};
  string_.introducer = introducer;
  stringEightBit_ = eightBit;
  stringTooLong_ = false;
  stringEmpty_ = true;
}

void InputDecoder::stepString(unsigned char byte) {
  if (byte == kBel) {
    endString();  // xterm's old end of an OSC reply, and st's
  } else if (byte == kEscByte) {
    state_ = State::stringEscape;
  } else if (byte == kC1St && stringEightBit_) {
    if (string_.text.ends_with(kUtf8C1Lead)) string_.text.pop_back();
    endString();
  } else {
    stringEmpty_ = false;
    if (stringTooLong_) return;
    if (string_.text.size() < kMaxReplyBytes) {
      string_.text += static_cast<char>(byte);
    } else {
      // No answer of ours is this long: the rest is swallowed to its end, not kept.
      stringTooLong_ = true;
      string_.text = std::string();
    }
  }
}

// An ESC inside a string ends it: with a backslash it is ST; alone, it is the end rxvt-unicode sends. A terminal
// writes its reply whole, so no key can arrive inside one: the byte after the ESC is read afresh, as a key or the
// next reply. Only '[' makes the ESC a sequence's start (a string cut short by a key's sequence).
void InputDecoder::stepStringEscape(unsigned char byte) {
  endString();
  if (byte == '\\') return;
  if (byte == '[') {
    startSequence(State::escape);
    sequence_ = "\x1b[";
    startCsi();
    return;
  }
  step(byte);
}

void InputDecoder::endString() {
  state_ = State::ground;
  if (!stringTooLong_) replies_.push_back(std::move(string_));
  string_ = TerminalReply{};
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
    if (++parameterCount_ > kMaxParameters) tooManyParameters_ = true;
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

// ---- finished sequences

void InputDecoder::finishCsi(unsigned char final) {
  if (malformed_) return;
  if (privateMarker_ == '<') {
    if ((final == 'M' || final == 'm') && parameterCount_ == 3 && !tooManyParameters_) {
      mouseReport(parameters_[0], parameters_[1], parameters_[2], final == 'm');
    }
    return;
  }
  if (privateMarker_ == '?' && final == 'c') {
    // The device attributes come after every other answer: no cursor report is on its way any more.
    TerminalReply reply;
    reply.kind = TerminalReply::Kind::deviceAttributes;
    replies_.push_back(reply);
    cursorReportsExpected_ = 0;
    return;
  }
  if (privateMarker_ != 0 || tooManyParameters_) return;  // other replies (modes, ...): nothing typed
  // CSI row;column R: a cursor report, which a modified F3 (CSI 1;m R) looks like unless one is awaited.
  if (final == 'R' && parameterCount_ == 2 && (parameters_[0] != 1 || cursorReportsExpected_ > 0)) {
    TerminalReply reply;
    reply.kind = TerminalReply::Kind::cursorPosition;
    reply.row = parameters_[0];
    reply.column = parameters_[1];
    replies_.push_back(reply);
    cursorReportsExpected_ = std::max(0, cursorReportsExpected_ - 1);
    return;
  }
  if (pushLearned()) return;
  finishCsiKey(final);
}

void InputDecoder::finishCsiKey(unsigned char final) {
  if (const std::optional<NamedKey> key = keyOfFinal(final)) {
    // Keys with a parameter before the modifier start with 1; any other first number is no key.
    if (parameter(0, 1) == 1) pushEditingKey(static_cast<int>(*key), modifiers());
    return;
  }
  switch (final) {
    case 'Z': pushExtended(scan::kTab); return;
    case '~': {
      const int n = parameter(0, 0);
      if (const std::optional<NamedKey> key = keyOfTilde(n)) pushEditingKey(static_cast<int>(*key), modifiers());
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
    default: return;  // focus reports and keys we do not know: swallowed
  }
}

void InputDecoder::finishSs3(unsigned char final) {
  if (pushLearned() || malformed_ || tooManyParameters_) return;
  if (const KeypadKey* key = keypadKeyOf(final)) {
    pushKey(key->character, key->scanCode);
    return;
  }
  const int m = parameterCount_ > 0 ? parameter(std::min(parameterCount_, kMaxParameters) - 1, 1) : 1;
  // SS3 E, keypad 5 with Num Lock off: the PC gives nothing for it.
  if (const std::optional<NamedKey> key = keyOfFinal(final)) pushEditingKey(static_cast<int>(*key), m - 1);
}

bool InputDecoder::pushLearned() {
  if (sequence_.size() > kMaxSequenceBytes) return false;
  const auto found =
      std::lower_bound(learned_.begin(), learned_.end(), sequence_,
                       [](const LearnedKey& key, const std::string& bytes) { return key.sequence < bytes; });
  if (found == learned_.end() || found->sequence != sequence_) return false;
  pushNamedKey(found->key);
  return true;
}

void InputDecoder::typeAfterAltO() {
  pushExtended(scan::altScanCodeOf('O'));
  const int count = ss3Count_;
  ss3Count_ = 0;
  for (int i = 0; i < count; ++i) step(ss3Bytes_[i]);
}

// ---- bracketed paste

void InputDecoder::startPaste() {
  pasting_ = true;
  pasteEndMatched_ = 0;
  pasteAfterCr_ = false;
  pastedKeys_ = 0;
  utf8_.remaining = 0;
  pasteLastByteMs_ = nowMs_;
}

// Inside a paste only its end marker is a sequence; an ESC that does not begin it is dropped as a control byte.
void InputDecoder::stepPaste(unsigned char byte) {
  pasteLastByteMs_ = nowMs_;
  if (pasteEndMatched_ > 0) {
    if (byte == static_cast<unsigned char>(kPasteEnd[pasteEndMatched_])) {
      if (++pasteEndMatched_ == kPasteEnd.size()) {
        pasting_ = false;
        utf8_.remaining = 0;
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
    utf8_.remaining = 0;  // a character cut by it is dropped
    pasteEndMatched_ = 1;
    return;
  }
  pasteText(byte);
}

// A paste's text up to the next ESC (where its end marker may begin) in one go: once the paste has given all the
// keys it may, the rest of a megabyte is passed over in a scan instead of a step per byte.
std::size_t InputDecoder::pasteRun(std::string_view bytes) {
  const std::string_view text = bytes.substr(0, bytes.find(static_cast<char>(kEscByte)));
  if (text.empty()) return 0;
  pasteLastByteMs_ = nowMs_;
  if (pastedKeys_ >= options_.maxPastedKeys) {
    // Nothing in it can give a key now; a character it cuts off is dropped by the ESC that follows, as ever.
    pasteAfterCr_ = text.back() == '\r';
    return text.size();
  }
  std::size_t taken = 0;
  while (taken < text.size() && pastedKeys_ < options_.maxPastedKeys) {
    pasteText(static_cast<unsigned char>(text[taken++]));
  }
  return taken;
}

void InputDecoder::pasteText(unsigned char byte) {
  if (utf8_.active()) {
    const Utf8Reader::Result result = utf8_.next(byte);
    if (result == Utf8Reader::Result::more) return;
    if (result == Utf8Reader::Result::done) {
      if (const std::optional<std::uint8_t> character = unicodeToCp437(utf8_.codePoint)) {
        pushPasted(*character, scanCodeOfCp437(*character));
      }
      return;
    }
    // A broken character is dropped; the byte that broke it starts afresh.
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
  } else {
    utf8_.start(byte);
  }
}

void InputDecoder::pushPasted(std::uint8_t character, std::uint8_t scanCode) {
  if (pastedKeys_ >= options_.maxPastedKeys) return;
  ++pastedKeys_;
  pushKey(character, scanCode, true);
}

// ---- events

void InputDecoder::pushKey(std::uint8_t character, std::uint8_t scanCode, bool pasted, std::uint8_t altScanCode) {
  if (discarding_) return;
  events_.emplace_back(KeyEvent{character, scanCode, pasted, altScanCode});
}

void InputDecoder::pushNamedKey(NamedKey key) {
  if (key == NamedKey::enter) {
    pushKey('\r', scan::kEnter);
  } else if (key == NamedKey::backTab) {
    pushExtended(scan::kTab);
  } else if (isFunctionKey(key)) {
    pushFunctionKey(functionNumber(key), 0);
  } else {
    pushEditingKey(static_cast<int>(key), 0);
  }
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

// which: a NamedKey; the function keys go to pushFunctionKey.
void InputDecoder::pushEditingKey(int which, int modifierBits) {
  const auto key = static_cast<NamedKey>(which);
  if (isFunctionKey(key)) {
    pushFunctionKey(functionNumber(key), modifierBits);
    return;
  }
  if (key == NamedKey::backTab || key == NamedKey::enter) {
    pushNamedKey(key);
    return;
  }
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
  if (discarding_ || (code & (kMouseWheel | kMouseExtraButtons))) return;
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

  events_.emplace_back(MouseEvent{action, button, onScreen ? column : pin(columnFromOrigin, kScreenColumns),
                                  onScreen ? row : pin(rowFromOrigin, kScreenRows)});
}

}  // namespace quindle::platform::terminal
