/*
 * Paints the stripes, then lays a message box with the appeal over them. The box is filled and
 * coloured before showMessage, and disposing of it leaves the stripes in place. The stripes live
 * in a screen buffer of their own, which is released as soon as it has been copied to the display.
 */
#include "app/environmental_message.h"

#include <string>
#include <string_view>

#include "ui/centre_text.h"
#include "ui/keys.h"
#include "ui/message_box.h"

namespace quindle::app {

namespace {

constexpr std::uint8_t kStripeColour = 0x02;  // green on black, the gaps too
constexpr char kMediumShade = '\xB1';
// Half the columns: on an 80-column screen 40 stripes, in columns 2, 4 and so on up to 80.
constexpr int kStripes = platform::kScreenColumns / 2;
// Two cells more than the longest line of the appeal, which has 60 characters.
constexpr int kLineWidth = 62;

constexpr std::uint8_t kBorderColour = 0x1F;
constexpr std::uint8_t kBodyColour = 0x12;
constexpr std::uint8_t kTitleColour = 0x1B;

constexpr char kHalfBlock = '\xDC';
constexpr char kFullBlock = '\xDB';

constexpr std::string_view kAppeal[] = {
    "Sorry for the annoying Environmental message, but",
    "we here at Greyhollow just wanted to let you know",
    "that we fully support the effort to halt reckless",
    "deforestation, especially of the Tropical Rain Forests,",
    "where a great many vexlins like to make their home.",
    "Please do your part in saving our planet.  Write to your",
    "House Representative and Senator.  May the Vexlins Run Free!",
};

// The whole visible screen becomes the striped buffer in one step, its cursor included.
void showStripes(ui::Kit& kit) {
  ui::TextScreen stripes(platform::kScreenColumns, platform::kScreenRows, kStripeColour);
  const std::string stripe(platform::kScreenRows, kMediumShade);
  // The string is as long as the screen is high, so writing it down from row 1 fills the column.
  // The odd columns keep the blank cells of the new buffer.
  for (int i = 1; i <= kStripes; ++i) stripes.writeDown(2 * i, 1, kStripeColour, stripe);
  stripes.copyToDisplay(kit.screen());
  stripes.disposeScreen();
}

}  // namespace

void showEnvironmentalMessage(Run& run) {
  ui::Kit& kit = run.kit;
  ui::flushKeyboard(kit.input());
  showStripes(kit);

  ui::MessageBox box(kit);
  box.initMessageBox(ui::kFrameSingle, " Save the Vexlins ");
  box.addLine("");
  // A tree: a triangle of half blocks over a one-cell trunk, all on one centre column.
  for (std::size_t width : {1U, 3U, 5U, 7U}) box.addLine(ui::centreText(std::string(width, kHalfBlock), kLineWidth));
  // One cell, like the odd widths above it, leaves an odd remainder of the 62 (61 here, 55 for the
  // widest row), so trunk and triangle are centred alike.
  box.addLine(ui::centreText(std::string(1, kFullBlock), kLineWidth));
  box.addLine("");
  for (std::string_view line : kAppeal) box.addLine(ui::centreText(line, kLineWidth));
  box.addLine("");

  // Has to follow showStripes, whose copy brings the buffer's cursor along.
  kit.screen().hideCursor();
  box.boxWindow().setWindowColours(kBorderColour, kBodyColour, kTitleColour, kTitleColour);
  box.boxWindow().setCloseIcon(false);
  box.showMessage();
  box.disposeBox();
}

}  // namespace quindle::app
