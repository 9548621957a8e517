/*
 * Fills a form from the program's state, runs it through runDialog and copies the values back only
 * on acceptance; the form is disposed of and the keyboard flushed either way.
 */
#include "profile/options_dialog.h"

#include "profile/dialog_run.h"
#include "ui/control_keys.h"
#include "ui/integer_field.h"
#include "ui/radio_group.h"

namespace quindle::profile {

namespace {

constexpr ui::WindowLook kWindowLook{.border = 0x1F, .body = 0x17, .title = 0x1A, .icons = 0x1A};

}  // namespace

void editOptions(ProgramState& state, ui::Kit& kit, const ui::FormKeyHook& keyHook) {
  ui::DialogForm form(kit);
  form.add<ui::ControlKeys>();
  auto& highNumber =
      form.add<ui::IntegerField>(20, 2, 2, 2, kLowestHighNumber, kHighestHighNumber, state.profile.highNumber);
  highNumber.setLabel("High Number:");
  auto& method = form.add<ui::RadioGroup>(5, 4, 28, 9, "Random Generator Method");
  method.addChoice("~M~athematical");
  method.addChoice("~R~andom");
  method.addChoice("~C~ustodian Dulo");
  // The enum's value serves as the choice number here and is cast back below, so the order of the
  // choices and the values of GenerationMethod must change together.
  method.select(static_cast<int>(state.method));
  form.formWindow().setWindowColours(kWindowLook);
  form.formWindow().setCloseIcon(false);

  if (runDialog(kit, form, {{20, 4, 60, 20}, " Set Options ", 10, 13}, keyHook)) {
    // With no choice selected the old method stays, as does the old high number when its field
    // yields no value.
    if (method.selected() != 0) state.method = static_cast<GenerationMethod>(method.selected());
    state.profile.highNumber = static_cast<std::uint16_t>(highNumber.value().value_or(state.profile.highNumber));
    state.profile.musicAtStart = state.musicOn;
  }
  form.disposeForm();
  ui::flushKeyboard(kit.input());
}

}  // namespace quindle::profile
