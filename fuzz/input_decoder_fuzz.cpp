// Fuzz target for the input decoder: arbitrary bytes at arbitrary times, with ticks and origin changes.
// Checks that every event is one the kit can take, that pasted keys are only text, that a due tick always ends
// a pending sequence or paste, and that a reply's kept text stays bounded.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/terminal/input_decoder.h"

namespace {

using quindle::platform::InputEvent;
using quindle::platform::MouseAction;
using quindle::platform::MouseButton;
using quindle::platform::terminal::InputDecoder;

void check(bool condition) {
  if (!condition) std::abort();
}

void checkEvent(const InputEvent& event) {
  if (event.kind == InputEvent::Kind::key) {
    // An extended key needs its scan code; DEL is never typed (Backspace is 8).
    check(event.key.character != 0 || event.key.scanCode != 0);
    check(event.key.character != 0x7F);
    // Pasted text is printable characters and Enter: no extended key, no Esc, Tab or Ctrl key.
    if (event.key.pasted) check(event.key.character >= 0x20 || event.key.character == '\r');
    return;
  }
  check(event.kind == InputEvent::Kind::mouse);
  check(event.mouse.column >= 1 && event.mouse.column <= 80);
  check(event.mouse.row >= 1 && event.mouse.row <= 25);
  check(event.mouse.action <= MouseAction::doubleClick);
  check(event.mouse.button <= MouseButton::middle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  InputDecoder::Options options;
  options.escapeTimeoutMs = input.ConsumeIntegralInRange(0, 100);
  options.doubleClickMs = input.ConsumeIntegralInRange(0, 1000);
  options.pasteIdleMs = input.ConsumeIntegralInRange(0, 2000);
  options.maxPastedKeys = input.ConsumeIntegralInRange(0, 64);
  options.sequenceIdleMs = input.ConsumeIntegralInRange(0, 2000);
  InputDecoder decoder(options);
  if (input.ConsumeBool()) {
    // A terminal's description: sequences the decoder would also read another way.
    decoder.learnKeys({{"\x1b[P", quindle::platform::terminal::NamedKey::del},
                       {"\x1bOM", quindle::platform::terminal::NamedKey::enter},
                       {"\x1b[4h", quindle::platform::terminal::NamedKey::insert}});
  }
  decoder.expectCursorReports(input.ConsumeIntegralInRange(0, 3));

  std::uint64_t now = input.ConsumeIntegral<std::uint32_t>();
  std::size_t bytesFed = 0;
  std::size_t events = 0;
  while (input.remaining_bytes() > 0) {
    const std::uint8_t op = input.ConsumeIntegral<std::uint8_t>();
    now += input.ConsumeIntegralInRange(0, 200);
    switch (op % 4) {
      case 0:
        if (op & 4) {
          decoder.setOrigin(input.ConsumeIntegral<int>(), input.ConsumeIntegral<int>());
        } else {
          decoder.setOrigin(input.ConsumeIntegralInRange(-5, 200), input.ConsumeIntegralInRange(-5, 100));
        }
        break;
      case 1:
        if (op & 8) decoder.discardPending();
        decoder.tick(now);
        break;
      case 2:
        // A due tick must always bring the decoder back to text: nothing stays stuck waiting.
        if (const auto due = decoder.deadline()) {
          decoder.tick(*due);
          check(!decoder.deadline());
          if (*due > now) now = *due;
        }
        break;
      default: {
        const std::string bytes = input.ConsumeRandomLengthString(64);
        bytesFed += bytes.size();
        decoder.feed(bytes, now);
        break;
      }
    }
    for (const InputEvent& event : decoder.take()) {
      checkEvent(event);
      // A paste allowed no keys gives none.
      check(!event.key.pasted || options.maxPastedKeys > 0);
      ++events;
    }
    // Every event takes at least one byte of its own; a reply's text is bounded however long the string was.
    check(events <= bytesFed);
    for (const auto& reply : decoder.takeReplies()) check(reply.text.size() <= 256);
  }
  return 0;
}
