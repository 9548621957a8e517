// The kit's look: the colours new windows and menus get, the input-form colours and the window shadow.
#pragma once

#include <array>
#include <cstdint>

namespace quindle::ui {

struct WindowLook {
  std::uint8_t border = 0x1F;
  std::uint8_t body = 0x1F;
  std::uint8_t title = 0x1E;
  std::uint8_t icons = 0x1E;
};

struct MenuLook {
  std::uint8_t border = 0x70;        // pull-down frame and separator lines
  std::uint8_t title = 0x70;         // pull-down title
  std::uint8_t icons = 0x70;         // pull-down icons
  std::uint8_t highlightHot = 0x4E;  // highlighted heading or entry: hot-key letter
  std::uint8_t highlight = 0x4F;     // highlighted heading or entry: text
  std::uint8_t normalHot = 0x74;     // other headings and entries: hot-key letter
  std::uint8_t normal = 0x70;        // other text, free part of the bar, pull-down interior
  std::uint8_t inactive = 0x78;      // entries that cannot be chosen
};

// Five groups of four attributes: text without focus, its hot key, text with focus, its hot key.
struct FormColours {
  enum Group { labels = 0, buttons = 1, choices = 2, spare = 3, fields = 4 };
  std::array<std::array<std::uint8_t, 4>, 5> groups{{
      {0x1F, 0x1F, 0x1F, 0x1F},
      {0x20, 0x2E, 0x2F, 0x2E},
      {0x1F, 0x1E, 0x1A, 0x15},
      {0x1F, 0x1E, 0x1A, 0x15},
      {0x70, 0x70, 0x70, 0x78},
  }};
  std::uint8_t description = 0;  // 0: descriptions keep the colours on screen
  // Group numbers 1..5 as callers count them.
  std::array<std::uint8_t, 4>& group(int number) { return groups[static_cast<std::size_t>(number - 1)]; }
  const std::array<std::uint8_t, 4>& group(int number) const { return groups[static_cast<std::size_t>(number - 1)]; }
};

struct ShadowStyle {
  enum Position : std::uint8_t { none = 0, leftBelow = 1, leftAbove = 2, rightBelow = 3, rightAbove = 4 };
  Position position = rightBelow;
  std::uint8_t attribute = 0x08;
  std::uint8_t character = 0x20;  // 0x20: only the attribute of the shadow cells changes
  int width = 2;                  // columns
  int depth = 1;                  // rows
};

struct KitLook {
  WindowLook window;
  MenuLook menu;
};

}  // namespace quindle::ui
