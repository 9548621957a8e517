/*
 * Pins down the 72-byte profile layout by running encodeProfile and decodeProfile on records and
 * hand-made images. The three texts start at 0, 27 and 48, each a length byte followed by 20
 * bytes, and the numbers between and after them are little-endian. A decoded record also carries
 * the unused bytes of its texts, so an unchanged record encodes to the same image, while a changed
 * text has its unused bytes cleared. No files are involved.
 */
#include "profile/profile_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quindle::profile {
namespace {

// A file image with every text's unused bytes full of leftovers, as a DOS program writes them.
ProfileBytes dirtyImage() {
  ProfileBytes bytes{};
  // Varies from byte to byte, so misplaced leftovers are noticed: byte 1 is 0xA5 ^ 0x25 = 0x80.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 37));
  bytes[0] = 5;    // name length
  bytes[27] = 0;   // phone length: the whole field is leftovers
  bytes[48] = 20;  // favourite colour fills its field
  // The music byte must be 0 or 1 for the image to come back unchanged.
  bytes[71] = 1;
  return bytes;
}

TEST(ProfileRecord, DefaultsAreZeroBytesButHighNumber48) {
  const ProfileRecord record = defaultProfile();
  EXPECT_EQ(record.name, "");
  EXPECT_EQ(record.phone, "");
  EXPECT_EQ(record.favouriteColour, "");
  EXPECT_EQ(record.birthDate, 0);
  EXPECT_EQ(record.sex, 0);
  EXPECT_EQ(record.highNumber, 48);
  EXPECT_FALSE(record.musicAtStart);

  // Everything else must be zero, including the high byte of highNumber at 70 and all unused text
  // bytes.
  ProfileBytes expected{};
  expected[69] = 48;
  EXPECT_EQ(encodeProfile(record), expected);
}

TEST(ProfileRecord, EncodesEachFieldAtItsOffsetLittleEndian) {
  ProfileRecord record;
  record.name = "Ann";
  record.birthDate = 2444240;  // 0x00254BD0, 1 January 1980
  // The two bytes differ, so a swapped order would be seen.
  record.sex = 0x0203;
  record.phone = "5551234";
  // The explicit length 4 is needed, as a string built from the literal alone would stop at the
  // zero byte.
  record.favouriteColour = std::string("Bl\0e", 4);  // a length-prefixed text may hold any byte
  record.highNumber = 0x0163;
  record.musicAtStart = true;
  const ProfileBytes bytes = encodeProfile(record);

  // The text entries run past the last character to show that the following bytes are zero in a
  // record that was never decoded.
  struct Case {
    std::size_t offset;
    std::vector<std::uint8_t> expected;
  } cases[] = {
      {0, {3, 'A', 'n', 'n', 0, 0}},
      {21, {0xD0, 0x4B, 0x25, 0x00}},
      {25, {0x03, 0x02}},
      {27, {7, '5', '5', '5', '1', '2', '3', '4', 0}},
      {48, {4, 'B', 'l', 0, 'e', 0}},
      {69, {0x63, 0x01}},
      {71, {1}},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> got(bytes.begin() + static_cast<std::ptrdiff_t>(c.offset),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(c.offset + c.expected.size()));
    EXPECT_EQ(got, c.expected) << "at offset " << c.offset;
  }
  EXPECT_EQ(decodeProfile(bytes), record);
}

TEST(ProfileRecord, BirthDateIsSigned) {
  ProfileBytes bytes{};
  // Together the four bytes form 0xFFFFFFFE, which is -2 as a signed 32-bit number.
  bytes[21] = 0xFE;
  bytes[22] = bytes[23] = bytes[24] = 0xFF;
  EXPECT_EQ(decodeProfile(bytes).birthDate, -2);
  EXPECT_EQ(encodeProfile(decodeProfile(bytes)), bytes);
}

TEST(ProfileRecord, AnyNonZeroMusicByteReadsAsTrueAndIsWrittenAsOne) {
  struct Case {
    std::uint8_t stored;
    bool music;
    std::uint8_t written;
  } cases[] = {{0, false, 0}, {1, true, 1}, {7, true, 1}, {0xFF, true, 1}};
  for (const Case& c : cases) {
    ProfileBytes bytes{};
    bytes[71] = c.stored;
    // The record keeps just a bool, so the stored 7 or 0xFF is lost and comes out as 1.
    const ProfileRecord record = decodeProfile(bytes);
    EXPECT_EQ(record.musicAtStart, c.music) << int{c.stored};
    EXPECT_EQ(encodeProfile(record)[71], c.written) << int{c.stored};
  }
}

TEST(ProfileRecord, UnchangedRecordComesBackByteForByte) {
  ProfileBytes allZeroTexts{};
  allZeroTexts[69] = 99;
  ProfileBytes full{};
  full.fill(0x41);
  // Texts of exactly 20 characters fill their fields and have no leftovers, the opposite extreme
  // to the all-zero texts above.
  full[0] = full[27] = full[48] = 20;
  full[71] = 0;
  // Decoding must not bring highNumber into range: dirtyImage holds 0xBB5C there and full holds
  // 0x4141, and both have to come back as they were.
  for (const ProfileBytes& image : {dirtyImage(), allZeroTexts, full}) {
    EXPECT_EQ(encodeProfile(decodeProfile(image)), image);
  }
}

TEST(ProfileRecord, ChangedTextIsWrittenWithItsUnusedBytesCleared) {
  const ProfileBytes image = dirtyImage();
  ProfileRecord record = decodeProfile(image);
  ASSERT_EQ(record.name, std::string(image.begin() + 1, image.begin() + 6));
  record.name = record.name.substr(0, 2);  // shortened: the rest of the old name must not linger
  record.favouriteColour = "Red";
  const ProfileBytes bytes = encodeProfile(record);

  ProfileBytes expected = image;
  // Clears the whole 21-byte name field, then puts back the new length and the two characters
  // kept. Bytes 3 to 20, both old characters and leftovers, must be zero.
  std::fill(expected.begin(), expected.begin() + 21, 0);
  expected[0] = 2;
  expected[1] = image[1];
  expected[2] = image[2];
  std::fill(expected.begin() + 48, expected.begin() + 69, 0);
  expected[48] = 3;
  expected[49] = 'R';
  expected[50] = 'e';
  expected[51] = 'd';
  EXPECT_EQ(bytes, expected);  // the untouched phone field keeps its leftovers
}

TEST(ProfileRecord, LengthByteAbove20StaysInsideItsField) {
  // 21 is the smallest length that does not fit, and 255 is the largest a byte can hold.
  for (const std::uint8_t length : {21, 50, 255}) {
    ProfileBytes bytes{};
    // Fills bytes 1 to 20 with the letters a to t, the full name expected below.
    for (std::size_t i = 1; i < 21; ++i) bytes[i] = static_cast<std::uint8_t>('a' + i - 1);
    bytes[0] = bytes[27] = bytes[48] = length;
    bytes[21] = 0x99;  // birthDate right after the name must not be read as text
    bytes[47] = 0x77;  // the last character of phone; 48 begins the next field
    const ProfileRecord record = decodeProfile(bytes);
    EXPECT_EQ(record.name, "abcdefghijklmnopqrst") << int{length};
    EXPECT_EQ(record.phone.size(), 20u) << int{length};
    EXPECT_EQ(record.phone.back(), '\x77') << int{length};
    EXPECT_EQ(record.favouriteColour.size(), 20u) << int{length};

    const ProfileBytes written = encodeProfile(record);
    // The length byte is written as the 20 characters really held, so such an image does not come
    // back byte for byte, though decoding it again gives the same record.
    EXPECT_EQ(written[0], 20) << int{length};
    EXPECT_EQ(written[27], 20) << int{length};
    EXPECT_EQ(written[48], 20) << int{length};
    EXPECT_EQ(written[21], 0x99) << int{length};
    EXPECT_EQ(decodeProfile(written), record) << int{length};
  }
}

TEST(ProfileRecord, TextLongerThanItsFieldKeepsItsFirst20Characters) {
  ProfileRecord record;
  // Written in full, 25 characters would occupy bytes 1 to 25 and overwrite birthDate at 21, which
  // is why its value is checked too.
  record.name = std::string(25, 'x');
  record.birthDate = 1;
  const ProfileBytes bytes = encodeProfile(record);
  EXPECT_EQ(bytes[0], 20);
  EXPECT_EQ(decodeProfile(bytes).name, std::string(20, 'x'));
  EXPECT_EQ(decodeProfile(bytes).birthDate, 1);
}

}  // namespace
}  // namespace quindle::profile
