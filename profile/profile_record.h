// The user profile as the program keeps it, and its 72-byte form in QUINDLE.PRF.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace quindle::profile {

inline constexpr std::size_t kProfileSize = 72;
inline constexpr std::size_t kTextCapacity = 20;                  // characters of a text field
inline constexpr std::size_t kTextFieldSize = 1 + kTextCapacity;  // length byte + characters
inline constexpr std::uint16_t kDefaultHighNumber = 48;
inline constexpr std::uint16_t kLowestHighNumber = 6;  // the range the options dialog offers
inline constexpr std::uint16_t kHighestHighNumber = 99;

using ProfileBytes = std::array<std::uint8_t, kProfileSize>;

// Texts are code page 437 bytes of at most kTextCapacity characters.
struct ProfileRecord {
  std::string name;
  std::int32_t birthDate = 0;  // Julian day number; 0 = not set
  std::uint16_t sex = 0;       // 1 Male, 2 Female, 3 Often; 0 = not set
  std::string phone;
  std::string favouriteColour;
  std::uint16_t highNumber = kDefaultHighNumber;
  bool musicAtStart = false;

  // Each text field as it was read from a file (length byte, then 20 characters). While a text still equals what
  // was read, it is written back with these bytes, so a file loaded and saved unchanged comes back identical down
  // to whatever lay after the text's last character. A text the program has changed is written with the unused
  // bytes cleared.
  struct KeptBytes {
    std::array<std::uint8_t, kTextFieldSize> name{};
    std::array<std::uint8_t, kTextFieldSize> phone{};
    std::array<std::uint8_t, kTextFieldSize> favouriteColour{};
  } kept;

  // Two records are equal when they say the same; the kept bytes are not compared (compare encodings for that).
  friend bool operator==(const ProfileRecord& a, const ProfileRecord& b) {
    return a.name == b.name && a.birthDate == b.birthDate && a.sex == b.sex && a.phone == b.phone &&
           a.favouriteColour == b.favouriteColour && a.highNumber == b.highNumber && a.musicAtStart == b.musicAtStart;
  }
};

// The record used when no profile could be read: 72 zero bytes but for highNumber 48.
ProfileRecord defaultProfile();

// The file form: texts at 0, 27 and 48, birthDate at 21, sex at 25, highNumber at 69, musicAtStart (0 or 1) at
// 71, numbers little-endian. A text longer than 20 characters keeps its first 20.
ProfileBytes encodeProfile(const ProfileRecord& record);

// Reads any 72 bytes. A length byte above 20 (never written by the program) is taken as 20 so a text cannot run
// into the next field; any non-zero byte 71 means true. highNumber comes back as stored.
ProfileRecord decodeProfile(std::span<const std::uint8_t, kProfileSize> bytes);

}  // namespace quindle::profile
