/*
 * Converts a ProfileRecord to its 72 file bytes and back, both directions sharing one set of
 * offsets. Decoding stores each text twice, as a string and as the raw 21-byte field; encoding
 * compares the two to decide whether the raw bytes can go back or a new field must be built.
 * Numbers pass through without a range check, and neither direction reports an error.
 */
#include "profile/profile_record.h"

#include <algorithm>

namespace quindle::profile {
namespace {

// Fields are packed without padding, each offset being the previous one plus that field's size: 0
// + 21 = 21, 21 + 4 = 25, 25 + 2 = 27, up to 71 + 1 = 72. Changing one misreads existing files.
constexpr std::size_t kNameAt = 0;
constexpr std::size_t kBirthDateAt = 21;
constexpr std::size_t kSexAt = 25;
constexpr std::size_t kPhoneAt = 27;
constexpr std::size_t kFavouriteColourAt = 48;
constexpr std::size_t kHighNumberAt = 69;
constexpr std::size_t kMusicAtStartAt = 71;

using TextField = std::array<std::uint8_t, kTextFieldSize>;

std::uint16_t readU16(std::span<const std::uint8_t, kProfileSize> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t readU32(std::span<const std::uint8_t, kProfileSize> bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Takes i from 3 down to 0; the test precedes the decrement because an unsigned i cannot go
  // below 0.
  for (std::size_t i = 4; i-- > 0;) value = (value << 8) | bytes[at + i];
  return value;
}

void writeU16(ProfileBytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void writeU32(ProfileBytes& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

// The stored length byte is kept clamped, so the kept bytes always describe a field the program could write.
void readText(std::span<const std::uint8_t, kProfileSize> bytes, std::size_t at, std::string& text, TextField& kept) {
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kTextFieldSize, kept.begin());
  kept[0] = std::min<std::uint8_t>(kept[0], kTextCapacity);
  text.assign(kept.begin() + 1, kept.begin() + 1 + kept[0]);
}

bool stillAsRead(const std::string& text, const TextField& kept) {
  // Comparing sizes first keeps std::equal inside the kept field. Where char is signed, byte 0x81
  // would without the cast be -127 against 129.
  return text.size() == kept[0] && std::equal(text.begin(), text.end(), kept.begin() + 1,
                                              [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

void writeText(ProfileBytes& bytes, std::size_t at, const std::string& text, const TextField& kept) {
  auto field = bytes.begin() + static_cast<std::ptrdiff_t>(at);
  // In a default record the empty text matches the zeroed kept bytes. A 25-character text cannot
  // match a kept length of at most 20, so it is cut below.
  if (stillAsRead(text, kept)) {
    std::copy(kept.begin(), kept.end(), field);
    return;
  }
  // New text: the bytes after it stay zero, so nothing of an older text lingers in the file.
  const std::size_t length = std::min(text.size(), kTextCapacity);
  field[0] = static_cast<std::uint8_t>(length);
  std::copy_n(text.begin(), length, field + 1);
}

}  // namespace

ProfileRecord defaultProfile() { return ProfileRecord{}; }

ProfileBytes encodeProfile(const ProfileRecord& record) {
  // The zero fill is required, as writeText does not touch the bytes after a new text.
  ProfileBytes bytes{};
  writeText(bytes, kNameAt, record.name, record.kept.name);
  writeU32(bytes, kBirthDateAt, static_cast<std::uint32_t>(record.birthDate));
  writeU16(bytes, kSexAt, record.sex);
  writeText(bytes, kPhoneAt, record.phone, record.kept.phone);
  writeText(bytes, kFavouriteColourAt, record.favouriteColour, record.kept.favouriteColour);
  writeU16(bytes, kHighNumberAt, record.highNumber);
  bytes[kMusicAtStartAt] = record.musicAtStart ? 1 : 0;
  return bytes;
}

ProfileRecord decodeProfile(std::span<const std::uint8_t, kProfileSize> bytes) {
  ProfileRecord record;
  readText(bytes, kNameAt, record.name, record.kept.name);
  // The casts through uint32_t here and in encodeProfile bring a negative value back unchanged.
  record.birthDate = static_cast<std::int32_t>(readU32(bytes, kBirthDateAt));
  record.sex = readU16(bytes, kSexAt);
  readText(bytes, kPhoneAt, record.phone, record.kept.phone);
  readText(bytes, kFavouriteColourAt, record.favouriteColour, record.kept.favouriteColour);
  record.highNumber = readU16(bytes, kHighNumberAt);
  record.musicAtStart = bytes[kMusicAtStartAt] != 0;
  return record;
}

}  // namespace quindle::profile
