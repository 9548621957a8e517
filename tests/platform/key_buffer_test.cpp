#include "platform/key_buffer.h"

#include <gtest/gtest.h>

namespace quindle::platform {
namespace {

InputEvent key(std::uint8_t character, std::uint8_t scan) {
  InputEvent e;
  e.key = {character, scan};
  return e;
}

InputEvent click(int column, int row) {
  InputEvent e;
  e.kind = InputEvent::Kind::mouse;
  e.mouse = {MouseAction::press, MouseButton::left, column, row};
  return e;
}

TEST(KeyBufferTest, AnExtendedKeyReadsAsZeroThenItsScanCode) {
  KeyBuffer buffer;
  buffer.add(key('a', 0x1E));
  buffer.add(key(0, 0x48));
  buffer.add(key(13, 0x1C));
  EXPECT_EQ(buffer.readChar(), 'a');
  EXPECT_EQ(buffer.readChar(), 0);
  EXPECT_TRUE(buffer.keyWaiting());  // the scan code still waits
  EXPECT_EQ(buffer.readChar(), 0x48);
  EXPECT_EQ(buffer.readChar(), 13);
  EXPECT_FALSE(buffer.keyWaiting());
}

TEST(KeyBufferTest, FifteenKeysFitAndMoreAreDropped) {
  KeyBuffer buffer;
  for (int i = 0; i < 20; ++i) buffer.add(key(static_cast<std::uint8_t>('a' + i), 0));
  std::string read;
  while (buffer.keyWaiting()) read.push_back(static_cast<char>(buffer.readChar()));
  EXPECT_EQ(read, "abcdefghijklmno");
}

TEST(KeyBufferTest, EventsComeKeysFirstThenTheMouseInArrivalOrder) {
  KeyBuffer buffer;
  buffer.add(click(3, 4));
  buffer.add(key(0, 0x3B));
  buffer.add(click(5, 6));
  EXPECT_EQ(buffer.readChar(), 0);  // half of F1 read the DOS way
  InputEvent e = buffer.readEvent();
  EXPECT_EQ(e.kind, InputEvent::Kind::key);
  EXPECT_EQ(e.key, (KeyEvent{0x3B, 0}));  // the rest of it, as a key of its own
  e = buffer.readEvent();
  EXPECT_EQ(e.kind, InputEvent::Kind::mouse);
  EXPECT_EQ(e.mouse.column, 3);
  EXPECT_FALSE(buffer.keyWaiting());
  EXPECT_TRUE(buffer.anyWaiting());
  EXPECT_EQ(buffer.readEvent().mouse.column, 5);
  EXPECT_FALSE(buffer.anyWaiting());
}

}  // namespace
}  // namespace quindle::platform
