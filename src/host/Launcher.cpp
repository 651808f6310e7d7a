// The launcher dialog, described as data and shown by the platform layer.
#include "host/Launcher.h"

#include "platform/Platform.h"

// The drop-down is filled in this order, so a row's position here is the index that ShowLauncher
// stores: picking the third item stores 2, the 1024x768 32-bit row.
const DisplayMode g_displayModes[kDisplayModeCount] = {
    {"640x480 32-bit", 640, 480, 32},     {"800x600 32-bit", 800, 600, 32},
    {"1024x768 32-bit", 1024, 768, 32},   {"1280x1024 32-bit", 1280, 1024, 32},
    {"1600x1024 32-bit", 1600, 1024, 32}, {"1600x1200 32-bit", 1600, 1200, 32},
    {"640x480 16-bit", 640, 480, 16},     {"800x600 16-bit", 800, 600, 16},
    {"1024x768 16-bit", 1024, 768, 16},   {"1280x1024 16-bit", 1280, 1024, 16},
    {"1600x1024 16-bit", 1600, 1024, 16}, {"1600x1200 16-bit", 1600, 1200, 16},
};

// Written only when Play is chosen; after Exit or a failed dialog both keep the values they had.
int g_selectedMode = 0;
bool g_selectedFullscreen = false;

namespace {

constexpr int kResolutionList = 1034;
constexpr int kFullScreenRadio = 1035;
constexpr int kWindowRadio = 1036;

DialogDesc BuildLauncher() {
  DialogDesc dialog;
  dialog.caption = "Nimbral";

  DialogControl list;
  list.kind = DialogControl::DropDown;
  list.id = kResolutionList;
  list.text = "Resolution:";
  for (const DisplayMode& mode : g_displayModes) list.items.emplace_back(mode.label);
  list.selected = 0;
  dialog.controls.push_back(list);

  // It has no id, since nothing looks it up once the dialog has closed.
  DialogControl modeLabel;
  modeLabel.kind = DialogControl::Label;
  modeLabel.text = "Mode:";
  dialog.controls.push_back(modeLabel);

  DialogControl full;
  full.kind = DialogControl::Radio;
  full.id = kFullScreenRadio;
  full.text = "Full screen";
  full.group = 1;
  full.checked = true;
  full.accelerator = 'f';
  dialog.controls.push_back(full);

  // Copied from the full-screen button so that both share kind and group 1; the id, text,
  // accelerator and check mark must then differ, as only one of the pair starts checked.
  DialogControl windowed = full;
  windowed.id = kWindowRadio;
  windowed.text = "Window";
  windowed.checked = false;
  windowed.accelerator = 'w';
  dialog.controls.push_back(windowed);

  DialogControl play;
  play.kind = DialogControl::Button;
  play.id = IDOK;
  play.text = "Play";
  play.isDefault = true;
  dialog.controls.push_back(play);

  DialogControl exitButton;
  exitButton.kind = DialogControl::Button;
  exitButton.id = IDCANCEL;
  exitButton.text = "Exit";
  dialog.controls.push_back(exitButton);
  return dialog;
}

}  // namespace

int ShowLauncher() {
  DialogDesc dialog = BuildLauncher();
  const int result = Sys().ShowDialog(dialog);
  // Tested before the IDOK comparison, which would otherwise turn a dialog that could not be
  // created into a plain Exit.
  if (result < 0) return -1;
  if (result != IDOK) return 0;
  int selected = dialog.Find(kResolutionList)->selected;
  // Keeps the stored index inside the table, 0 to 11, even when the list reports no selection.
  if (selected < 0 || selected >= kDisplayModeCount) selected = 0;
  g_selectedMode = selected;
  g_selectedFullscreen = dialog.Find(kFullScreenRadio)->checked;
  return 1;
}
