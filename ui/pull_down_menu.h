// PullDownMenu: a menu bar of headings on row 1, each opening a pull-down of entries in a kit window.
// Built from definition lines: text, description, command id and an optional direct key, separated by '"';
// a line starting with '\' is a heading. "~" marks the hot key in a text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/text_list.h"

namespace quindle::ui {

class PullDownMenu {
 public:
  explicit PullDownMenu(Kit& kit);  // an empty menu: bar at column 2 of row 1
  ~PullDownMenu();
  PullDownMenu(const PullDownMenu&) = delete;
  PullDownMenu& operator=(const PullDownMenu&) = delete;

  // Headings, pull-downs, entries, hot keys and direct keys from the lines; the menu keeps its own copies.
  void build(const TextList& lines);
  // Where descriptions are shown, in absolute screen positions: pullDown 0 is the bar, 1.. the pull-downs in
  // heading order (headings without entries have none). Until it is set, that bar or pull-down shows none.
  void setDescriptionPosition(int pullDown, int column, int row);
  // Runs the menu, handling initialKey first as if pressed. Returns the chosen command id, or 0.
  std::uint16_t runMenu(KeyCode initialKey);
  void dispose();

  // An entry that cannot be chosen is drawn greyed, skipped by Up and Down and ignores its keys (1-based).
  void setEntryActive(int heading, int entry, bool active);

  // What the menu remembers between runs (1-based; 0 when there is nothing).
  int currentHeading() const;
  int currentEntry(int heading) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quindle::ui
