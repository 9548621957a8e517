/*
 * Shows the profile in a form and, once accepted, writes the fields into the program's state
 * before asking about the disk. That order matters, because saveProfile encodes the record from
 * the state. The question and the error notice are boxes of their own, opened while the form still
 * exists.
 */
#include "profile/profile_dialog.h"

#include <initializer_list>
#include <string_view>

#include "profile/dialog_run.h"
#include "profile/profile_file.h"
#include "ui/centre_text.h"
#include "ui/control_keys.h"
#include "ui/date_field.h"
#include "ui/day_number.h"
#include "ui/message_box.h"
#include "ui/picture_field.h"
#include "ui/prompt_box.h"
#include "ui/radio_group.h"
#include "ui/text_field.h"

namespace quindle::profile {

namespace {

// showPrompt returns the code of the button chosen, so the two must differ for askToSave to tell
// them apart.
constexpr std::uint8_t kSaveCode = 9;
constexpr std::uint8_t kNaahCode = 10;
constexpr int kQuestionWidth = 50;
constexpr ui::WindowLook kQuestionLook{.border = 0x1F, .body = 0x1F, .title = 0x1A, .icons = 0x1A};
constexpr int kNoticeWidth = 40;
constexpr std::uint16_t kMale = 1;
constexpr std::uint16_t kOften = 3;

// A box's text: a blank line, the lines centred over width, a blank line.
template <class Box>
void addCentredLines(Box& box, std::initializer_list<std::string_view> lines, int width) {
  box.addLine("");
  for (std::string_view line : lines) box.addLine(ui::centreText(line, width));
  box.addLine("");
}

bool askToSave(ui::Kit& kit) {
  ui::PromptBox prompt(kit);
  prompt.initPromptBox(ui::kFrameSingle, " Burning Question ");
  addCentredLines(prompt,
                  {"Your User Profile information has changed.", "Would you like to save this information to disk?"},
                  kQuestionWidth);
  prompt.setButton(1, " Save ", ui::kNoKey, kSaveCode);
  prompt.setButton(2, " Naah ", ui::kNoKey, kNaahCode);
  prompt.boxWindow().setCloseIcon(false);
  prompt.boxWindow().setWindowColours(kQuestionLook);
  // Any result other than the Save code counts as a no, so leaving the box some other way writes
  // nothing.
  const bool save = prompt.showPrompt() == kSaveCode;
  prompt.disposeBox();
  return save;
}

void showFileError(ui::Kit& kit) {
  ui::MessageBox notice(kit);
  notice.initMessageBox(ui::kFrameSingle, " File Error ");
  addCentredLines(
      notice,
      {"There is a problem writing the file", "QUINDLE.PRF.  Changes have NOT been", "saved to disk.  Too bad, eh?"},
      kNoticeWidth);
  notice.showMessage();
  notice.disposeBox();
}

}  // namespace

void editProfile(ProgramState& state, ui::Kit& kit, const std::filesystem::path& profilePath,
                 const ui::FormKeyHook& keyHook) {
  ProfileRecord& profile = state.profile;

  ui::DialogForm form(kit);
  form.add<ui::ControlKeys>();
  auto& name = form.add<ui::TextField>(14, 2, 20, kTextCapacity);
  name.setLabel("Name:");
  name.setText(profile.name);
  name.setEraseOnFirstKey(true);
  // A birthDate of 0 means none is stored yet, and the field then starts at today's date from the
  // kit's clock.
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
  // A stored number outside 1 to 3, such as 0 or 7, selects the first choice, so the group starts
  // with a valid one.
  sex.select(profile.sex >= kMale && profile.sex <= kOften ? profile.sex : kMale);
  auto& colour = form.add<ui::TextField>(14, 8, 10, 10);
  colour.setLabel("Fav. Color:");
  colour.setText(profile.favouriteColour);
  form.formWindow().setCloseIcon(true);

  if (runDialog(kit, form, {{16, 3, 64, 20}, " User Profile ", 13, 15}, keyHook)) {
    profile.name = name.text();
    // A field that yields no day number leaves the stored date as it was, even if that is 0.
    profile.birthDate = birthDate.dayNumber().value_or(profile.birthDate);
    profile.sex = static_cast<std::uint16_t>(sex.selected());
    profile.phone = phone.text();
    profile.favouriteColour = colour.text();
    profile.musicAtStart = state.musicOn;
    // Set before the question, so the profile counts as present for this run even when the user
    // declines to save or the write fails.
    state.profilePresent = true;
    // The file is touched only after a yes, and the notice appears only when that save fails; the
    // new values stay in the state in every case.
    if (askToSave(kit) && !saveProfile(state, profilePath)) showFileError(kit);
  }
  form.disposeForm();
}

}  // namespace quindle::profile
