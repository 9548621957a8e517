// An integer field with a range: digits only (a leading minus where the range goes below zero); an empty field
// or a number outside the range is refused when the focus leaves it.
#pragma once

#include <optional>

#include "ui/text_field.h"

namespace quindle::ui {

class IntegerField : public TextField {
 public:
  IntegerField(int column, int row, int cells, std::size_t maxLength, long minimum, long maximum, long value);

  // The number in the field; none when it is empty or no number.
  std::optional<long> value() const;
  std::vector<std::string> refusal() const override;

 protected:
  bool accepts(std::uint8_t character, std::size_t position) const override;

 private:
  long minimum_;
  long maximum_;
};

}  // namespace quindle::ui
