// A fatal shortage inside the kit: the program ends with the kit's one-line message after the terminal is restored.
#pragma once

#include <stdexcept>
#include <string>

namespace quindle::ui {

class KitError : public std::runtime_error {
 public:
  explicit KitError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace quindle::ui
