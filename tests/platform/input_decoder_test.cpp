/*
 * Feeds an InputDecoder the bytes terminals send and compares the events it hands out with
 * expected ones. Both sides are turned to text by the same describe(), so a comparison is one of
 * string lists and a failure reads as words. One table of byte chunks and expected events is run
 * twice, whole and byte by byte; the tests after it cover what a table cannot show, such as
 * deadlines, double clicks and discarding. Time is just the milliseconds passed to feed() and
 * tick(), so nothing sleeps, and take() empties the queue, so each call shows what came since the
 * last.
 */
#include "platform/terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/pc_keys.h"

namespace quindle::platform::terminal {
namespace {

using Events = std::vector<std::string>;

// Events as text, so that a failing table row shows what came out.
std::string describe(const InputEvent& event) {
  // The longest key text, "key FF/FF pasted alt FF", has 23 characters, and a mouse text with two
  // full-width ints fits too. A longer format would be cut by snprintf, and two different events
  // could then compare equal.
  char text[64];
  if (event.kind == InputEvent::Kind::key) {
    std::snprintf(text, sizeof text, "key %02X/%02X%s alt %02X", event.key.character, event.key.scanCode,
                  event.key.pasted ? " pasted" : "", event.key.altScanCode);
  } else {
    // The enumerator's value is the index, so both lists must keep the order and number of the
    // enumerators in MouseAction and MouseButton. An enumerator added there without a word here
    // reads past the array. Two swapped words would fail no test, since expected and actual events
    // both come through here, but the failure messages would mislead.
    static const char* const actions[] = {"press", "release", "drag", "double"};
    static const char* const buttons[] = {"left", "right", "middle"};
    std::snprintf(text, sizeof text, "%s %s %d,%d", actions[static_cast<int>(event.mouse.action)],
                  buttons[static_cast<int>(event.mouse.button)], event.mouse.column, event.mouse.row);
  }
  return text;
}

// The order is kept, so comparing two lists checks the sequence of the events and not only which
// ones came.
Events describe(const std::vector<InputEvent>& events) {
  Events out;
  for (const InputEvent& e : events) out.push_back(describe(e));
  return out;
}

// Leaves the kind alone and so relies on a fresh InputEvent being a key, where mouse() has to set
// it. An altScanCode of 0 stands for no Alt reading; a character that may also be Alt and a letter
// carries that letter's scan code there.
std::string key(std::uint8_t character, std::uint8_t scanCode, bool pasted = false, std::uint8_t altScanCode = 0) {
  InputEvent e;
  e.key = {character, scanCode, pasted, altScanCode};
  return describe(e);
}
// Differs from typed() in the pasted flag alone, which describe() prints, so a pasted character
// that comes out as a typed one fails the comparison.
std::string pasted(char c) { return key(static_cast<std::uint8_t>(c), scan::scanCodeOf(c), true); }
std::string typed(char c) { return key(static_cast<std::uint8_t>(c), scan::scanCodeOf(c)); }
// A key that types nothing has character 0 and is known by its scan code alone, as on the PC:
// Alt-X is 00/2D, while a typed x has its character as well.
std::string extended(std::uint8_t scanCode) { return key(0, scanCode); }
// Column and row count from 1 within the 80 by 25 screen, after the origin has been taken off, not
// from the terminal's own corner.
std::string mouse(MouseAction action, MouseButton button, int column, int row) {
  InputEvent e;
  e.kind = InputEvent::Kind::mouse;
  e.mouse = {action, button, column, row};
  return describe(e);
}
std::string press(int column, int row, MouseButton button = MouseButton::left) {
  return mouse(MouseAction::press, button, column, row);
}
std::string release(int column, int row, MouseButton button = MouseButton::left) {
  return mouse(MouseAction::release, button, column, row);
}
std::string drag(int column, int row, MouseButton button = MouseButton::left) {
  return mouse(MouseAction::drag, button, column, row);
}
// Takes no button, unlike its neighbours, because a double click is expected of the left button
// only: two quick right presses stay two presses.
std::string doubleClick(int column, int row) { return mouse(MouseAction::doubleClick, MouseButton::left, column, row); }

// These constants hold the text describe() gives, not events, so they can stand directly in an
// Events list. The scan codes of the same names are the ones qualified with scan.
const std::string kEnter = key('\r', scan::kEnter);
const std::string kEsc = key(0x1B, scan::kEsc);
const std::string kBackspace = key(0x08, scan::kBackspace);
// Shares Tab's scan code but has character 0, which is all that tells it from a plain Tab with its
// '\t'.
const std::string kShiftTab = extended(scan::kTab);
const std::string kAltO = extended(0x18);
const std::string kPastedEnter = key('\r', scan::kEnter, true);
// The markers of bracketed paste. Between them even an escape sequence counts as text, so the rows
// build their pastes from these two.
const std::string kPasteStart = "\x1B[200~";
const std::string kPasteEnd = "\x1B[201~";

// Each chunk arrives after the previous one has timed out: a pause between key presses.
struct Case {
  // Printed when the row fails; the table has no other name for its rows.
  const char* what;
  std::vector<std::string> chunks;
  // What all the chunks give together. The events are taken once, after the last pause, so a row
  // cannot tell which chunk an event came from.
  Events expected;
};

// Built at the first call and then shared by both tests that run it. In sequences with a modifier,
// the parameter is one more than a sum of Shift 1, Alt 2 and Ctrl 4. So 15;7~ is F5 with 6, Ctrl
// and Alt, expected as Alt-F5 (6C), and 15;6~ is F5 with 5, Ctrl and Shift, expected as Ctrl-F5
// (62).
const std::vector<Case>& cases() {
  // Literals are split after a hex escape where the next character is a hex digit too: "\x80a"
  // would be read as one escape, \x80a, instead of a byte and the letter a. In the X10 mouse rows
  // each value is sent as a character 32 higher: after ESC [ M, a space is button 0, '*' (42) is
  // column 10 and '%' (37) is row 5. The X10 release code, '#' for 3, names no button, so the
  // decoder has to remember which one was pressed.
  static const std::vector<Case> table = {
      // Text and the keys that are characters.
      {"ASCII text", {"aZ 1!~"}, {typed('a'), typed('Z'), typed(' '), typed('1'), typed('!'), typed('~')}},
      {"UTF-8 in code page 437",
       {"\xC3\xA9\xC2\xA3\xE2\x96\x91\xCF\x80"},
       {key(0x82, 0, false, 0x17), key(0x9C, 0), key(0xB0, 0), key(0xE3, 0)}},  // é is i with the eighth bit
      {"UTF-8 the code page lacks is dropped",
       {"\xE2\x82\xAC"
        "a\xF0\x9F\x98\x80"
        "b"},
       {typed('a'), typed('b')}},
      {"a control glyph is not typed",
       {"\xE2\x98\xBA"
        "a"},
       {typed('a')}},
      {"stray continuation",
       {"\x80"
        "a"},
       {typed('a')}},
      {"overlong form",
       {"\xC0\xAF\xE0\x80\xAF"
        "a"},
       {typed('a')}},
      {"surrogate",
       {"\xED\xA0\x80"
        "a"},
       {typed('a')}},
      {"beyond U+10FFFF",
       {"\xF4\x90\x80\x80\xF5\x80"
        "a"},
       {typed('a')}},
      {"character cut by ASCII",
       {"\xC3"
        "a"},
       {typed('a')}},
      {"character cut by a pause",
       {"\xE2\x96",
        "\x91"
        "a"},
       {typed('a')}},
      {"8-bit meta byte",
       {"\xE1",
        "\xF8"
        "x"},
       {typed('x')}},
      {"Enter as CR and as LF", {"\r\n"}, {kEnter, kEnter}},
      {"Tab", {"\t"}, {key('\t', scan::kTab)}},
      {"Backspace as DEL and as BS", {"\x7F\x08"}, {kBackspace, kBackspace}},
      {"Ctrl-A, Ctrl-C, Ctrl-Z", {"\x01\x03\x1A"}, {key(1, 0x1E), key(3, 0x2E), key(0x1A, 0x2C)}},
      {"Ctrl-\\ and Ctrl-]", {"\x1C\x1D"}, {key(0x1C, 0x2B), key(0x1D, 0x1B)}},
      {"Ctrl-Space has no PC key", {std::string(1, '\0') + "a"}, {typed('a')}},

      // Esc, Alt and Shift-Tab.
      {"lone Esc after the pause", {"\x1B", "a"}, {kEsc, typed('a')}},
      {"Alt + letters",
       {"\x1Bq\x1Bt\x1Bx\x1B"
        "a"},
       {extended(0x10), extended(0x14), extended(0x2D), extended(0x1E)}},
      {"Alt + uppercase letter", {"\x1BX\x1BT"}, {extended(0x2D), extended(0x14)}},
      {"Alt + digits",
       {"\x1B"
        "1\x1B"
        "9\x1B"
        "0"},
       {extended(0x78), extended(0x80), extended(0x81)}},
      {"Alt-O waits for the pause (ESC O is SS3 too)", {"\x1BO", "a"}, {extended(0x18), typed('a')}},
      {"Alt-P waits for the pause (ESC P is DCS too)", {"\x1BP", "a"}, {extended(0x19), typed('a')}},
      {"Alt + punctuation is dropped", {"\x1B.\x1B[", "a"}, {typed('a')}},
      {"Alt + a non-ASCII character is dropped whole",
       {"\x1B\xC3\xA9"
        "a"},
       {typed('a')}},
      {"Esc Esc", {"\x1B\x1B", "a"}, {kEsc, kEsc, typed('a')}},
      {"Shift-Tab as CSI Z (xterm, VTE, kitty, tmux)", {"\x1B[Z"}, {kShiftTab}},
      {"Shift-Tab as ESC TAB (Linux console)", {"\x1B\t"}, {kShiftTab}},

      // Function keys.
      {"F1-F4 as SS3 (xterm, VTE, kitty, tmux)",
       {"\x1BOP\x1BOQ\x1BOR\x1BOS"},
       {extended(0x3B), extended(0x3C), extended(0x3D), extended(0x3E)}},
      {"F1-F4 as CSI 11~-14~ (rxvt, old xterm)",
       {"\x1B[11~\x1B[12~\x1B[13~\x1B[14~"},
       {extended(0x3B), extended(0x3C), extended(0x3D), extended(0x3E)}},
      {"F1-F5 of the Linux console",
       {"\x1B[[A\x1B[[B\x1B[[C\x1B[[D\x1B[[E"},
       {extended(0x3B), extended(0x3C), extended(0x3D), extended(0x3E), extended(0x3F)}},
      {"F5-F12",
       {"\x1B[15~\x1B[17~\x1B[18~\x1B[19~", "\x1B[20~\x1B[21~\x1B[23~\x1B[24~"},
       {extended(0x3F), extended(0x40), extended(0x41), extended(0x42), extended(0x43), extended(0x44), extended(0x85),
        extended(0x86)}},
      {"Shift-F1 as CSI 1;2P and as SS3 2P", {"\x1B[1;2P\x1BO2P"}, {extended(0x54), extended(0x54)}},
      {"Ctrl-F1, Alt-F4", {"\x1B[1;5P\x1B[1;3S"}, {extended(0x5E), extended(0x6B)}},
      {"Ctrl-F5", {"\x1B[15;5~"}, {extended(0x62)}},
      {"Shift-F10, Ctrl-F10, Alt-F10",
       {"\x1B[21;2~\x1B[21;5~\x1B[21;3~"},
       {extended(0x5D), extended(0x67), extended(0x71)}},
      {"modified F11 and F12",
       {"\x1B[23;2~\x1B[24;2~\x1B[23;5~\x1B[24;5~\x1B[23;3~\x1B[24;3~"},
       {extended(0x87), extended(0x88), extended(0x89), extended(0x8A), extended(0x8B), extended(0x8C)}},
      {"Ctrl+Alt counts as Alt, Ctrl+Shift as Ctrl", {"\x1B[15;7~\x1B[15;6~"}, {extended(0x6C), extended(0x62)}},

      // Cursor and editing keys.
      {"arrows, normal mode",
       {"\x1B[A\x1B[B\x1B[C\x1B[D"},
       {extended(scan::kUp), extended(scan::kDown), extended(scan::kRight), extended(scan::kLeft)}},
      {"arrows, application mode",
       {"\x1BOA\x1BOB\x1BOC\x1BOD"},
       {extended(scan::kUp), extended(scan::kDown), extended(scan::kRight), extended(scan::kLeft)}},
      {"Home/End as CSI H/F and SS3 H/F",
       {"\x1B[H\x1B[F\x1BOH\x1BOF"},
       {extended(scan::kHome), extended(scan::kEnd), extended(scan::kHome), extended(scan::kEnd)}},
      {"Home/End as CSI 1~/4~ (tmux, console)", {"\x1B[1~\x1B[4~"}, {extended(scan::kHome), extended(scan::kEnd)}},
      {"Home/End as CSI 7~/8~ (rxvt)", {"\x1B[7~\x1B[8~"}, {extended(scan::kHome), extended(scan::kEnd)}},
      {"Ins, Del, PgUp, PgDn",
       {"\x1B[2~\x1B[3~\x1B[5~\x1B[6~"},
       {extended(scan::kIns), extended(scan::kDel), extended(scan::kPgUp), extended(scan::kPgDn)}},
      {"Shift + arrow is the arrow", {"\x1B[1;2A\x1B[1;2D"}, {extended(scan::kUp), extended(scan::kLeft)}},
      {"Ctrl + cursor keys",
       {"\x1B[1;5D\x1B[1;5C\x1B[1;5H\x1B[1;5F\x1B[5;5~\x1B[6;5~"},
       {extended(0x73), extended(0x74), extended(0x77), extended(0x75), extended(0x84), extended(0x76)}},
      {"Alt + arrow", {"\x1B[1;3A\x1B[1;3B"}, {extended(0x98), extended(0xA0)}},
      {"SS3 E is keypad 5, which the PC gives nothing for",
       {"\x1BOE"
        "a"},
       {typed('a')}},

      // ESC O is SS3 too: followed by anything that is no key a terminal sends that way, it is Alt-O.
      {"Alt-O then b, d, g, z",
       {"\x1BOb\x1BOd\x1BOg\x1BOz"},
       {kAltO, typed('b'), kAltO, typed('d'), kAltO, typed('g'), kAltO, typed('z')}},
      // The keypad in application mode (the terminal's keypad-on string is sent with the full screen).
      {"the keypad's keys type what is printed on them",
       {"\x1BOM\x1BOp\x1BOy\x1BOj\x1BOk\x1BOm\x1BOo\x1BOn\x1BOX"},
       {kEnter, key('0', 0x52), key('9', 0x49), key('*', 0x37), key('+', 0x4E), key('-', 0x4A), key('/', 0x35),
        key('.', 0x53), key('=', 0x0D)}},
      {"Alt-O then Enter, Tab, space",
       {"\x1BO\r\x1BO\t\x1BO "},
       {kAltO, kEnter, kAltO, key('\t', scan::kTab), kAltO, typed(' ')}},
      {"Alt-O then Esc", {"\x1BO\x1B", "x"}, {kAltO, kEsc, typed('x')}},
      {"Alt-O then Alt-X", {"\x1BO\x1Bx"}, {kAltO, extended(0x2D)}},
      {"Alt-O then a non-ASCII letter", {"\x1BO\xC3\xA9"}, {kAltO, key(0x82, 0, false, 0x17)}},
      {"Alt-O then digits and a letter",
       {"\x1BO2b\x1BO1;5z"},
       {kAltO, typed('2'), typed('b'), kAltO, typed('1'), typed(';'), typed('5'), typed('z')}},
      {"Alt-O then a digit and the pause", {"\x1BO5", "a"}, {kAltO, typed('5'), typed('a')}},

      // Mouse.
      {"SGR left press and release", {"\x1B[<0;10;5M\x1B[<0;10;5m"}, {press(10, 5), release(10, 5)}},
      {"SGR right and middle",
       {"\x1B[<2;1;1M\x1B[<1;80;25M"},
       {press(1, 1, MouseButton::right), press(80, 25, MouseButton::middle)}},
      {"SGR drag",
       {"\x1B[<0;3;3M\x1B[<32;4;3M\x1B[<32;5;4M\x1B[<0;5;4m"},
       {press(3, 3), drag(4, 3), drag(5, 4), release(5, 4)}},
      {"SGR modifier bits are ignored", {"\x1B[<16;7;7M"}, {press(7, 7)}},
      {"move without a button is dropped",
       {"\x1B[<35;4;3M"
        "a"},
       {typed('a')}},
      {"wheel is dropped",
       {"\x1B[<64;4;3M\x1B[<65;4;3M"
        "a"},
       {typed('a')}},
      {"outside the screen is dropped",
       {"\x1B[<0;81;5M\x1B[<0;5;26M\x1B[<0;0;1M"
        "a"},
       {typed('a')}},
      {"huge coordinates are dropped",
       {"\x1B[<0;99999999999;5M"
        "a"},
       {typed('a')}},
      {"X10 press and release", {"\x1B[M *%\x1B[M#*%"}, {press(10, 5), release(10, 5)}},
      {"X10 right release names the held button",
       {"\x1B[M\"!!\x1B[M#!!"},
       {press(1, 1, MouseButton::right), release(1, 1, MouseButton::right)}},

      // Things that are not keys.
      // Bracketed paste: text for a field, never a key that acts.
      {"bracketed paste", {kPasteStart + "hi" + kPasteEnd + "x"}, {pasted('h'), pasted('i'), typed('x')}},
      {"line ends in a paste are Enter, CR LF once",
       {kPasteStart + "a\rb\nc\r\nd\r\r" + kPasteEnd + "\r"},
       {pasted('a'), kPastedEnter, pasted('b'), kPastedEnter, pasted('c'), kPastedEnter, pasted('d'), kPastedEnter,
        kPastedEnter, kEnter}},
      {"UTF-8 in a paste, what code page 437 lacks dropped",
       {kPasteStart + "\xC3\xA9\xE2\x82\xAC\xE2\x96\x91\xF0\x9F\x98\x80\xC3" + kPasteEnd},
       {key(0x82, 0, true), key(0xB0, 0, true)}},
      {"control bytes in a paste are dropped",
       {kPasteStart +
        std::string("a\t\x01\x03\x7F\x08\x00\x9B"
                    "b",
                    9) +
        kPasteEnd},
       {pasted('a'), pasted('b')}},
      {"escape sequences in a paste are text",
       {kPasteStart + "\x1B[A\x1BOP\x1Bx\x1B\x1B[20x\x1B[2\x1B[200~" + kPasteEnd},
       {pasted('['), pasted('A'), pasted('O'), pasted('P'), pasted('x'), pasted('['), pasted('2'), pasted('0'),
        pasted('x'), pasted('['), pasted('2'), pasted('['), pasted('2'), pasted('0'), pasted('0'), pasted('~')}},
      {"a paste end alone", {kPasteEnd + "a"}, {typed('a')}},
      {"an empty paste", {kPasteStart + kPasteEnd + "\x1B[A"}, {extended(scan::kUp)}},
      {"device attributes reply",
       {"\x1B[?62;22c"
        "a"},
       {typed('a')}},
      {"unknown CSI with parameters",
       {"\x1B[99;5~\x1B[1;5X\x1B[27;5;13~"
        "a"},
       {typed('a')}},
      {"CSI with an intermediate",
       {"\x1B[?2026;2$y"
        "a"},
       {typed('a')}},
      {"focus reports",
       {"\x1B[I\x1B[O"
        "a"},
       {typed('a')}},
      {"OSC up to BEL",
       {"\x1B]11;rgb:0000/0000/0000\x07"
        "a"},
       {typed('a')}},
      {"OSC up to ST",
       {"\x1B]0;title\x1B\\"
        "a"},
       {typed('a')}},
      {"DCS up to ST",
       {"\x1BP1$r0m\x1B\\"
        "a"},
       {typed('a')}},
      {"cursor position reports",
       {"\x1B[5;4R\x1B[12;80R\x1B[2R"
        "a"},
       {typed('a')}},
      {"F3 as CSI R, modified as CSI 1;m R",
       {"\x1B[R\x1B[1;2R\x1B[1;5R"},
       {extended(0x3D), extended(0x56), extended(0x60)}},
      {"the start-up probe's answers, late",
       {"\x1B[7;4R\x1B]4;1;rgb:aaaa/0000/0000\x1B\\\x1B]4;9;rgb:55/55/ff\x07\x1B[?62;22c"
        "a"},
       {typed('a')}},
      {"unknown console key",
       {"\x1B[[Z"
        "a"},
       {typed('a')}},
      {"truncated CSI times out", {"\x1B[1;", "a"}, {typed('a')}},
      {"truncated SGR mouse times out", {"\x1B[<0;10", "5M"}, {typed('5'), key('M', 0x32)}},
      {"truncated X10 mouse times out", {"\x1B[M !", "a"}, {typed('a')}},
      {"truncated string times out", {"\x1B]0;tit", "a"}, {typed('a')}},
      {"a sequence cut by another", {"\x1B[1;\x1B[A"}, {extended(scan::kUp)}},
      {"a string cut by a sequence", {"\x1B]0;x\x1B[B"}, {extended(scan::kDown)}},
      {"a sequence cut by a control key", {"\x1B[1;\r"}, {kEnter}},
      {"too many parameters",
       {"\x1B[1;2;3;4;5;6~"
        "a"},
       {typed('a')}},

      // Replies in every form terminals send them: never keys.
      {"device attributes with many parameters (xterm)",
       {"\x1B[?64;1;2;6;9;15;16;17;18;21;22;28c"
        "a"},
       {typed('a')}},
      {"8-bit CSI replies",
       {"\x9B"
        "2;4R\x9B?62;c"
        "a"},
       {typed('a')}},
      {"8-bit OSC up to 8-bit ST, DCS, APC",
       {"\x9D"
        "4;1;rgb:cdcd/0000/0000\x9C\x90"
        "1$r0m\x9C\x9F"
        "x\x9C"
        "a"},
       {typed('a')}},
      {"C1 controls sent as UTF-8",
       {"\xC2\x9B"
        "2;4R\xC2\x9D"
        "4;1;rgb:00/00/00\xC2\x9C"
        "a"},
       {typed('a')}},
      {"an OSC ended by a lone ESC, then another (rxvt-unicode)",
       {"\x1B]4;0;rgb:0000/0000/0000\x1B\x1B]4;1;rgb:cdcd/0000/0000\x1B\x1B[?1;2c"
        "a"},
       {typed('a')}},
      {"a lone-ESC end, then the Esc key", {"\x1B]4;0;rgb:00/00/00\x1B\x1B", "a"}, {kEsc, typed('a')}},
      {"a lone-ESC end, then a letter typed is the letter, not Alt", {"\x1B]4;0;rgb:00/00/00\x1Bx"}, {typed('x')}},
      {"a lone-ESC end at the end of what came", {"\x1B]4;0;rgb:00/00/00\x1B", "x"}, {typed('x')}},
      {"an OSC far too long to be an answer is swallowed to its end",
       {"\x1B]4;1;" + std::string(100000, '0') +
        "\x1B\\"
        "a"},
       {typed('a')}},
      {"an 8-bit ST does not end a 7-bit string",
       {"\x1B]0;\xC5\x9C"
        "x\x07"
        "a"},
       {typed('a')}},
      {"a stray ST",
       {"\x9C"
        "a"},
       {typed('a')}},

      // Alt as the eighth bit of a letter (xterm's Meta without Esc), as UTF-8: the letter too, where it can be typed.
      {"Alt-Q, Alt-O, Alt-T as n, i, o with marks",
       {"\xC3\xB1\xC3\xAF\xC3\xB4"},
       {key(0xA4, 0, false, 0x10), key(0x8B, 0, false, 0x18), key(0x93, 0, false, 0x14)}},
      {"Alt-X as o-slash, which code page 437 lacks: only Alt", {"\xC3\xB8"}, {extended(0x2D)}},
      {"Alt + a digit and an uppercase letter", {"\xC2\xB1\xC3\x98"}, {key(0xF1, 0, false, 0x78), extended(0x2D)}},
      {"a character with no letter under it is only itself", {"\xC2\xBF\xC2\xA3"}, {key(0xA8, 0), key(0x9C, 0)}},
  };
  return table;
}

// Runs one row and returns all its events. A byteStepMs of 0 feeds each chunk whole; any other
// value feeds single bytes that many milliseconds apart. For the chunks ESC and "a" with step 0,
// ESC goes in at 1000, the tick at 2000 turns it into the Esc key, and the a is fed at 2000 as a
// key of its own.
Events decodeWithPauses(const Case& c, std::uint64_t byteStepMs) {
  // A new decoder for each run, so that a held mouse button, a last click or an unfinished
  // sequence cannot reach into the next row.
  InputDecoder decoder;
  std::uint64_t now = 1000;
  for (const std::string& chunk : c.chunks) {
    if (byteStepMs == 0) {
      decoder.feed(chunk, now);
    } else {
      // One byte at a time, with the input loop ticking between them as it does when poll times out.
      for (char byte : chunk) {
        // The view covers a local copy of one byte that is gone in the next round, so the decoder
        // has to copy whatever it keeps. The explicit length lets a NUL byte through, which the
        // Ctrl-Space row needs.
        decoder.feed(std::string_view(&byte, 1), now);
        now += byteStepMs;
        // The tick comes after the clock has moved, so a sequence of n bytes sees its last tick n
        // steps after its first byte. That is the strictest moment for a timeout counted from the
        // start.
        decoder.tick(now);
      }
    }
    // A second has to be long enough for the decoder's default timeouts. Were it shorter than one
    // of them, a truncated sequence would swallow the start of the next chunk, and the rows that
    // time out would fail.
    now += 1000;
    decoder.tick(now);
  }
  return describe(decoder.take());
}

TEST(InputDecoder, DecodesWhatTerminalsSend) {
  // EXPECT rather than ASSERT: a failing row is reported by its name and the rows after it still
  // run.
  for (const Case& c : cases()) EXPECT_EQ(decodeWithPauses(c, 0), c.expected) << c.what;
}

TEST(InputDecoder, DecodesTheSameWhenBytesArriveOneByOne) {
  // Every sequence in the table is shorter than the 35 bytes that fit in the Esc timeout at 1 ms a byte.
  for (const Case& c : cases()) {
    // The row with 100,000 zeros takes over 100 seconds of this clock and still ends as one
    // string, because the wait inside a string starts again with each byte.
    EXPECT_EQ(decodeWithPauses(c, 1), c.expected) << c.what;
  }
}

// Cuts each sequence at every inner position and expects what the whole gives. It checks that
// pieces and whole agree; whether the whole is decoded rightly is the table's business.
TEST(InputDecoder, DecodesTheSameWhenASequenceArrivesInTwoPieces) {
  // One sequence for each way of being half read: numbered parameters, a mouse report, SS3, the
  // console's double bracket, a string with its two-byte end, a UTF-8 character, and a paste with
  // a false end marker inside. The string gives no key itself, so an x follows it to have
  // something to compare.
  const std::string sequences[] = {"\x1B[15;5~",
                                   "\x1B[<32;12;7M",
                                   "\x1BOP",
                                   "\x1B[[A",
                                   "\x1B]0;t\x1B\\x",
                                   "\xE2\x96\x91",
                                   kPasteStart + "a\r\n\xC3\xA9\x1B[20x" + kPasteEnd + "b"};
  for (const std::string& whole : sequences) {
    InputDecoder reference;
    reference.feed(whole, 0);
    const Events expected = describe(reference.take());
    // If the whole gave nothing, pieces that gave nothing would match it and the loop below would
    // prove nothing.
    ASSERT_FALSE(expected.empty()) << whole;
    // Starts at 1 and stops before the size, so neither piece is empty: ESC O P is cut after ESC
    // and after ESC O.
    for (std::size_t cut = 1; cut < whole.size(); ++cut) {
      InputDecoder decoder;
      decoder.feed(whole.substr(0, cut), 100);
      // A tick 20 ms after the first piece, as from a loop that woke in between. It must come
      // before the default Esc timeout, or a cut right after ESC would give an Esc key and a typed
      // tail.
      decoder.tick(120);
      decoder.feed(whole.substr(cut), 130);
      EXPECT_EQ(describe(decoder.take()), expected) << whole << " cut at " << cut;
    }
  }
}

TEST(InputDecoder, LoneEscComesOnlyAfterTheTimeout) {
  InputDecoder decoder(InputDecoder::Options{.escapeTimeoutMs = 35});
  // With nothing pending there is no deadline, so a caller has no time to wake up for.
  EXPECT_FALSE(decoder.deadline());
  decoder.feed("\x1B", 100);
  // The deadline is a point on the clock passed to feed(), not a duration: 100 + 35.
  EXPECT_EQ(decoder.deadline(), 135u);
  // The limit is checked from both sides: nothing at 134, the key at 135, so a tick exactly on the
  // deadline counts as past it.
  decoder.tick(134);
  EXPECT_TRUE(decoder.take().empty());
  decoder.tick(135);
  EXPECT_EQ(describe(decoder.take()), Events{kEsc});
  // Handing out the Esc also clears the deadline; a caller that sleeps until it would otherwise
  // wake again and again for nothing.
  EXPECT_FALSE(decoder.deadline());
  decoder.feed("x", 150);  // after the Esc went, a key is just a key
  EXPECT_EQ(describe(decoder.take()), Events{typed('x')});
}

TEST(InputDecoder, EscThenAKeyWithinTheTimeoutIsAlt) {
  InputDecoder decoder(InputDecoder::Options{.escapeTimeoutMs = 35});
  decoder.feed("\x1B", 100);
  // Before the deadline at 135 a tick must leave the ESC pending, and the x at 134 still makes it
  // Alt-X, scan code 2D.
  decoder.tick(130);
  decoder.feed("x", 134);
  EXPECT_EQ(describe(decoder.take()), Events{extended(0x2D)});
  // A finished sequence leaves no deadline behind, so no later tick can add an Esc to it.
  EXPECT_FALSE(decoder.deadline());
}

TEST(InputDecoder, LateBytesStillJoinAPendingSequenceUntilTheTick) {
  // The loop did not read for a while: what waited in the terminal belongs together.
  InputDecoder decoder;
  decoder.feed("\x1B", 100);
  // This is 400 ms after the ESC, but no tick has come between. The time given to feed() does not
  // expire what is pending here; if it did, this would be Esc, [ and A.
  decoder.feed("[A", 500);
  EXPECT_EQ(describe(decoder.take()), Events{extended(scan::kUp)});
}

// An ESC after an ESC settles the first as the Esc key, while the second may still begin a
// sequence and has to wait. That is why one key comes out before any tick.
TEST(InputDecoder, EscEscGivesOneEscAtOnceAndWaitsForTheSecond) {
  InputDecoder decoder(InputDecoder::Options{.escapeTimeoutMs = 50});
  decoder.feed("\x1B\x1B", 100);
  EXPECT_EQ(describe(decoder.take()), Events{kEsc});
  // The second ESC came at 100, so it waits until 100 + 50.
  EXPECT_EQ(decoder.deadline(), 150u);
  // Settles the one waiting and takes its place, with a deadline of 120 + 50.
  decoder.feed("\x1B", 120);
  EXPECT_EQ(describe(decoder.take()), Events{kEsc});
  EXPECT_EQ(decoder.deadline(), 170u);  // each Esc waits from its own arrival
  decoder.tick(170);
  EXPECT_EQ(describe(decoder.take()), Events{kEsc});
}

TEST(InputDecoder, TheTimeoutIsASetting) {
  InputDecoder decoder(InputDecoder::Options{.escapeTimeoutMs = 200});
  decoder.feed("\x1BO", 10);
  // ESC O may be Alt-O or the start of an SS3 key, so it is held for the Esc timeout: 10 + 200.
  EXPECT_EQ(decoder.deadline(), 210u);
  decoder.feed("5", 150);
  EXPECT_EQ(decoder.deadline(), 210u);  // counted from the start of the sequence
  decoder.tick(209);
  // One millisecond before the deadline the P completes ESC O 5 P, where 5 is the modifier for
  // Ctrl. A tick at 210 would have given Alt-O and a typed 5 instead.
  decoder.feed("P", 209);
  EXPECT_EQ(describe(decoder.take()), Events{extended(0x5E)});  // Ctrl-F1
}

// Past the point where it could be Alt and a key, a sequence is a reply or a key cut by a pause: its tail must
// not be typed, so it waits longer, from its last byte.
TEST(InputDecoder, ASequenceUnderWayWaitsLongerForItsEnd) {
  // The two waits are far apart on purpose, so that each deadline below shows which of them is
  // running and from which byte it counts.
  InputDecoder decoder(InputDecoder::Options{.escapeTimeoutMs = 35, .sequenceIdleMs = 1000});
  decoder.feed("\x1B", 10);
  EXPECT_EQ(decoder.deadline(), 45u);
  decoder.feed("[", 15);
  // With the bracket the wait changes from 35 ms after the ESC to 1000 ms after the latest byte:
  // 15 + 1000. The parameters that follow move it on again, to 20 + 1000.
  EXPECT_EQ(decoder.deadline(), 1015u);
  decoder.feed("2;", 20);
  EXPECT_EQ(decoder.deadline(), 1020u);
  decoder.tick(1019);
  // Completes ESC [ 2 ; 1 R, a cursor position report, just before its deadline at 1020. It is the
  // first of the two replies counted at the end and gives no key.
  decoder.feed("1R", 1019);
  decoder.feed("\x1B]4;1;rgb:", 1100);
  EXPECT_EQ(decoder.deadline(), 2100u);
  decoder.tick(2099);
  decoder.feed("cdcd/0000/0000\x1B", 2099);
  EXPECT_EQ(decoder.deadline(), 3099u);  // an ESC that may be ST's first half, or rxvt-unicode's whole end
  // The wait runs out with the ESC as the last byte, and the string counts as ended by it. The
  // backslash a millisecond later no longer belongs to it and is typed.
  decoder.tick(3099);
  decoder.feed("\\", 3100);
  EXPECT_EQ(describe(decoder.take()), Events{typed('\\')});
  // The cursor position report and the colour answer. The second is kept as a reply although its
  // ST never came whole.
  EXPECT_EQ(decoder.takeReplies().size(), 2u);
}

TEST(InputDecoder, ASecondLeftPressOnTheSameCellSoonIsADoubleClick) {
  // In an SGR report the first number is the button, here 0 for left, then come column and row;
  // the final M is a press and a small m a release.
  const std::string pressAt10_5 = "\x1B[<0;10;5M";
  const std::string releaseAt10_5 = "\x1B[<0;10;5m";
  struct Step {
    std::string bytes;
    std::uint64_t atMs;
    // The one event the step gives, or empty when it must give none.
    std::string expected;
  };
  // With a limit of 400 ms, presses at 0 and 400 make a double click and presses at 0 and 401 do
  // not. A double click uses up its pair: the press at 500, only 100 ms later, is a plain press
  // again. Any other press in between breaks the pair, even one at column 90 that is off the
  // screen and gives no event itself.
  const struct {
    const char* what;
    std::vector<Step> steps;
  } scenarios[] = {
      {"double click, then a third press is a press",
       {{pressAt10_5, 0, press(10, 5)},
        {releaseAt10_5, 50, release(10, 5)},
        {pressAt10_5, 400, doubleClick(10, 5)},
        {releaseAt10_5, 450, release(10, 5)},
        {pressAt10_5, 500, press(10, 5)}}},
      {"too late", {{pressAt10_5, 0, press(10, 5)}, {pressAt10_5, 401, press(10, 5)}}},
      {"another cell", {{pressAt10_5, 0, press(10, 5)}, {"\x1B[<0;11;5M", 100, press(11, 5)}}},
      {"right button twice",
       {{"\x1B[<2;3;3M", 0, press(3, 3, MouseButton::right)}, {"\x1B[<2;3;3M", 100, press(3, 3, MouseButton::right)}}},
      {"a right press in between",
       {{pressAt10_5, 0, press(10, 5)},
        {"\x1B[<2;10;5M", 50, press(10, 5, MouseButton::right)},
        {pressAt10_5, 100, press(10, 5)}}},
      {"a press off the screen in between",
       {{pressAt10_5, 0, press(10, 5)}, {"\x1B[<0;90;5M", 50, ""}, {pressAt10_5, 100, press(10, 5)}}},
      {"X10 presses", {{"\x1B[M *%", 0, press(10, 5)}, {"\x1B[M *%", 100, doubleClick(10, 5)}}},
  };
  for (const auto& scenario : scenarios) {
    // Each scenario gets its own decoder: all of them start again at time 0, and a press
    // remembered from the one before could pair with the first press here.
    InputDecoder decoder(InputDecoder::Options{.doubleClickMs = 400});
    for (const Step& step : scenario.steps) {
      decoder.feed(step.bytes, step.atMs);
      const Events expected = step.expected.empty() ? Events{} : Events{step.expected};
      // Events are taken after every step, so an event that comes early or late is blamed on the
      // step it came with.
      EXPECT_EQ(describe(decoder.take()), expected) << scenario.what << " at " << step.atMs;
    }
  }
}

TEST(InputDecoder, MousePositionsCountFromTheOrigin) {
  InputDecoder decoder;
  // The screen's first cell lies at column 11, row 4 of the terminal, so its last one is at 11 +
  // 79 = 90 and 4 + 24 = 28.
  decoder.setOrigin(11, 4);
  // The first two reports hit the corners: 11,4 becomes 1,1 and 90,28 becomes 80,25. The four
  // presses after them each miss the screen by one cell, on the left, top, right and bottom, and
  // are dropped.
  decoder.feed("\x1B[<0;11;4M\x1B[<0;90;28m\x1B[<0;10;4M\x1B[<0;11;3M\x1B[<0;91;28M\x1B[<0;90;29M", 0);
  // Becomes 50 - 10 = 40 and 20 - 3 = 17.
  decoder.feed("\x1B[<32;50;20M", 1000);
  EXPECT_EQ(describe(decoder.take()), (Events{press(1, 1), release(80, 25), drag(40, 17)}));
}

TEST(InputDecoder, DragsAndReleasesOffTheScreenArePinnedToItsEdge) {
  InputDecoder decoder;
  decoder.setOrigin(11, 4);
  // Press inside, drag out to the left and below, let go above and to the right: the kit still sees it all.
  decoder.feed("\x1B[<0;20;10M\x1B[<32;2;40M\x1B[<0;200;1m", 0);
  // The press at 20,10 is 10,7 on the screen. The drag to 2,40 would be -8,37 and is pinned to
  // 1,25; the release at 200,1 would be 190,-2 and is pinned to 80,1. A drag or release that was
  // dropped instead would leave the button looking held.
  EXPECT_EQ(describe(decoder.take()), (Events{press(10, 7), drag(1, 25), release(80, 1)}));
}

TEST(InputDecoder, APasteIsBoundedAndEndsEvenWithoutItsEnd) {
  // One decoder serves both endings below, so the second round also checks that the count of
  // pasted keys starts afresh with each paste.
  InputDecoder decoder(InputDecoder::Options{.pasteIdleMs = 1000, .maxPastedKeys = 100});
  const std::string block(4096, 'a');
  struct Ending {
    const char* what;
    std::string bytes;  // after a megabyte of text
    // How long to wait after the last bytes. 0 where the end marker closes the paste at once,
    // otherwise the full pasteIdleMs.
    std::uint64_t pauseMs;
  };
  for (const Ending& ending : {Ending{"end marker", kPasteEnd, 0}, Ending{"no end, a pause", "", 1000}}) {
    std::uint64_t now = 1000;
    decoder.feed(kPasteStart, now);
    std::size_t keys = 0;
    for (int i = 0; i < 256; ++i) {
      // Blocks of 4096 bytes, 256 of them, make a megabyte. Each comes a millisecond after the
      // last, so the paste never falls idle here.
      decoder.feed(block, ++now);
      decoder.tick(now);
      // Emptied after each block, so the limit of 100 has to hold for the paste as a whole and not
      // just for what is in the queue.
      for (const InputEvent& e : decoder.take()) {
        ASSERT_TRUE(e.key.pasted) << ending.what;
        ++keys;
      }
    }
    // A field takes a few dozen characters: the rest of a megabyte is dropped, not queued as keys.
    EXPECT_EQ(keys, 100u) << ending.what;
    decoder.feed(ending.bytes, now);
    EXPECT_TRUE(decoder.take().empty());
    now += ending.pauseMs;
    decoder.tick(now - 1);
    // Feeding nothing must not count as a sign of life. If it moved the deadline, the tick a
    // millisecond later would not end the paste and the check for no deadline would fail.
    decoder.feed("", now - 1);
    if (ending.pauseMs > 0) {
      // Still in the paste until the pause has lasted its time.
      EXPECT_TRUE(decoder.deadline());
      // Exactly pasteIdleMs after the last block: the paste ends here without its marker.
      decoder.tick(now);
    }
    EXPECT_FALSE(decoder.deadline()) << ending.what;
    // An arrow's sequence would be text inside a paste, so getting the Up key shows that the paste
    // is really over.
    decoder.feed("x\x1B[A", now);
    EXPECT_EQ(describe(decoder.take()), (Events{typed('x'), extended(scan::kUp)})) << ending.what;
  }
}

// Past its last key a paste's text is passed over in bulk up to each ESC: the end marker is still found however
// the bytes come (whole, or cut anywhere), and what comes after it is typed again.
TEST(InputDecoder, APastePastItsLastKeyStillEndsAtItsMarker) {
  // Without the Alt scan code 17 that a typed é carries in the table: pasted text is never a guess
  // at Alt and a letter.
  const std::string eAcute = key(0x82, 0, true);
  const std::string enter = key('\r', scan::kEnter, true);
  // Each row reaches the limit of three keys before its end marker and has more text after that.
  // In the row with line ends, a, Enter and b are the three: a CR LF pair uses up one key, not
  // two.
  const struct {
    const char* what;
    std::string bytes;
    Events expected;
  } cases[] = {
      {"plain text", kPasteStart + "abcdefgh" + kPasteEnd + "x", {pasted('a'), pasted('b'), pasted('c'), typed('x')}},
      {"the last key a character of two bytes",
       kPasteStart +
           "ab\xC3\xA9\xC3\xA9"
           "cd" +
           kPasteEnd + "x",
       {pasted('a'), pasted('b'), eAcute, typed('x')}},
      {"line ends", kPasteStart + "a\r\nb\r\n\r\nc" + kPasteEnd + "x", {pasted('a'), enter, pasted('b'), typed('x')}},
      {"markers that are not the end after the last key",
       kPasteStart + "abc\x1B[201x\x1B[20d\x1B\x1B[201" + kPasteEnd + "\x1B[A",
       {pasted('a'), pasted('b'), pasted('c'), extended(scan::kUp)}},
      {"a character cut by the end marker",
       kPasteStart + "abcd\xE2\x82" + kPasteEnd + "x",
       {pasted('a'), pasted('b'), pasted('c'), typed('x')}},
  };
  for (const auto& c : cases) {
    // Whole, byte by byte and in threes. The end marker has six bytes, so pieces of three split it
    // in different places depending on the length of the text before it.
    for (const std::size_t piece : {c.bytes.size(), std::size_t{1}, std::size_t{3}}) {
      InputDecoder decoder(InputDecoder::Options{.maxPastedKeys = 3});
      // All at time 0 and without a tick, so only the marker can end the paste. substr() shortens
      // the last piece where fewer bytes are left.
      for (std::size_t at = 0; at < c.bytes.size(); at += piece) decoder.feed(c.bytes.substr(at, piece), 0);
      EXPECT_EQ(describe(decoder.take()), c.expected) << c.what << ", in pieces of " << piece;
      // A deadline left over would mean that the decoder still takes itself to be inside the paste
      // or a sequence.
      EXPECT_FALSE(decoder.deadline()) << c.what << ", in pieces of " << piece;
    }
  }
}

TEST(InputDecoder, APasteWaitsForItsEndWhileBytesKeepComing) {
  InputDecoder decoder(InputDecoder::Options{.escapeTimeoutMs = 35, .pasteIdleMs = 1000});
  decoder.feed(kPasteStart + "a", 0);
  // Inside a paste the idle time applies and not the Esc timeout, so this is 0 + 1000.
  EXPECT_EQ(decoder.deadline(), 1000u);
  decoder.feed("\x1B[20", 900);  // an end marker cut short: no Esc timeout inside a paste
  EXPECT_EQ(decoder.deadline(), 1900u);
  decoder.tick(1899);
  // Finishes the marker begun at 900, one millisecond before the wait ends, so the b after it is
  // typed and not pasted.
  decoder.feed("1~b", 1899);
  EXPECT_EQ(describe(decoder.take()), (Events{pasted('a'), typed('b')}));
}

// A flush of the keyboard drops what is still arriving too; a reply under way is still read to its end.
TEST(InputDecoder, WhatIsPendingWhenDiscardedGivesNoKey) {
  struct Case {
    const char* what;
    std::string before;  // fed, then discardPending
    std::string after;   // fed after it, the pause after that
    // The keys from before the discard and from after it, in that order.
    Events expected;
  };
  // The tail of a discarded sequence goes with it: after ESC [ 1 ; the bytes 5A give nothing,
  // rather than a typed 5 and A. A colour answer cut short still swallows the rest up to its ST,
  // and just the a behind it is typed.
  const std::vector<Case> cases = {
      {"a lone Esc", "\x1B", "", {}},
      {"a lone Esc, then a letter within its timeout", "\x1B", "x", {}},
      {"Esc Esc: the second is discarded too", "\x1B\x1B", "", {kEsc}},
      {"a key's sequence cut short", "\x1B[1;", "5A", {}},
      {"a character cut short", "\xC3", "\xA9", {}},
      {"Alt-O waiting for the pause", "\x1BO", "", {}},
      {"a reply under way is read to its end, not typed", "\x1B]4;1;rgb:00", "00/0000/0000\x1B\\a", {typed('a')}},
      {"nothing pending: the next keys are keys", "", "\x1B[Ab", {extended(scan::kUp), typed('b')}},
      {"keys after the discarded one are keys", "\x1B[", "A\x1B[B", {extended(scan::kDown)}},
  };
  for (const Case& c : cases) {
    InputDecoder decoder;
    decoder.feed(c.before, 100);
    // Taken before the discard, so that keys already decided are seen on their own: of two ESCs
    // the first is out by now and only the second is still pending.
    const Events before = describe(decoder.take());
    decoder.discardPending();
    // Only 10 ms later, so an x still counts as the second half of the discarded ESC and
    // disappears with it.
    decoder.feed(c.after, 110);
    // Far enough on for anything still waiting to run out, so a key that was merely held back
    // would show up here.
    decoder.tick(10'000);
    Events all = before;
    for (const std::string& e : describe(decoder.take())) all.push_back(e);
    EXPECT_EQ(all, c.expected) << c.what;
    // Discarding must not outlast the sequence it was meant for. A later ESC, left alone until the
    // tick at 30,000, has to come out as the Esc key.
    decoder.feed("\x1B", 20'000);
    decoder.tick(30'000);
    EXPECT_EQ(describe(decoder.take()), Events{kEsc}) << c.what << ": the next Esc is a key again";
  }
}

// The terminal's description names its keys: its sequences are read as those keys, before any built-in reading.
TEST(InputDecoder, KeysLearnedFromTheTerminalWinOverTheBuiltInReading) {
  InputDecoder decoder;
  // Some of these contradict the built-in reading on purpose: ESC [ [ E is F5 in the table above
  // and Home here. For the sequence named twice, F5 comes out and F6 does not.
  decoder.learnKeys({{"\x1B[P", NamedKey::del},
                     {"\x1B[4h", NamedKey::insert},
                     {"\x1BOw", NamedKey::f9},
                     {"\x1B[[E", NamedKey::home},
                     {"\x1B[Z", NamedKey::backTab},
                     {"\x1B[5z", NamedKey::f5},  // named twice: the first naming holds
                     {"\x1B[5z", NamedKey::f6},
                     {"\x1B", NamedKey::f1}});  // too short to be a key's sequence: not learned
  // The sequences not learned keep their built-in keys: ESC [ Q is F2, ESC [ 2 ~ is Ins, and ESC [
  // 1 ; 2 P is still Shift-F1 although plain ESC [ P is now Del. A learned sequence matches as a
  // whole and does not change its modified forms.
  decoder.feed("\x1B[P\x1B[4h\x1BOw\x1B[[E\x1B[Z\x1B[Q\x1B[2~\x1B[1;2P\x1B[5z", 0);
  // Lets anything half matched run out, so that a sequence left pending would add keys and fail
  // the comparison.
  decoder.tick(1000);
  EXPECT_EQ(describe(decoder.take()),
            (Events{extended(scan::kDel), extended(scan::kIns), extended(0x43), extended(scan::kHome), kShiftTab,
                    extended(0x3C), extended(scan::kIns), extended(0x54), extended(0x3F)}));
}

}  // namespace
}  // namespace quindle::platform::terminal
