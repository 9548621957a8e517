/*
 * Repeats a form until it is accepted or escaped, and shows refusals in a message box.
 */
#include "ui/dialog_form.h"

#include "ui/message_box.h"

namespace quindle::ui {

bool DialogForm::runUntilAcceptedOrEscaped() {
  for (;;) {
    // Button codes 9..17 start another run; the window is still drawn, so focus and texts stay.
    const std::uint8_t result = runForm();
    if (result == form_action::kFinished) return true;
    if (result == form_action::kEscaped) return false;
  }
}

void DialogForm::showRefusal(const std::vector<std::string>& lines) {
  MessageBox box(kit());
  box.initMessageBox(kFrameDouble, " Invalid Input! ");
  for (const std::string& line : lines) box.addLine(line);
  box.showMessage();
  box.disposeBox();
}

}  // namespace quindle::ui
