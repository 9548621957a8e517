/*
 * Finishes a form its caller has filled with items and runs it; the caller then reads the fields
 * and disposes of the form.
 */
#include "profile/dialog_run.h"

#include "ui/form_button.h"

namespace quindle::profile {

namespace {

constexpr std::uint8_t kLabelColour = 0x1F;
constexpr int kCancelOffset = 12;

}  // namespace

bool runDialog(ui::Kit& kit, ui::DialogForm& form, const DialogPlace& place, const ui::FormKeyHook& keyHook) {
  using namespace ui::form_action;
  kit.setFormColours(1, kLabelColour, kLabelColour, kLabelColour, kLabelColour);
  form.add<ui::FormButton>(place.okColumn, place.okRow, "   OK   ", kFinished);
  // An okColumn of 13 puts Cancel at 25, four columns past the end of the eight-character OK
  // label.
  form.add<ui::FormButton>(place.okColumn + kCancelOffset, place.okRow, " Cancel ", kEscaped);
  ui::Window& window = form.formWindow();
  window.setWindowSize(place.frame.left, place.frame.top, place.frame.right, place.frame.bottom, ui::kFrameSingle);
  window.setWindowTitle(place.title);
  form.setKeyHook(keyHook);
  return form.runUntilAcceptedOrEscaped();
}

}  // namespace quindle::profile
