// What keys and clicks do in a dialog described by a DialogDesc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/DialogKeys.h"

namespace {

// The tests here feed keys, clicks and list selections to a DialogKeys and read the outcome back
// from the DialogDesc it was built on. DialogKeys changes that description in place, so checked
// and selected in d are the results, and d has to outlive keys. A call that closes the dialog
// returns true and writes the id of the button to the result pointer. Focus() and DefaultButton()
// give indexes into d.controls, while Find() takes a control id.
DialogControl Control(DialogControl::Kind kind, int id, const char* text, char accelerator = 0) {
  DialogControl c;
  c.kind = kind;
  c.id = id;
  c.text = text;
  c.accelerator = accelerator;
  return c;
}

// A launcher-like dialog: a list, a two-button radio group, a default and a cancel button.
DialogDesc Launcher() {
  DialogDesc d;
  d.caption = "Test";
  auto list = Control(DialogControl::DropDown, 1034, "Resolution:");
  list.items = {"a", "b", "c", "d"};
  d.controls.push_back(list);
  // The label takes up index 1, so the radios are 2 and 3, Play is 4 and Exit is 5. The click test
  // passes these indexes as bare numbers, so a control added or moved here changes what it clicks.
  d.controls.push_back(Control(DialogControl::Label, 0, "Mode:"));
  auto full = Control(DialogControl::Radio, 1035, "Full screen", 'f');
  // The group starts with one button checked, which is what lets the cases expect 1036 to be the
  // opposite of 1035.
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

// The arguments of one OnKey call. letter is 0 except for DialogKeys::Letter.
struct Press {
  DialogKeys::Key key;
  bool shift;
  char letter;
};
constexpr Press kTab{DialogKeys::Tab, false, 0};
constexpr Press kBackTab{DialogKeys::Tab, true, 0};
constexpr Press kUp{DialogKeys::Up, false, 0};
constexpr Press kDown{DialogKeys::Down, false, 0};
constexpr Press kLeft{DialogKeys::Left, false, 0};
constexpr Press kRight{DialogKeys::Right, false, 0};
constexpr Press kSpace{DialogKeys::Space, false, 0};
constexpr Press kEnter{DialogKeys::Enter, false, 0};
constexpr Press kEscape{DialogKeys::Escape, false, 0};
constexpr Press kHome{DialogKeys::Home, false, 0};
constexpr Press kEnd{DialogKeys::End, false, 0};
constexpr Press kPageUp{DialogKeys::PageUp, false, 0};
constexpr Press kPageDown{DialogKeys::PageDown, false, 0};
// shift stays false even for a capital, so the case-insensitive test with 'W' and 'F' rests on the
// character alone.
constexpr Press Letter(char c) { return Press{DialogKeys::Letter, false, c}; }

// One row of the table, run on a dialog of its own. A row whose keys close the dialog puts 0 in
// focusId, which is then not compared.
struct Case {
  const char* name;
  std::vector<Press> keys;
  int result;          // id returned by the key that closes the dialog, 0 when none closes it
  int selected;        // drop-down selection afterwards
  bool fullChecked;    // 1035 afterwards (1036 is the opposite)
  int focusId;         // id of the focused control afterwards (when still open)
};

TEST(DialogKeys, KeySequences) {
  // In the clamping row the selection goes 1, 2, 1, 2, 3, 3, 3: the last two Downs stay on item 3
  // of 0 to 3. In the launcher run two Downs select item 2, Tab enters the group at 1035, Down
  // checks 1036, and Enter on a radio button falls to the default button, Play.
  const Case cases[] = {
      {"Enter presses the default button", {kEnter}, IDOK, 0, true, 0},
      {"Escape cancels", {kDown, kEscape}, IDCANCEL, 1, true, 0},
      {"arrows step the list, clamped at both ends", {kDown, kRight, kUp, kDown, kDown, kDown, kDown}, 0, 3, true, 1034},
      {"up at the top stays at the top", {kUp, kLeft}, 0, 0, true, 1034},
      {"Tab enters the radio group at its checked button", {kTab}, 0, 0, true, 1035},
      {"arrows in the group check the button reached", {kTab, kDown}, 0, 0, false, 1036},
      {"arrows wrap inside the group", {kTab, kDown, kDown}, 0, 0, true, 1035},
      {"left/up go back in the group", {kTab, kUp}, 0, 0, false, 1036},
      {"the group is one tab stop", {kTab, kDown, kTab}, 0, 0, false, IDOK},
      {"Tab wraps to the first stop", {kTab, kTab, kTab, kTab}, 0, 0, true, 1034},
      {"Shift+Tab goes backwards and wraps", {kBackTab}, 0, 0, true, IDCANCEL},
      {"Shift+Tab from the buttons re-enters the group at the checked one",
       {kTab, kDown, kTab, kBackTab}, 0, 0, false, 1036},
      {"Space presses the focused button", {kBackTab, kSpace}, IDCANCEL, 0, true, 0},
      {"Enter presses the focused button", {kBackTab, kEnter}, IDCANCEL, 0, true, 0},
      {"Space on the list does nothing", {kSpace}, 0, 0, true, 1034},
      {"accelerator checks a radio button", {Letter('w')}, 0, 0, false, 1036},
      {"accelerator is case-insensitive", {Letter('W'), Letter('F')}, 0, 0, true, 1035},
      {"accelerator presses a button", {Letter('x')}, IDCANCEL, 0, true, 0},
      {"unknown letter does nothing", {Letter('q')}, 0, 0, true, 1034},
      {"End and Home jump to the list's ends", {kEnd}, 0, 3, true, 1034},
      {"Home after End", {kEnd, kHome}, 0, 0, true, 1034},
      {"the page keys step a page, clamped", {kPageDown, kUp, kPageUp}, 0, 0, true, 1034},
      {"the page keys leave a radio group alone", {kTab, kPageDown, kEnd}, 0, 0, true, 1035},
      {"the launcher run: list, window mode, play", {kDown, kDown, kTab, kDown, kEnter}, IDOK, 2, false, 0},
  };
  for (const auto& c : cases) {
    // The keys change the description, so each case needs a fresh one or it would start from the
    // selection and check marks of the case before.
    DialogDesc d = Launcher();
    DialogKeys keys(d);
    int result = 0;
    bool closed = false;
    for (const auto& k : c.keys) {
      // Guards the table itself: a key listed after the closing one would overwrite closed. ASSERT
      // leaves the whole test, so later rows do not run.
      ASSERT_FALSE(closed) << c.name << ": a key after the dialog closed";
      closed = keys.OnKey(k.key, k.shift, k.letter, &result);
    }
    EXPECT_EQ(closed ? result : 0, c.result) << c.name;
    EXPECT_EQ(d.Find(1034)->selected, c.selected) << c.name;
    EXPECT_EQ(d.Find(1035)->checked, c.fullChecked) << c.name;
    EXPECT_EQ(d.Find(1036)->checked, !c.fullChecked) << c.name;
    if (!closed) {
      EXPECT_EQ(d.controls[keys.Focus()].id, c.focusId) << c.name;
    }
  }
}

TEST(DialogKeys, DefaultRoleFollowsTheFocusedButton) {
  DialogDesc d = Launcher();
  DialogKeys keys(d);
  EXPECT_EQ(d.controls[keys.DefaultButton()].id, IDOK);
  // A null result pointer will do here because moving the focus closes nothing and so there is no
  // id to report.
  keys.OnKey(DialogKeys::Tab, true, 0, nullptr);  // onto Exit
  EXPECT_EQ(d.controls[keys.DefaultButton()].id, IDCANCEL);
  // Exit is the last stop, so a forward Tab wraps to the list. The list is not a button, and the
  // role returns to the control marked isDefault.
  keys.OnKey(DialogKeys::Tab, false, 0, nullptr);  // back to the list
  EXPECT_EQ(d.controls[keys.DefaultButton()].id, IDOK);
}

TEST(DialogKeys, ClicksAndSelection) {
  DialogDesc d = Launcher();
  DialogKeys keys(d);
  int result = 0;
  EXPECT_FALSE(keys.OnClick(3, &result));  // "Window"
  EXPECT_TRUE(d.Find(1036)->checked);
  EXPECT_FALSE(d.Find(1035)->checked);
  // The arguments are control index and item index. The list has four items, so 3 is the last
  // valid one and 9 lies past the end.
  keys.OnSelect(0, 3);
  EXPECT_EQ(d.Find(1034)->selected, 3);
  keys.OnSelect(0, 9);  // out of range: ignored
  EXPECT_EQ(d.Find(1034)->selected, 3);
  EXPECT_FALSE(keys.OnClick(1, &result));  // a label takes nothing
  // Index 0 is the list; the clicked label, index 1, did not get the focus.
  EXPECT_EQ(keys.Focus(), 0);
  EXPECT_TRUE(keys.OnClick(5, &result));
  EXPECT_EQ(result, IDCANCEL);
}

TEST(DialogKeys, GroupWithNothingCheckedIsEnteredAtItsFirstButton) {
  DialogDesc d;
  d.controls.push_back(Control(DialogControl::Label, 0, "Pick:"));
  for (int i = 0; i < 3; ++i) {
    // The ids are 10, 11 and 12 at indexes 1 to 3, after the label. None is checked, so there is
    // no checked button to enter at.
    auto r = Control(DialogControl::Radio, 10 + i, "r");
    r.group = 7;
    d.controls.push_back(r);
  }
  DialogKeys keys(d);
  EXPECT_EQ(d.controls[keys.Focus()].id, 10);
  // With no button in the dialog the index is -1, so a caller has to test it before using it on
  // d.controls.
  EXPECT_EQ(keys.DefaultButton(), -1);
  int result = 0;
  EXPECT_FALSE(keys.OnKey(DialogKeys::Enter, false, 0, &result)) << "no button: Enter does nothing";
  EXPECT_FALSE(keys.OnKey(DialogKeys::Space, false, 0, &result));
  // Button 10 was unchecked when built and is checked by now, with the dialog still open.
  EXPECT_TRUE(d.Find(10)->checked);
}

}  // namespace
