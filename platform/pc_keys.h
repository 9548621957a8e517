// PC keyboard scan codes, as the BIOS reports them with each key.
#pragma once

#include <cstdint>

namespace quindle::platform::scan {

inline constexpr std::uint8_t kEsc = 0x01;
inline constexpr std::uint8_t kBackspace = 0x0E;
inline constexpr std::uint8_t kTab = 0x0F;  // Shift-Tab too, with character 0
inline constexpr std::uint8_t kEnter = 0x1C;
inline constexpr std::uint8_t kSpace = 0x39;
inline constexpr std::uint8_t kF1 = 0x3B;       // F1..F10 are 0x3B..0x44
inline constexpr std::uint8_t kF11 = 0x85;      // F11, F12: 0x85, 0x86
inline constexpr std::uint8_t kShiftF1 = 0x54;  // ..0x5D; Shift-F11, F12: 0x87, 0x88
inline constexpr std::uint8_t kCtrlF1 = 0x5E;   // ..0x67; Ctrl-F11, F12: 0x89, 0x8A
inline constexpr std::uint8_t kAltF1 = 0x68;    // ..0x71; Alt-F11, F12: 0x8B, 0x8C
inline constexpr std::uint8_t kHome = 0x47;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kPgUp = 0x49;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kPgDn = 0x51;
inline constexpr std::uint8_t kIns = 0x52;
inline constexpr std::uint8_t kDel = 0x53;
inline constexpr std::uint8_t kAlt1 = 0x78;  // Alt-1..Alt-9, Alt-0: 0x78..0x81

// The scan code of the key that types this character on a US keyboard, shifted or not; 0 when none.
std::uint8_t scanCodeOf(char character);

// Alt + a letter or digit: the scan code the BIOS gives (character 0); 0 for other characters.
std::uint8_t altScanCodeOf(char letterOrDigit);

}  // namespace quindle::platform::scan
