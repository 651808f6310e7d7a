// Keyboard and click behaviour of a dialog described by a DialogDesc.
//
// This is the part of a dialog that decides what a key does, kept apart from drawing so it
// behaves the same whatever draws it: Tab / Shift+Tab move the focus between tab stops (a
// group of radio buttons is one stop, entered at its checked button), arrows move within a
// radio group (checking the button reached) and step the drop-down's selection, Space checks
// the focused radio or presses the focused button, Enter presses the focused button or else
// the default one, Escape cancels, and a letter (with or without Alt) chooses the radio or
// button whose accelerator it is. Every change is written straight into the description.
#pragma once

#include "platform/Platform.h"

class DialogKeys {
 public:
  // Home, End, PageUp and PageDown move a drop-down's selection to its first or last item, or
  // kPageStep items up or down.
  enum Key { Tab, Left, Right, Up, Down, Space, Enter, Escape, Letter, Home, End, PageUp, PageDown };
  static constexpr int kPageStep = 8;

  explicit DialogKeys(DialogDesc& dialog);

  // Handles one key press. True when the key closes the dialog; *result is then the id of the
  // button pressed, or IDCANCEL for Escape.
  bool OnKey(Key key, bool shift, char letter, int* result);
  // The user clicked control `index`: a radio is checked, a button pressed (true, *result = id),
  // any focusable control takes the focus.
  bool OnClick(int index, int* result);
  // The user picked `item` in drop-down `index` with the mouse.
  void OnSelect(int index, int item);

  int Focus() const { return focus_; }  // index of the focused control, -1 when none
  int DefaultButton() const;            // index of the button Enter would press, -1 when none

 private:
  bool Focusable(int index) const;
  int GroupEntry(int index) const;  // the radio of index's group that Tab lands on
  void Check(int index);
  bool Press(int index, int* result);
  void MoveTab(bool backwards);
  void MoveInGroup(int step);

  DialogDesc& dialog_;
  int focus_ = -1;
};
