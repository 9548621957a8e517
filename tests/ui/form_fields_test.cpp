// The form's input fields on their own: editing keys, what each kind accepts, the values they give back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/date_field.h"
#include "ui/day_number.h"
#include "ui/integer_field.h"
#include "ui/picture_field.h"
#include "ui/text_field.h"

namespace quindle::ui {
namespace {

// Keys go straight to the field, with no form between, so nothing here signals the arrival of the
// focus; a test that needs the first-key rule calls focusArrives() itself beforehand.
void pressAll(EditField& field, const std::vector<KeyCode>& keys) {
  for (KeyCode k : keys) field.handleKey(k);
}

// Reading each character as unsigned keeps codes above 127 positive: 0x82 stays 0x82 where a
// signed char would turn negative.
std::vector<KeyCode> typed(const std::string& text) {
  std::vector<KeyCode> keys;
  for (unsigned char c : text) keys.push_back(c);
  return keys;
}

TEST(EditField, KeysEditTheTextInOverwriteOrInsertMode) {
  struct Case {
    const char* what;
    std::string start;
    std::vector<KeyCode> keys;
    std::string text;
    std::size_t cursor;
  };
  const std::vector<Case> cases = {
      {"a typed character replaces the one under the cursor", "abcd", {'X', 'Y'}, "XYcd", 2},
      {"typing past the end appends", "ab", {kEnd, 'c', 'd'}, "abcd", 4},
      {"Ins inserts before the cursor", "abcd", {kRight, kIns, 'X'}, "aXbcd", 2},
      {"Ins twice overwrites again", "abcd", {kIns, kIns, 'X'}, "Xbcd", 1},
      {"Del takes the character under the cursor", "abcd", {kRight, kDel}, "acd", 1},
      {"Backspace takes the one before it", "abcd", {kEnd, kBackspace}, "abc", 3},
      {"Backspace at the start does nothing", "abcd", {kBackspace}, "abcd", 0},
      {"Left stops at the start, Right at the end", "ab", {kLeft, kRight, kRight, kRight, kRight}, "ab", 2},
      {"Home goes back to the start", "abcd", {kEnd, kHome, 'Z'}, "Zbcd", 1},
      // A full field keeps its cursor on the last cell: typing there replaces the last character.
      {"a full field overwrites its last character", "abcdefgh", {kEnd, 'X', 'Y'}, "abcdefgY", 7},
      {"a full field refuses an insert", "abcdefgh", {kIns, 'X'}, "abcdefgh", 0},
      {"control characters are not text", "ab", {1, 0x1B, 0x7F, 0x1F}, "ab", 0},
      {"code page 437 letters are text", "", {0x82, 0x81, 0xA4}, "\x82\x81\xA4", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new field for each case, so insert mode or a moved cursor never carries over. Its limit of
    // 8 characters is what makes "abcdefgh" full: End lands on index 7, X replaces the h, and Y
    // then replaces the X because the cursor can't go further.
    TextField field(1, 1, 8, 8);
    field.setText(c.start);
    pressAll(field, c.keys);
    EXPECT_EQ(field.text(), c.text);
    EXPECT_EQ(field.cursorIndex(), c.cursor);
  }
}

TEST(EditField, FirstKeyRuleErasesOnlyWhenTheFirstKeyTypes) {
  struct Case {
    const char* what;
    std::vector<KeyCode> keys;
    std::string text;
  };
  // Any first key uses up the rule, even one that types nothing. Del turns "Ada" into "da" and E
  // then overwrites the d, giving "Ea"; Right moves to index 1, where x overwrites the d, giving
  // "Axa".
  const Case cases[] = {
      {"a letter first replaces the old text", {'Z', 'o', 'e'}, "Zoe"},
      {"End first, then typing appends", {kEnd, '!', '!'}, "Ada!!"},
      {"Del first edits the old text", {kDel, 'E'}, "Ea"},
      {"Right first keeps the text", {kRight, 'x'}, "Axa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextField field(1, 1, 20, 20);
    field.setEraseOnFirstKey(true);
    field.setText("Ada");
    field.focusArrives();
    pressAll(field, c.keys);
    EXPECT_EQ(field.text(), c.text);
  }
  // The rule holds again each time the focus arrives, and never for a field without it.
  TextField field(1, 1, 20, 20);
  field.setEraseOnFirstKey(true);
  field.setText("Ada");
  field.focusArrives();
  // End spends the rule, so the m is appended and the text is "Adam". The second arrival arms the
  // rule again, and B replaces the whole text.
  pressAll(field, {kEnd, 'm'});
  field.focusArrives();
  field.handleKey('B');
  EXPECT_EQ(field.text(), "B");
  TextField plain(1, 1, 20, 20);
  plain.setText("Ada");
  plain.focusArrives();
  plain.handleKey('B');
  EXPECT_EQ(plain.text(), "Bda");
}

TEST(EditField, TheCursorStandsOnItsCellInTheShapeOfTheMode) {
  TextField field(14, 2, 20, 20);
  field.setText("Ada");
  pressAll(field, {kEnd});
  // The place is optional, so this must stop the test before the lines below dereference it. With
  // three characters the cursor after End is at index 3, column 14 + 3 = 17.
  ASSERT_TRUE(field.cursorPlace());
  EXPECT_EQ(field.cursorPlace()->column, 17);
  EXPECT_EQ(field.cursorPlace()->row, 2);
  EXPECT_EQ(field.cursorPlace()->shape, platform::CursorShape::underline);
  field.handleKey(kIns);
  EXPECT_EQ(field.cursorPlace()->shape, platform::CursorShape::block);

  // A text longer than its field scrolls so that the cursor stays inside the field.
  TextField narrow(10, 1, 4, 10);
  // Eight characters in four cells, with room for ten: End puts the cursor at index 8, which would
  // be column 18 without scrolling. It is held on the last cell, 10 + 4 - 1 = 13.
  narrow.setText("abcdefgh");
  pressAll(narrow, {kEnd});
  EXPECT_EQ(narrow.cursorPlace()->column, 13);
  pressAll(narrow, {kHome});
  EXPECT_EQ(narrow.cursorPlace()->column, 10);
}

TEST(PictureField, EntriesTakeDigitsAndTheCursorSkipsTheLiterals) {
  // Only the # cells are entries, and text() leaves the literals out. Counting cells from 0, the
  // entries are 1-3, 5-7 and 9-12, so the cursor index counts entries while the column counts
  // cells: index 3 is cell 5.
  PictureField phone(14, 6, "(###)###-####");
  pressAll(phone, typed("5551234567"));
  EXPECT_EQ(phone.text(), "5551234567");
  EXPECT_EQ(phone.cursorPlace()->column, 14 + 12) << "the last entry, after the dash";
  pressAll(phone, {kHome, kRight, kRight, kRight});
  EXPECT_EQ(phone.cursorPlace()->column, 14 + 5) << "past the closing bracket";

  PictureField other(1, 1, "(###)###-####");
  pressAll(other, typed("a5-.b"));
  EXPECT_EQ(other.text(), "5-.") << "a minus sign and the decimal point pass, letters do not";
  // A click on a literal puts the cursor on the next entry.
  PictureField clicked(1, 1, "(###)###-####");
  clicked.setText("5551234567");
  // Cell 4 is the closing bracket; the next entry is the fourth digit, index 3.
  clicked.click(1 + 4, 1);
  EXPECT_EQ(clicked.cursorIndex(), 3u);
}

TEST(IntegerField, OnlyANumberInTheRangePasses) {
  struct Case {
    std::vector<KeyCode> keys;
    std::optional<long> value;  // what the field holds; none when empty
    bool refused;
  };
  // Each case starts from "48" with the cursor on the 4. '5' gives "58" and Del removes the 8,
  // leaving 5, just below the range; the same keys with '6' give the lowest accepted value. In the
  // full field End stays on the 8, so '7' makes 47.
  const Case cases[] = {
      {{'5', kDel}, 5, true},   {{'6', kDel}, 6, false}, {{'9', '9'}, 99, false}, {{kDel, kDel}, std::nullopt, true},
      {{'x', '-'}, 48, false},  // letters and a minus sign are not typed into a range above zero
      {{kEnd, '7'}, 47, false},
  };
  for (const Case& c : cases) {
    IntegerField field(20, 2, 2, 2, 6, 99, 48);
    pressAll(field, c.keys);
    SCOPED_TRACE(field.text());
    // value() reports the number even when it is out of range, so a caller has to look at
    // refusal() as well; an empty refusal means the value is accepted.
    EXPECT_EQ(field.value(), c.value);
    EXPECT_EQ(!field.refusal().empty(), c.refused);
  }
  // The starting value is not pulled into the range: 5 is kept and refused like a typed one.
  IntegerField field(20, 2, 2, 2, 6, 99, 5);
  const std::vector<std::string> lines = {
      "", "  The number you entered is out of range. ", "  Enter a number in the following range: ", " ", " 6 - 99",
      ""};
  EXPECT_EQ(field.refusal(), lines);
}

TEST(DateField, AnUntouchedDateComesBackAsGivenATypedOneFollowsTheWindow) {
  // Both dates have years that the two-digit rule would read differently: 15 as 2015 and 26 as
  // 1926. They come back right only if the field remembers the day it was given.
  const std::int32_t in1915 = dayNumberOf({1915, 3, 14});
  const std::int32_t today = dayNumberOf({2026, 12, 22});
  struct Case {
    const char* what;
    std::int32_t given;
    std::vector<KeyCode> keys;
    std::optional<std::int32_t> day;  // none: refused
  };
  // Typed years up to 19 fall in the 2000s and those from 20 on in the 1900s. In the edit-back
  // case End stands on the last digit, '6' makes "031416" and '5' restores "031415", which counts
  // as unchanged and so means 1915 again.
  const std::vector<Case> cases = {
      {"1915 shown as 03/14/15 stays 1915", in1915, {}, in1915},
      {"today, for an unset birth date, stays this year", today, {}, today},
      {"editing back to the same text keeps the exact day", in1915, {kEnd, '6', '5'}, in1915},
      {"12/22/26 typed is 1926", in1915, typed("122226"), dayNumberOf({1926, 12, 22})},
      {"02/29/00 is 2000, a leap year", today, typed("022900"), dayNumberOf({2000, 2, 29})},
      {"19 is still 2019", today, typed("010119"), dayNumberOf({2019, 1, 1})},
      {"20 is 1920", today, typed("010120"), dayNumberOf({1920, 1, 1})},
      {"02/29/99 does not exist", today, typed("022999"), std::nullopt},
      {"month 13 does not exist", today, typed("130180"), std::nullopt},
      {"day 31 of April does not exist", today, typed("043180"), std::nullopt},
      {"an emptied field is 1 January 1980", today, {kDel, kDel, kDel, kDel, kDel, kDel}, kFirstOf1980},
      {"a field half emptied is no date", today, {kDel, kDel}, std::nullopt},
      {"letters are not typed", today, {'a', '/', '-'}, today},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DateField field(14, 4, c.given);
    pressAll(field, c.keys);
    EXPECT_EQ(field.dayNumber(), c.day);
    // The refusal and the missing day must agree: a date is refused exactly when dayNumber() has
    // no value.
    EXPECT_EQ(field.refusal().empty(), c.day.has_value());
  }
  // A fixed number pins the day count itself; the cases above mostly compare results of
  // dayNumberOf with each other and could miss a shift of its starting point.
  EXPECT_EQ(kFirstOf1980, 2444240);
  DateField shown(14, 4, in1915);
  EXPECT_EQ(shown.text(), "031415");
  DateField refused(14, 4, today);
  // The two digits overwrite the month of "122226", giving "132226", which is refused for month
  // 13.
  pressAll(refused, typed("13"));
  const std::vector<std::string> lines = {
      "", "  The date you entered is invalid. ", "  Enter a date in the format:", " ", "       MM/DD/YY", ""};
  EXPECT_EQ(refused.refusal(), lines);
}

}  // namespace
}  // namespace quindle::ui
