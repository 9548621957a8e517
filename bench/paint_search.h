// An offline painter that searches hard (a wide beam over the order of the runs, with the cursor and the pen as
// state, then moves of runs within the order; short gaps of unchanged cells painted over or not) for the fewest
// bytes that paint a frame's changed cells: what a renderer with time to spare could reach, to hold the renderer's
// own painting against. Each frame's bytes are replayed through a model terminal and checked.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/cell.h"

namespace quindle::bench {

class PaintSearch {
 public:
  // How each cell is to look: its glyph and its terminal colours (the 16 indexed ones).
  struct Look {
    std::uint8_t character = 0x20;
    int foreground = 0;
    int background = 0;
  };
  using Looks = std::array<Look, platform::kScreenCells>;

  PaintSearch(int beam, bool repeat, bool improve) : beam_(beam), repeat_(repeat), improve_(improve) {}

  // The bytes that bring the screen from the looks painted last to these, the cursor left where the frame shows it
  // (when visible): SGR, motions and cells only. Throws std::logic_error when the replay does not show the looks.
  std::string paint(const Looks& looks, const platform::Cursor& cursor);

 private:
  std::string paintFilling(const Looks& looks, const platform::Cursor& cursor, int gap);

  int beam_;
  bool repeat_;
  bool improve_;
  bool known_ = false;
  Looks last_{};
  Looks screen_{};  // what the model terminal shows
  int cursorRow_ = -1;
  int cursorColumn_ = -1;
  int penForeground_ = -1;
  int penBackground_ = -1;
};

}  // namespace quindle::bench
