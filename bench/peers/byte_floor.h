// The fewest bytes that could bring a terminal from one recorded frame to the next: the yardstick every player's
// bytes are held against, computed the same way in every colour mode and for every kind of terminal.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "bench/peers/recorded_frames.h"
#include "platform/terminal/colour_mode.h"

namespace quindle::bench {

// What the terminal offers a program beyond its colour mode (as its answers at start-up tell).
struct FloorTerminal {
  platform::terminal::ColourMode mode = platform::terminal::ColourMode::palette256;
  bool repeat = false;                          // REP (CSI n b)
  bool palette = false;                         // it told its 16 colours, which may then be programmed (OSC 4)
  std::array<platform::Rgb, 16> userPalette{};  // what those 16 show before anything is programmed
};

// Per frame, from a screen whose content is unknown before the first: each changed cell's glyph once (with REP for
// a stretch of one glyph, ECH or EL for blanks, where shorter), each colour the changed cells need set once in its
// shortest SGR form (but for one of each kind the pen may hold from the frame before), one cursor motion (the
// shortest of CUP, CR, LF and the relative moves, or rewriting the cells from anywhere left of it) per stretch of
// changed cells, the cursor's own changes, and one OSC 4 for the palette colours that
// change. A lower bound: no program that draws the same frames on the same terminal sends less.
std::vector<std::size_t> floorBytes(const std::vector<RecordedFrame>& frames, const FloorTerminal& terminal);

// Where a frame's floor goes, for a closer look at a frame that costs more.
struct FloorParts {
  std::size_t palette = 0;  // OSC 4
  std::size_t colours = 0;  // SGR
  std::size_t motions = 0;  // to each stretch of changed cells
  std::size_t cells = 0;    // glyphs, REP, ECH, EL
  std::size_t cursor = 0;   // the cursor's own motion, showing or hiding and shape
  std::size_t total() const { return palette + colours + motions + cells + cursor; }
};
std::vector<FloorParts> floorParts(const std::vector<RecordedFrame>& frames, const FloorTerminal& terminal);

}  // namespace quindle::bench
