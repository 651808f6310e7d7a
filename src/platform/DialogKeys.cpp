/*
 * Turns key presses, clicks and drop-down picks into changes of the dialog description and of one
 * focus index. OnKey works from the focused control, while OnClick and OnSelect are given a
 * control index and reject one that can't take the focus. Both routes share Check, which keeps at
 * most one radio checked per group, and Press, whose true result travels back to the caller as the
 * signal to close. The object holds a reference to the description, so that must outlive it, and
 * focus_ is an index into its controls, so removing or reordering them would leave it pointing
 * elsewhere.
 */
#include "platform/DialogKeys.h"

#include <cctype>

namespace {

int Count(const DialogDesc& d) { return static_cast<int>(d.controls.size()); }

}  // namespace

// With no focusable control, focus_ keeps its initial -1, which the other methods test before
// indexing.
DialogKeys::DialogKeys(DialogDesc& dialog) : dialog_(dialog) {
  // The first tab stop has the focus when the dialog opens.
  for (int i = 0; i < Count(dialog_); ++i) {
    if (Focusable(i)) {
      focus_ = GroupEntry(i);
      break;
    }
  }
}

// The range test comes first, so callers may pass an index they haven't checked.
bool DialogKeys::Focusable(int index) const {
  if (index < 0 || index >= Count(dialog_)) return false;
  return dialog_.controls[index].kind != DialogControl::Label;
}

// Needs a valid index. A checked radio wins even if it comes later in the group; the first member
// is the fallback when none is checked.
int DialogKeys::GroupEntry(int index) const {
  const DialogControl& c = dialog_.controls[index];
  if (c.kind != DialogControl::Radio) return index;
  int first = -1;
  for (int i = 0; i < Count(dialog_); ++i) {
    const DialogControl& r = dialog_.controls[i];
    if (r.kind != DialogControl::Radio || r.group != c.group) continue;
    if (r.checked) return i;
    if (first < 0) first = i;
  }
  return first;
}

void DialogKeys::Check(int index) {
  DialogControl& c = dialog_.controls[index];
  // Clearing comes before setting because c is itself in the group and would be cleared again.
  // Members are matched by group number, so they needn't be adjacent.
  for (auto& r : dialog_.controls)
    if (r.kind == DialogControl::Radio && r.group == c.group) r.checked = false;
  c.checked = true;
}

bool DialogKeys::Press(int index, int* result) {
  if (result) *result = dialog_.controls[index].id;
  return true;
}

int DialogKeys::DefaultButton() const {
  // A focused push button takes the default role while it has the focus.
  if (focus_ >= 0 && dialog_.controls[focus_].kind == DialogControl::Button) return focus_;
  for (int i = 0; i < Count(dialog_); ++i)
    if (dialog_.controls[i].kind == DialogControl::Button && dialog_.controls[i].isDefault) return i;
  return -1;
}

void DialogKeys::MoveTab(bool backwards) {
  const int n = Count(dialog_);
  if (focus_ < 0 || n == 0) return;
  const DialogControl& current = dialog_.controls[focus_];
  const bool inRadio = current.kind == DialogControl::Radio;
  for (int step = 1; step <= n; ++step) {
    // The second "+ n" handles negative remainders: with 4 controls and focus 0, one step back
    // gives -1, then 3.
    const int i = ((focus_ + (backwards ? -step : step)) % n + n) % n;
    if (!Focusable(i)) continue;
    const DialogControl& c = dialog_.controls[i];
    // The other buttons of the focused radio group are not separate stops.
    if (inRadio && c.kind == DialogControl::Radio && c.group == current.group) continue;
    focus_ = GroupEntry(i);
    return;
  }
}

// Call only with a radio focused; members then holds at least that one, so n is not zero. With
// radios at 2, 3 and 5 and the focus on 5, a step of 1 gives position 3 % 3 = 0, so the focus
// wraps to 2.
void DialogKeys::MoveInGroup(int step) {
  const DialogControl& current = dialog_.controls[focus_];
  std::vector<int> members;
  int at = 0;
  for (int i = 0; i < Count(dialog_); ++i) {
    const DialogControl& r = dialog_.controls[i];
    if (r.kind != DialogControl::Radio || r.group != current.group) continue;
    if (i == focus_) at = static_cast<int>(members.size());
    members.push_back(i);
  }
  const int n = static_cast<int>(members.size());
  focus_ = members[((at + step) % n + n) % n];
  Check(focus_);
}

bool DialogKeys::OnKey(Key key, bool shift, char letter, int* result) {
  DialogControl* focused = focus_ >= 0 ? &dialog_.controls[focus_] : nullptr;
  switch (key) {
    case Tab:
      MoveTab(shift);
      return false;
    case Left:
    case Right:
    case Up:
    case Down: {
      if (!focused) return false;
      const int step = (key == Left || key == Up) ? -1 : 1;
      if (focused->kind == DialogControl::Radio) {
        MoveInGroup(step);
      } else if (focused->kind == DialogControl::DropDown && !focused->items.empty()) {
        // Unlike radio groups, the selection stops at either end instead of wrapping.
        int next = focused->selected + step;
        const int last = static_cast<int>(focused->items.size()) - 1;
        if (next < 0) next = 0;
        if (next > last) next = last;
        focused->selected = next;
      }
      return false;
    }
    case Home:
    case End:
    case PageUp:
    case PageDown: {
      if (!focused || focused->kind != DialogControl::DropDown || focused->items.empty()) return false;
      const int last = static_cast<int>(focused->items.size()) - 1;
      int next = key == Home ? 0 : key == End ? last : focused->selected + (key == PageUp ? -kPageStep : kPageStep);
      // With 20 items and item 15 selected, PageDown gives 23, which is cut to 19.
      focused->selected = next < 0 ? 0 : next > last ? last : next;
      return false;
    }
    case Space:
      if (!focused) return false;
      if (focused->kind == DialogControl::Radio) Check(focus_);
      if (focused->kind == DialogControl::Button) return Press(focus_, result);
      return false;
    case Enter: {
      const int button = DefaultButton();
      if (button < 0) return false;
      return Press(button, result);
    }
    case Escape:
      if (result) *result = IDCANCEL;
      return true;
    case Letter: {
      const char wanted = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
      // A zero letter would otherwise match a control whose accelerator is zero.
      if (!wanted) return false;
      for (int i = 0; i < Count(dialog_); ++i) {
        DialogControl& c = dialog_.controls[i];
        if (c.kind != DialogControl::Radio && c.kind != DialogControl::Button) continue;
        // When two controls share an accelerator, the first in control order is chosen.
        if (std::tolower(static_cast<unsigned char>(c.accelerator)) != wanted) continue;
        focus_ = i;
        if (c.kind == DialogControl::Radio) {
          Check(i);
          return false;
        }
        return Press(i, result);
      }
      return false;
    }
  }
  return false;
}

bool DialogKeys::OnClick(int index, int* result) {
  if (!Focusable(index)) return false;
  focus_ = index;
  DialogControl& c = dialog_.controls[index];
  if (c.kind == DialogControl::Radio) Check(index);
  if (c.kind == DialogControl::Button) return Press(index, result);
  return false;
}

void DialogKeys::OnSelect(int index, int item) {
  if (!Focusable(index)) return;
  DialogControl& c = dialog_.controls[index];
  // A rejected item leaves both the selection and the focus as they were.
  if (c.kind != DialogControl::DropDown || item < 0 || item >= static_cast<int>(c.items.size())) return;
  c.selected = item;
  focus_ = index;
}
