#include "profile/profile_dialog.h"

#include "profile/profile_file.h"
#include "ui/centre_text.h"
#include "ui/control_keys.h"
#include "ui/date_field.h"
#include "ui/day_number.h"
#include "ui/form_button.h"
#include "ui/message_box.h"
#include "ui/picture_field.h"
#include "ui/prompt_box.h"
#include "ui/radio_group.h"
#include "ui/text_field.h"

namespace quindle::profile {

namespace {

constexpr std::uint8_t kLabelColour = 0x1F;
constexpr std::uint8_t kSaveCode = 9;
constexpr std::uint8_t kNaahCode = 10;
constexpr int kQuestionWidth = 50;
constexpr int kNoticeWidth = 40;
constexpr std::uint16_t kMale = 1;
constexpr std::uint16_t kOften = 3;

bool askToSave(ui::Kit& kit) {
  ui::PromptBox prompt(kit);
  prompt.initPromptBox(ui::kFrameSingle, " Burning Question ");
  prompt.addLine("");
  prompt.addLine(ui::centreText("Your User Profile information has changed.", kQuestionWidth));
  prompt.addLine(ui::centreText("Would you like to save this information to disk?", kQuestionWidth));
  prompt.addLine("");
  prompt.setButton(1, " Save ", ui::kNoKey, kSaveCode);
  prompt.setButton(2, " Naah ", ui::kNoKey, kNaahCode);
  prompt.boxWindow().setCloseIcon(false);
  prompt.boxWindow().setWindowColours(0x1F, 0x1F, 0x1A, 0x1A);
  const bool save = prompt.showPrompt() == kSaveCode;
  prompt.disposeBox();
  return save;
}

void showFileError(ui::Kit& kit) {
  ui::MessageBox notice(kit);
  notice.initMessageBox(ui::kFrameSingle, " File Error ");
  notice.addLine("");
  notice.addLine(ui::centreText("There is a problem writing the file", kNoticeWidth));
  notice.addLine(ui::centreText("QUINDLE.PRF.  Changes have NOT been", kNoticeWidth));
  notice.addLine(ui::centreText("saved to disk.  Too bad, eh?", kNoticeWidth));
  notice.addLine("");
  notice.showMessage();
  notice.disposeBox();
}

}  // namespace

void editProfile(ProgramState& state, ui::Kit& kit, const std::filesystem::path& profilePath,
                 const ui::FormKeyHook& keyHook) {
  using namespace ui::form_action;
  kit.setFormColours(1, kLabelColour, kLabelColour, kLabelColour, kLabelColour);
  ProfileRecord& profile = state.profile;

  ui::DialogForm form(kit);
  form.add<ui::ControlKeys>();
  auto& name = form.add<ui::TextField>(14, 2, 20, kTextCapacity);
  name.setLabel("Name:");
  name.setText(profile.name);
  name.setEraseOnFirstKey(true);
  const std::int32_t shownDay = profile.birthDate != 0 ? profile.birthDate : ui::dayNumberOf(kit.clock().today());
  auto& birthDate = form.add<ui::DateField>(14, 4, shownDay);
  birthDate.setLabel("Birthdate:");
  auto& phone = form.add<ui::PictureField>(14, 6, "(###)###-####");
  phone.setLabel("Phone:");
  phone.setText(profile.phone);
  auto& sex = form.add<ui::RadioGroup>(29, 4, 42, 9, "Sex");
  sex.addChoice("Male");
  sex.addChoice("Female");
  sex.addChoice("Often");
  sex.select(profile.sex >= kMale && profile.sex <= kOften ? profile.sex : kMale);
  auto& colour = form.add<ui::TextField>(14, 8, 10, 10);
  colour.setLabel("Fav. Color:");
  colour.setText(profile.favouriteColour);
  form.add<ui::FormButton>(13, 15, "   OK   ", kFinished);
  form.add<ui::FormButton>(25, 15, " Cancel ", kEscaped);

  ui::Window& window = form.formWindow();
  window.setWindowSize(16, 3, 64, 20, ui::kFrameSingle);
  window.setWindowTitle(" User Profile ");
  window.setCloseIcon(true);

  form.setKeyHook(keyHook);
  if (form.runUntilAcceptedOrEscaped()) {
    profile.name = name.text();
    profile.birthDate = birthDate.dayNumber().value_or(profile.birthDate);
    profile.sex = static_cast<std::uint16_t>(sex.selected());
    profile.phone = phone.text();
    profile.favouriteColour = colour.text();
    profile.musicAtStart = state.musicOn;
    state.profilePresent = true;
    if (askToSave(kit) && !saveProfile(state, profilePath)) showFileError(kit);
  }
  form.disposeForm();
}

}  // namespace quindle::profile
