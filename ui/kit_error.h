// A fatal shortage inside the kit: the program ends with the kit's one-line message after the terminal is restored.
#pragma once

#include <exception>
#include <new>

namespace quindle::ui {

// Holds its message as a literal: a shortage must not need memory to be told.
class KitError : public std::exception {
 public:
  explicit KitError(const char* message) noexcept : message_(message) {}
  const char* what() const noexcept override { return message_; }

 private:
  const char* message_;
};

// Each unit of the kit names itself in its message.
inline constexpr const char* kScreenShortage = "totFAST error: Not enough memory to initialize screen";
inline constexpr const char* kWindowShortage = "WinTOT error: Not enough memory to open window";
inline constexpr const char* kMenuShortage = "totMENU error: Not enough memory to create menu";

// Runs work; a heap shortage inside it becomes the unit's KitError.
template <class Work>
decltype(auto) orKitError(const char* message, Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    throw KitError(message);
  }
}

}  // namespace quindle::ui
