/*
 * Turns keys and pointer events into changes of a stack of panels, until an item's id or 0 is the
 * result. Keys act on the deepest panel, while hovers and clicks name a level and may cut the
 * stack back to it. Both ways meet in Open(), which pushes a submenu, and Activate(), which
 * chooses an item. Panels point into the caller's menu, which must outlive this object and stay
 * unchanged.
 */
#include "platform/MenuNavigation.h"

MenuNavigation::MenuNavigation(const std::vector<MenuItem>& menu) {
  Panel main;
  main.items = &menu;
  panels_.push_back(main);
  if (menu.empty()) done_ = true;  // nothing to choose from: dismissed at once
}

void MenuNavigation::Step(int direction) {
  Panel& p = panels_.back();
  const int n = static_cast<int>(p.items->size());
  int i = p.highlight;
  // At most n tries, so a panel of separators alone ends the loop with its highlight unchanged.
  for (int tries = 0; tries < n; ++tries) {
    // With no highlight, Down starts at the first item and Up at the last. Otherwise adding n
    // keeps the remainder from going negative: from 0 of 3 items, Up gives (0 - 1 + 3) % 3 = 2.
    if (i < 0)
      i = direction > 0 ? 0 : n - 1;
    else
      i = (i + direction + n) % n;
    if (Selectable((*p.items)[static_cast<std::size_t>(i)])) {
      p.highlight = i;
      return;
    }
  }
}

// Opens the submenu of the item highlighted at `level` as the deepest panel.
void MenuNavigation::Open(int level, bool highlightFirst) {
  panels_.resize(static_cast<std::size_t>(level) + 1);
  const Panel& parent = panels_.back();
  if (parent.highlight < 0) return;
  const MenuItem& item = (*parent.items)[static_cast<std::size_t>(parent.highlight)];
  if (item.children.empty()) return;
  Panel sub;
  sub.items = &item.children;
  panels_.push_back(sub);
  if (highlightFirst) Step(+1);
}

void MenuNavigation::Activate(int level, int index) {
  const MenuItem& item = (*panels_[static_cast<std::size_t>(level)].items)[static_cast<std::size_t>(index)];
  if (!Selectable(item)) return;
  if (!item.children.empty()) {
    // Open() reads the highlight to find the submenu, so it is set first.
    panels_[static_cast<std::size_t>(level)].highlight = index;
    const bool open = static_cast<int>(panels_.size()) > level + 1 &&
                      panels_[static_cast<std::size_t>(level) + 1].items == &item.children;
    // A submenu already showing is left alone; opening it again would lose its highlight and
    // deeper panels.
    if (!open) Open(level, false);
    return;
  }
  done_ = true;
  result_ = item.id;
}

void MenuNavigation::OnKey(Key key) {
  if (done_) return;
  const int deepest = static_cast<int>(panels_.size()) - 1;
  Panel& p = panels_.back();
  switch (key) {
    case Up: Step(-1); break;
    case Down: Step(+1); break;
    case Right:
      if (p.highlight >= 0 && !(*p.items)[static_cast<std::size_t>(p.highlight)].children.empty())
        Open(deepest, true);
      break;
    case Left:
      if (deepest > 0) panels_.pop_back();
      break;
    case Enter:
      if (p.highlight < 0) break;
      if (!(*p.items)[static_cast<std::size_t>(p.highlight)].children.empty())
        Open(deepest, true);
      else
        Activate(deepest, p.highlight);
      break;
    case Escape:
      if (deepest > 0) {
        panels_.pop_back();
      } else {
        done_ = true;
        result_ = 0;
      }
      break;
  }
}

void MenuNavigation::OnHover(int level, int index) {
  if (done_ || level < 0 || level >= static_cast<int>(panels_.size())) return;
  Panel& p = panels_[static_cast<std::size_t>(level)];
  if (index < 0 || index >= static_cast<int>(p.items->size())) return;
  const MenuItem& item = (*p.items)[static_cast<std::size_t>(index)];
  // Already there with its submenu open: keep the deeper panels (the pointer is on its way).
  const bool same = p.highlight == index && (item.children.empty() || static_cast<int>(panels_.size()) > level + 1);
  if (same) return;
  // Panels below this level belong to the item left behind. Over a separator the highlight is
  // cleared too.
  panels_.resize(static_cast<std::size_t>(level) + 1);
  panels_.back().highlight = Selectable(item) ? index : -1;
  if (Selectable(item) && !item.children.empty()) Open(level, false);
}

void MenuNavigation::OnClick(int level, int index) {
  if (done_ || level < 0 || level >= static_cast<int>(panels_.size())) return;
  if (index < 0 || index >= static_cast<int>(panels_[static_cast<std::size_t>(level)].items->size())) return;
  Activate(level, index);
}

void MenuNavigation::OnPressOutside() {
  done_ = true;
  result_ = 0;
}
