// TextList: an ordered list of texts, as the kit's components are fed their definition lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quindle::ui {

class TextList {
 public:
  // 0 when the line was added (a copy is kept); non-zero when it could not be.
  std::uint8_t addLine(std::string_view text);
  std::size_t size() const { return lines_.size(); }
  const std::string& line(std::size_t index) const { return lines_[index]; }
  const std::vector<std::string>& lines() const { return lines_; }
  void dispose() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

}  // namespace quindle::ui
