/*
 * Reads cells of a frame back as strings, one byte a cell with columns and rows counted from 1,
 * and turns them into UTF-8 only for frameGlyphs.
 */
#include "support/frame_text.h"

#include <algorithm>

#include "platform/cp437.h"

namespace quindle::test_support {

std::string frameText(const platform::Frame& frame, int column, int row, int length) {
  std::string s;
  // One past the last column read: on an 80-column screen, column 78 with length 5 gives min(83,
  // 81), so cells 78 to 80.
  const int end = std::min(column + length, platform::kScreenColumns + 1);
  for (int c = column; c < end; ++c) s.push_back(static_cast<char>(frame.at(c, row).character));
  return s;
}

std::string frameRow(const platform::Frame& frame, int row) {
  return frameText(frame, 1, row, platform::kScreenColumns);
}

// Each row is searched on its own, so text that runs on into the next row is not found.
bool frameShows(const platform::Frame& frame, const std::string& text) {
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    if (frameRow(frame, row).find(text) != std::string::npos) return true;
  }
  return false;
}

std::string frameGlyphs(const platform::Frame& frame, int column, int row, int length) {
  return platform::cp437ToUtf8(frameText(frame, column, row, length));
}

}  // namespace quindle::test_support
