// Code page 437, the PC's character set, to and from Unicode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quindle::platform {

// The glyph a PC shows for the byte: never a control character (0x00 is a blank, 0x01 is U+263A, ...).
char32_t cp437ToUnicode(std::uint8_t byte);

// The code page 437 byte that shows this character, for typed text: printable ASCII and 0x80..0xFF only;
// nothing for control characters or characters the code page lacks.
std::optional<std::uint8_t> unicodeToCp437(char32_t codePoint);

// Writes the UTF-8 form of codePoint to out (room for 4 bytes) and returns its length.
std::size_t encodeUtf8(char32_t codePoint, char* out);

// A code page 437 text as UTF-8, glyph for glyph.
std::string cp437ToUtf8(std::string_view text);

}  // namespace quindle::platform
