// Fuzz target for the compiled terminfo entry reader: any bytes where an entry should be (TERMINFO is the user's
// to point anywhere). Checks that every string taken lies within the entry and is short, and that only plain
// keypad mode settings come out as the keypad mode.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/terminal/terminfo_keys.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quindle::platform::terminal;
  const std::string_view entry(reinterpret_cast<const char*>(data), size);
  const auto capabilities = terminfoCapabilities(entry);
  for (const auto& [name, value] : capabilities) {
    check(value.size() <= 32 && value.size() < size);
    check(value.find('\0') == std::string::npos);
    check(entry.find(value) != std::string_view::npos);
  }
  const TerminfoKeys keys = checkTerminfoKeys(capabilities);
  for (const LearnedKey& key : keys.keys) check(isKeySequence(key.sequence));
  check(keys.keypadOn.empty() == keys.keypadOff.empty());
  check(keys.keypadOn.empty() || (isKeypadModeString(keys.keypadOn) && isKeypadModeString(keys.keypadOff)));
  return 0;
}
