// A frame of the text screen drawn as an SVG picture, cell for cell and in the colours the DAC gives, for the
// README's pictures of the program's own screens.
#pragma once

#include <string>

#include "platform/cell.h"
#include "platform/palette.h"

namespace quindle::tools {

struct SvgCell {
  int width = 9;  // pixels, as the VGA's 9x16 text cells
  int height = 16;
};

std::string frameToSvg(const platform::Frame& frame, const platform::DacRegisters& dac, SvgCell cell = {});

}  // namespace quindle::tools
