// The kit's shared context: the machine it runs on, the visible screen and the look set at start-up.
#pragma once

#include "platform/devices.h"
#include "ui/look.h"
#include "ui/text_screen.h"

namespace quindle::ui {

// Keeps a reference to the machine, which must outlive the kit, and builds the screen on that
// machine's display frame. The three settings are public and shared: a menu reads its colours from
// here each time it draws.
class Kit {
 public:
  explicit Kit(platform::Machine& machine) : machine_(machine), screen_(machine.display.frame()) {}
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;

  platform::Machine& machine() { return machine_; }
  platform::Input& input() { return machine_.input; }
  platform::Clock& clock() { return machine_.clock; }
  TextScreen& screen() { return screen_; }

  KitLook look;
  FormColours formColours;
  ShadowStyle shadow;

  void setWindowLook(std::uint8_t border, std::uint8_t body, std::uint8_t icons, std::uint8_t title) {
    // WindowLook declares title before icons, so the last two parameters change places here.
    look.window = {border, body, title, icons};
  }
  void setMenuLook(const MenuLook& menu) { look.menu = menu; }
  // group must be 1 to 5, because it becomes an array index after 1 is taken off: 2 sets the
  // buttons.
  void setFormColours(int group, std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    formColours.group(group) = {a, b, c, d};
  }
  void setShadowStyle(ShadowStyle::Position position, std::uint8_t attribute, std::uint8_t character) {
    shadow.position = position;
    shadow.attribute = attribute;
    shadow.character = character;
  }

 private:
  platform::Machine& machine_;
  TextScreen screen_;
};

}  // namespace quindle::ui
