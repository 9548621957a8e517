// A heap shortage inside the kit ends in the unit's own message, never in an exception the program cannot name.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/failing_allocation.h"
#include "support/virtual_kit.h"
#include "ui/dialog_form.h"
#include "ui/kit_error.h"
#include "ui/message_box.h"
#include "ui/pull_down_menu.h"
#include "ui/text_list.h"
#include "ui/text_screen.h"
#include "ui/window.h"

namespace quindle::ui {
namespace {

using test_support::FailingAllocation;
using test_support::VirtualKit;

// The message the kit ended with, or what else came out of the work.
std::string outcome(const std::function<void()>& work) {
  // The handlers go from the particular to the general. std::bad_alloc derives from
  // std::exception, so behind the general handler it would never be caught and its fixed text
  // would be lost.
  try {
    work();
  } catch (const KitError& e) {
    return e.what();
  } catch (const std::bad_alloc&) {
    return "a bare std::bad_alloc";
  } catch (const std::exception& e) {
    return e.what();
  }
  // A normal return gives a text too, so a case in which nothing ran short shows up as a wrong
  // message.
  return "no failure";
}

TEST(KitShortage, EveryUnitNamesItself) {
  struct Case {
    const char* what;
    std::function<void(VirtualKit&)> work;
    std::string message;
  };
  const Case cases[] = {
      {"an off-screen screen",
       [](VirtualKit&) {
         // Here the shortage comes first because the constructor itself has to fail; the other
         // cases prepare their objects before it. As a local it is destroyed while the exception
         // unwinds, before outcome builds its string.
         FailingAllocation shortage;
         TextScreen offscreen(80, 25, 0x02);
       },
       kScreenShortage},
      {"a window's save of the screen beneath",
       [](VirtualKit& k) {
         Window window(k.kit);
         window.setWindowSize(10, 5, 40, 15, kFrameSingle);
         FailingAllocation shortage;
         window.drawWindow();
       },
       kWindowShortage},
      {"a message box",
       [](VirtualKit& k) {
         MessageBox box(k.kit);
         box.initMessageBox(kFrameSingle, " Box ");
         box.addLine("a line");
         // With Enter already waiting, a box that opens in spite of the shortage closes again and
         // gives "no failure" instead of running out of input.
         k.press(kEnter);
         FailingAllocation shortage;
         box.showMessage();
       },
       kWindowShortage},
      {"a dialog form",
       [](VirtualKit& k) {
         DialogForm form(k.kit);
         form.formWindow().setWindowSize(20, 4, 60, 20, kFrameSingle);
         FailingAllocation shortage;
         form.drawForm();
       },
       kWindowShortage},
      {"the pull-down menu",
       [](VirtualKit& k) {
         TextList lines;
         lines.addLine("\\ ~F~ile \"File things");
         lines.addLine(" ~Q~uit \"Leave\"1");
         PullDownMenu menu(k.kit);
         // The lines and the menu exist by now, so only the allocations made by build can fail.
         FailingAllocation shortage;
         menu.build(lines);
       },
       kMenuShortage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualKit k;
    EXPECT_EQ(outcome([&] { c.work(k); }), c.message);
  }
}

}  // namespace
}  // namespace quindle::ui
