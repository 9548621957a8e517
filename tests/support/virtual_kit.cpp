#include "support/virtual_kit.h"

namespace quindle::test_support {

void applyProgramLook(ui::Kit& kit) {
  kit.setWindowLook(0x19, 0x1F, 0x1A, 0x1A);
  kit.setMenuLook({0x70, 0x70, 0x70, 0x24, 0x20, 0x74, 0x70, 0x78});
  kit.setFormColours(1, 0x1F, 0x1F, 0x1F, 0x1F);
  kit.setFormColours(5, 0x70, 0x70, 0x70, 0x70);
  kit.setFormColours(3, 0x1F, 0x1E, 0x1A, 0x15);
  kit.setShadowStyle(ui::ShadowStyle::rightBelow, 0x08, 0x20);
}

std::string VirtualKit::text(int column, int row, int length) {
  std::string s;
  for (int c = column; c < column + length; ++c) s.push_back(static_cast<char>(frame().at(c, row).character));
  return s;
}

void VirtualKit::fillWithPattern() {
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    for (int column = 1; column <= platform::kScreenColumns; ++column) {
      frame().at(column, row) = {static_cast<std::uint8_t>('!' + (column * 7 + row * 3) % 90),
                                 static_cast<std::uint8_t>(0x10 + (column + row) % 0x60)};
    }
  }
}

}  // namespace quindle::test_support
