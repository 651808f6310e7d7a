// ShowDialog on the X display, driven by real key presses from xdotool.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/Platform.h"
#include "XTestHelpers.h"

namespace {

// These tests show real modal windows, which block the calling thread until the user answers. Each
// one therefore starts a driver thread first, which finds the window by its caption and types into
// it, while the test thread waits inside ShowDialog or MessageBox. The answer comes back as the
// return value and, for a dialog, in the DialogDesc passed in. The driver is joined before the
// checks.
DialogControl Control(DialogControl::Kind kind, int id, const char* text, char accelerator = 0) {
  DialogControl c;
  c.kind = kind;
  c.id = id;
  c.text = text;
  c.accelerator = accelerator;
  return c;
}

DialogDesc Launcher(const std::string& caption) {
  DialogDesc d;
  d.caption = caption;
  auto list = Control(DialogControl::DropDown, 1034, "Resolution:");
  list.items = {"640x480 32-bit", "800x600 32-bit", "1024x768 32-bit", "1280x1024 32-bit"};
  d.controls.push_back(list);
  d.controls.push_back(Control(DialogControl::Label, 0, "Mode:"));
  auto full = Control(DialogControl::Radio, 1035, "Full screen", 'f');
  full.checked = true;
  full.group = 1;
  d.controls.push_back(full);
  auto window = Control(DialogControl::Radio, 1036, "Window", 'w');
  window.group = 1;
  d.controls.push_back(window);
  auto play = Control(DialogControl::Button, IDOK, "Play", 'p');
  play.isDefault = true;
  d.controls.push_back(play);
  d.controls.push_back(Control(DialogControl::Button, IDCANCEL, "Exit", 'x'));
  return d;
}

struct Case {
  const char* name;
  const char* keys;  // xdotool key names, sent in order
  int result;
  int selected;
  bool windowChecked;
};

TEST(ShowDialog, DrivenByKeyPresses) {
  SKIP_WITHOUT_XDOTOOL();
  // In the last row Down selects item 1, the first Tab enters the radio group, the second reaches
  // Play and Space presses it. No key moves within the group, so "Full screen" stays checked.
  const Case cases[] = {
      {"list down twice, Tab to the group, Down to Window, Enter", "Down Down Tab Down Return", IDOK, 2, true},
      {"Alt+W checks Window, Escape cancels", "alt+w Escape", IDCANCEL, 0, true},
      {"Shift+Tab to Exit, Space presses it", "shift+Tab space", IDCANCEL, 0, false},
      {"Tab, Tab to Play, Space presses it", "Down Tab Tab space", IDOK, 1, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The process id and the counter make the caption unique, so the driver cannot find the window
    // of an earlier case or of another test run.
    const std::string caption = "zephtest dialog " + std::to_string(getpid()) + " " + std::to_string(++n);
    DialogDesc d = Launcher(caption);
    // Has to start before ShowDialog, which does not return until something closes the dialog. It
    // captures by reference, so caption and c must stay alive until the join.
    std::thread driver([&] {
      const std::string id = FindXWindow(caption);
      if (id.empty()) {
        // Not found: close whatever dialog has the focus so the test fails instead of hanging.
        ADD_FAILURE() << c.name << ": xdotool does not see the dialog";
        std::system("xdotool key Escape");
        return;
      }
      TypeInto(id, c.keys);
    });
    const int result = Sys().ShowDialog(d);
    // Destroying a std::thread that is still joinable ends the program, so the join comes before
    // the end of the loop body.
    driver.join();
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(d.Find(1034)->selected, c.selected) << c.name;
    EXPECT_EQ(d.Find(1036)->checked, c.windowChecked) << c.name;
    EXPECT_EQ(d.Find(1035)->checked, !c.windowChecked) << c.name;
  }
}

}  // namespace

namespace {

TEST(MessageBox, PrintsAndWaitsForTheUserWithADisplay) {
  SKIP_WITHOUT_XDOTOOL();
  const std::string caption = "zephtest box " + std::to_string(getpid());
  std::thread driver([&] {
    const std::string id = FindXWindow(caption);
    if (id.empty()) {
      ADD_FAILURE() << "xdotool does not see the message box";
      std::system("xdotool key Return");
      return;
    }
    TypeInto(id, "Return");
  });
  // Capturing starts before the box is shown and ends after it returns, so the printed line falls
  // in between.
  testing::internal::CaptureStderr();
  const int result = Sys().MessageBox("Timeline: Something broke.", caption.c_str(), MB_ICONERROR);
  const std::string printed = testing::internal::GetCapturedStderr();
  driver.join();
  EXPECT_EQ(result, IDOK);
  // Searches for the line instead of comparing the whole text, so other output on stderr does not
  // fail the test.
  EXPECT_NE(printed.find(caption + ": Timeline: Something broke.\n"), std::string::npos) << printed;
}

}  // namespace
