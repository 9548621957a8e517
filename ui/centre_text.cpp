/*
 * Pads a text to a fixed width, with the odd fill character on the right: "abc" in 8 gets 2 before
 * and 3 after.
 */
#include "ui/centre_text.h"

namespace quindle::ui {

std::string centreText(std::string_view text, int width, char fill) {
  const int length = static_cast<int>(text.size());
  if (length >= width) return std::string(text);
  const int before = (width - length) / 2;
  std::string out(static_cast<std::size_t>(before), fill);
  out.append(text);
  out.append(static_cast<std::size_t>(width - length - before), fill);
  return out;
}

}  // namespace quindle::ui
