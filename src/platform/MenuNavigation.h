// What keys and the mouse do in a pop-up menu described by MenuItems, kept apart from drawing.
//
// The menu is a stack of open panels: the main menu, then each submenu opened from the item
// highlighted in the panel above. Up/Down move the highlight in the deepest panel over the
// items (not separators), wrapping; Right or Enter on an item with a submenu opens it with its
// first item highlighted; Enter on any other item chooses it; Left closes the deepest submenu;
// Escape closes the deepest submenu, or the menu itself from the main panel. The pointer over
// an item highlights it and opens its submenu (closing deeper ones); a click on an item
// chooses it or opens its submenu; a press outside every panel dismisses the menu.
#pragma once

#include <vector>

#include "platform/Platform.h"

class MenuNavigation {
 public:
  enum Key { Up, Down, Left, Right, Enter, Escape };
  struct Panel {
    const std::vector<MenuItem>* items = nullptr;
    int highlight = -1;  // index into items, -1 when none
  };

  explicit MenuNavigation(const std::vector<MenuItem>& menu);

  void OnKey(Key key);
  void OnHover(int level, int index);
  void OnClick(int level, int index);
  void OnPressOutside();

  const std::vector<Panel>& Panels() const { return panels_; }
  // True once an item was chosen (Result() is its id) or the menu was dismissed (Result() 0).
  bool Done() const { return done_; }
  int Result() const { return result_; }

 private:
  static bool Selectable(const MenuItem& item) { return !item.separator; }
  void Step(int direction);
  void Open(int level, bool highlightFirst);
  void Activate(int level, int index);

  std::vector<Panel> panels_;
  bool done_ = false;
  int result_ = 0;
};
