// The title tune as the program carries it: the header and notes in the stored tune format, read in place.
#pragma once

#include <cstdint>
#include <span>

namespace quindle::sound {

std::span<const std::uint8_t> titleTuneBytes();

}  // namespace quindle::sound
