// DialogForm: the form of a dialog, which says in an "Invalid Input!" box why a value may not be left as it is,
// and runs until it is accepted or escaped.
#pragma once

#include <string>
#include <vector>

#include "ui/form.h"

namespace quindle::ui {

class DialogForm : public Form {
 public:
  using Form::Form;

  // Runs the form until it is accepted (true) or escaped (false); a button that ends it with a code of its own
  // runs it again.
  bool runUntilAcceptedOrEscaped();

 protected:
  void showRefusal(const std::vector<std::string>& lines) override;
};

}  // namespace quindle::ui
