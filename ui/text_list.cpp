#include "ui/text_list.h"

#include <new>

namespace quindle::ui {

std::uint8_t TextList::addLine(std::string_view text) {
  // The list's owner decides what a missing line means; the list only says it could not keep it.
  try {
    lines_.emplace_back(text);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

}  // namespace quindle::ui
