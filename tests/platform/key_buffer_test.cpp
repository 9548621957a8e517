/*
 * Exercises KeyBuffer by feeding it hand-made key presses and clicks through arrive and then
 * draining it. Keys can be drained byte by byte with readChar or as whole events with readEvent,
 * and both take from the same waiting input. The order of calls within a test matters, because
 * each read changes what the later checks of room and waiting input see.
 */
#include "platform/key_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace quindle::platform {
namespace {

// Leaves kind at its default, so the tests rely on a fresh InputEvent being a key.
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
  buffer.arrive(key('a', 0x1E));
  buffer.arrive(key(0, 0x48));
  buffer.arrive(key(13, 0x1C));
  EXPECT_EQ(buffer.readChar(), 'a');
  EXPECT_EQ(buffer.readChar(), 0);
  EXPECT_TRUE(buffer.keyWaiting());  // the scan code still waits
  EXPECT_EQ(buffer.readChar(), 0x48);
  EXPECT_EQ(buffer.readChar(), 13);
  EXPECT_FALSE(buffer.keyWaiting());
}

TEST(KeyBufferTest, KeysPastFifteenWaitBehindInOrderAndTheRoomSaysSo) {
  KeyBuffer buffer;
  EXPECT_EQ(buffer.room(), 15U);
  // Keys 16 to 20 arrive with no room left; room stays at 0 rather than wrapping below it, while
  // waiting counts all 20.
  for (int i = 0; i < 20; ++i) buffer.arrive(key(static_cast<std::uint8_t>('a' + i), 0));
  EXPECT_EQ(buffer.room(), 0U);
  EXPECT_EQ(buffer.waiting(), 20U);
  std::string read;
  while (buffer.keyWaiting()) read.push_back(static_cast<char>(buffer.readChar()));
  EXPECT_EQ(read, "abcdefghijklmnopqrst");
  EXPECT_EQ(buffer.room(), 15U);
}

TEST(KeyBufferTest, WhileTheScreenIsHiddenKeysWaitAndClicksAreDropped) {
  KeyBuffer buffer;
  buffer.arrive(key('a', 0x1E));  // typed on a screen that could be seen
  buffer.setScreenHidden(true);
  buffer.arrive(key('b', 0x30));
  buffer.arrive(click(3, 4));
  EXPECT_EQ(buffer.readChar(), 'a');
  // The held 'b' is not reported while the screen is hidden, although it still takes a place.
  EXPECT_FALSE(buffer.anyWaiting());
  EXPECT_EQ(buffer.room(), 14U);  // the held key counts against the fifteen
  buffer.setScreenHidden(false);
  EXPECT_TRUE(buffer.keyWaiting());
  EXPECT_EQ(buffer.readEvent().key.character, 'b');
  EXPECT_FALSE(buffer.anyWaiting()) << "the click aimed at the hidden screen is gone";
}

TEST(KeyBufferTest, EventsComeKeysFirstThenTheMouseInArrivalOrder) {
  KeyBuffer buffer;
  buffer.arrive(click(3, 4));
  buffer.arrive(key(0, 0x3B));
  buffer.arrive(click(5, 6));
  EXPECT_EQ(buffer.readChar(), 0);  // half of F1 read the DOS way
  InputEvent e = buffer.readEvent();
  EXPECT_EQ(e.kind, InputEvent::Kind::key);
  EXPECT_EQ(e.key, (KeyEvent{0x3B, 0}));  // the rest of it, as a key of its own
  // This click arrived before the key but is read after it, since keys go first.
  e = buffer.readEvent();
  EXPECT_EQ(e.kind, InputEvent::Kind::mouse);
  EXPECT_EQ(e.mouse.column, 3);
  // Mouse events do not count for keyWaiting, so a caller that also wants clicks has to ask
  // anyWaiting.
  EXPECT_FALSE(buffer.keyWaiting());
  EXPECT_TRUE(buffer.anyWaiting());
  EXPECT_EQ(buffer.readEvent().mouse.column, 5);
  EXPECT_FALSE(buffer.anyWaiting());
}

}  // namespace
}  // namespace quindle::platform
