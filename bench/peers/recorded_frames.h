// Frames as the program showed them, each with the DAC registers it was seen through, and a small file format that
// hands them to a player process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/cell.h"
#include "platform/palette.h"

namespace quindle::bench {

struct RecordedFrame {
  platform::Frame frame;
  platform::DacRegisters dac{};
  std::uint32_t atMs = 0;  // when the program showed it, on the machine clock
};

bool writeFrames(const std::filesystem::path& file, const std::vector<RecordedFrame>& frames);
std::vector<RecordedFrame> readFrames(const std::filesystem::path& file);

// The UTF-8 bytes of the frame's visible glyphs (blanks left out): what any terminal program must send at least.
std::size_t glyphBytes(const platform::Frame& frame);

}  // namespace quindle::bench
