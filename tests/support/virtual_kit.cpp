#include "support/virtual_kit.h"

#include "app/desktop.h"

namespace quindle::test_support {

void applyProgramLook(ui::Kit& kit) { app::setColourScheme(kit); }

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
