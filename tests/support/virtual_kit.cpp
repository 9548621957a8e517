/*
 * Gives a test's kit the program's own colour scheme, and reads and fills the frame it draws on.
 */
#include "support/virtual_kit.h"

#include "app/desktop.h"
#include "support/frame_text.h"

namespace quindle::test_support {

void applyProgramLook(ui::Kit& kit) { app::setColourScheme(kit); }

std::string VirtualKit::text(int column, int row, int length) { return frameText(frame(), column, row, length); }

void VirtualKit::fillWithPattern() {
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    for (int column = 1; column <= platform::kScreenColumns; ++column) {
      // Characters stay within 0x21 to 0x7A and attributes within 0x10 to 0x6F; cell (1, 1) gets
      // '+' in 0x12.
      frame().at(column, row) = {static_cast<std::uint8_t>('!' + (column * 7 + row * 3) % 90),
                                 static_cast<std::uint8_t>(0x10 + (column + row) % 0x60)};
    }
  }
}

}  // namespace quindle::test_support
