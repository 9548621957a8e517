#include "ui/keys.h"

#include "platform/pc_keys.h"

namespace quindle::ui {

KeyCode keyCodeOf(platform::KeyEvent key) {
  return key.character != 0 ? key.character : static_cast<KeyCode>(256 + key.scanCode);
}

platform::KeyEvent keyEventOf(KeyCode code) {
  if (code >= 256) return {0, static_cast<std::uint8_t>(code - 256)};
  const char c = static_cast<char>(code);
  return {static_cast<std::uint8_t>(code), platform::scan::scanCodeOf(c)};
}

KeyCode altCode(char letterOrDigit) {
  const std::uint8_t scan = platform::scan::altScanCodeOf(letterOrDigit);
  return scan == 0 ? kNoKey : static_cast<KeyCode>(256 + scan);
}

KitEvent kitEventOf(const platform::InputEvent& event) {
  KitEvent e;
  if (event.kind == platform::InputEvent::Kind::key) {
    e.code = keyCodeOf(event.key);
    e.pasted = event.key.pasted;
    if (event.key.altScanCode != 0 && !event.key.pasted) {
      e.typed = event.key.character != 0 ? e.code : kNoKey;
      e.code = static_cast<KeyCode>(256 + event.key.altScanCode);
    }
    return e;
  }
  using platform::MouseAction;
  using platform::MouseButton;
  e.mouse = true;
  e.action = event.mouse.action;
  e.button = event.mouse.button;
  e.column = event.mouse.column;
  e.row = event.mouse.row;
  if (e.action == MouseAction::doubleClick && e.button == MouseButton::left) {
    e.code = kLeftDoubleClick;
  } else if (e.action == MouseAction::press || e.action == MouseAction::doubleClick) {
    e.code = e.button == MouseButton::left    ? kLeftButton
             : e.button == MouseButton::right ? kRightButton
                                              : kMiddleButton;
  }
  return e;
}

KitEvent readEvent(platform::Input& input, Pastes pastes) {
  for (;;) {
    const KitEvent e = kitEventOf(input.readEvent());
    if (!e.pasted || pastes == Pastes::take) return e;
  }
}

void flushKeyboard(platform::Input& input) {
  // DOS direct console input: every read takes one character, so an extended key goes in two reads.
  while (input.keyWaiting()) input.readChar();
  // A key the terminal has only begun to send (a lone Esc in its timeout) was typed before now as well.
  input.discardUnfinished();
}

}  // namespace quindle::ui
