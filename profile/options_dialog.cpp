#include "profile/options_dialog.h"

#include "ui/control_keys.h"
#include "ui/form_button.h"
#include "ui/integer_field.h"
#include "ui/radio_group.h"

namespace quindle::profile {

namespace {

constexpr std::uint8_t kLabelColour = 0x1F;
constexpr std::uint8_t kBorderColour = 0x1F;
constexpr std::uint8_t kBodyColour = 0x17;
constexpr std::uint8_t kTitleColour = 0x1A;
constexpr std::uint8_t kIconColour = 0x1A;

}  // namespace

void editOptions(ProgramState& state, ui::Kit& kit, const ui::FormKeyHook& keyHook) {
  using namespace ui::form_action;
  kit.setFormColours(1, kLabelColour, kLabelColour, kLabelColour, kLabelColour);

  ui::DialogForm form(kit);
  form.add<ui::ControlKeys>();
  auto& highNumber =
      form.add<ui::IntegerField>(20, 2, 2, 2, kLowestHighNumber, kHighestHighNumber, state.profile.highNumber);
  highNumber.setLabel("High Number:");
  auto& method = form.add<ui::RadioGroup>(5, 4, 28, 9, "Random Generator Method");
  method.addChoice("~M~athematical");
  method.addChoice("~R~andom");
  method.addChoice("~C~ustodian Dulo");
  method.select(static_cast<int>(state.method));
  form.add<ui::FormButton>(10, 13, "   OK   ", kFinished);
  form.add<ui::FormButton>(22, 13, " Cancel ", kEscaped);

  ui::Window& window = form.formWindow();
  window.setWindowSize(20, 4, 60, 20, ui::kFrameSingle);
  window.setWindowTitle(" Set Options ");
  window.setWindowColours(kBorderColour, kBodyColour, kTitleColour, kIconColour);
  window.setCloseIcon(false);

  form.setKeyHook(keyHook);
  if (form.runUntilAcceptedOrEscaped()) {
    if (method.selected() != 0) state.method = static_cast<GenerationMethod>(method.selected());
    state.profile.highNumber = static_cast<std::uint16_t>(highNumber.value().value_or(state.profile.highNumber));
    state.profile.musicAtStart = state.musicOn;
  }
  form.disposeForm();
  ui::flushKeyboard(kit.input());
}

}  // namespace quindle::profile
