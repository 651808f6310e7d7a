// The pop-up menu drawn with ImGui's draw lists over the program's picture: panels of rows
// (check mark, text, shortcut column, submenu arrow), submenus beside the row that opens
// them, kept inside the drawing area; a panel taller than the area opens in columns. Keys
// and the pointer go through MenuNavigation.
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/MenuNavigation.h"
#include "platform/Overlay.h"

namespace {

constexpr float kPadding = 3.0f;       // inside a panel's border
constexpr float kCheckColumn = 24.0f;  // left of the text
constexpr float kShortcutGap = 32.0f;  // between the text and the shortcut column
constexpr float kArrowColumn = 20.0f;  // right of the shortcut column
constexpr float kSeparatorHeight = 9.0f;

const ImU32 kBackground = IM_COL32(250, 250, 251, 255);
const ImU32 kBorder = IM_COL32(130, 134, 142, 255);
const ImU32 kText = IM_COL32(20, 20, 24, 255);
const ImU32 kHighlight = IM_COL32(48, 110, 214, 255);
const ImU32 kHighlightText = IM_COL32(255, 255, 255, 255);
const ImU32 kSeparator = IM_COL32(200, 202, 208, 255);

struct PanelBox {
  float x = 0, y = 0, w = 0, h = 0;
  float columnWidth = 0;
  std::vector<float> left, top, height;  // per row
};

void SplitText(const std::string& text, std::string* label, std::string* shortcut) {
  const auto tab = text.find('\t');
  *label = text.substr(0, tab);
  *shortcut = tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

class PopupMenu {
 public:
  PopupMenu(const std::vector<MenuItem>& menu, int x, int y, int width, int height)
      : nav_(menu), x_(static_cast<float>(x)), y_(static_cast<float>(y)), width_(static_cast<float>(width)),
        height_(static_cast<float>(height)) {}

  MenuNavigation& Nav() { return nav_; }

  // Lays out the open panels (needs the frame's font). A panel taller than the drawing area is
  // split into columns side by side; every panel is kept inside the area, so every row can be
  // reached with the pointer whatever the window's size.
  void Layout() {
    boxes_.clear();
    const float rowHeight = ImGui::GetFontSize() + 8.0f;
    for (std::size_t level = 0; level < nav_.Panels().size(); ++level) {
      const MenuNavigation::Panel& panel = nav_.Panels()[level];
      PanelBox box;
      float labelWidth = 0, shortcutWidth = 0;
      for (const MenuItem& item : *panel.items) {
        if (item.separator) continue;
        std::string label, shortcut;
        SplitText(item.text, &label, &shortcut);
        labelWidth = std::max(labelWidth, ImGui::CalcTextSize(label.c_str()).x);
        shortcutWidth = std::max(shortcutWidth, ImGui::CalcTextSize(shortcut.c_str()).x);
      }
      box.columnWidth = kCheckColumn + labelWidth + (shortcutWidth > 0 ? kShortcutGap + shortcutWidth : 0) +
                        kArrowColumn;
      box.columnWidth = std::max(box.columnWidth, 120.0f - kPadding * 2);
      // Rows go down a column until the next would pass the bottom of the area; a separator
      // that would start a column is left out of it.
      const float room = std::max(rowHeight, height_ - kPadding * 2);
      int column = 0;
      float y = 0, tallest = 0;
      for (const MenuItem& item : *panel.items) {
        const float rh = item.separator ? kSeparatorHeight : rowHeight;
        if (y > 0 && y + rh > room) {
          ++column;
          y = 0;
        }
        const bool skipped = item.separator && y == 0 && column > 0;
        box.left.push_back(kPadding + column * box.columnWidth);
        box.top.push_back(kPadding + y);
        box.height.push_back(skipped ? 0.0f : rh);
        if (!skipped) y += rh;
        tallest = std::max(tallest, y);
      }
      box.w = kPadding * 2 + (column + 1) * box.columnWidth;
      box.h = kPadding * 2 + tallest;
      if (level == 0) {
        box.x = x_;
        box.y = y_;
        if (box.x + box.w > width_) box.x = x_ - box.w;  // opens to the left of the pointer
        if (box.y + box.h > height_) box.y = y_ - box.h;  // and upwards
      } else {
        // Beside the row that opens it: right of its column, else left of it.
        const PanelBox& parent = boxes_[level - 1];
        const int row = nav_.Panels()[level - 1].highlight;
        const std::size_t r = row >= 0 ? static_cast<std::size_t>(row) : 0;
        const float columnLeft = parent.left.empty() ? parent.x : parent.left[r];
        const float columnRight = columnLeft + parent.columnWidth;
        box.x = columnRight + kPadding - 2.0f;
        box.y = (parent.top.empty() ? parent.y + kPadding : parent.top[r]) - kPadding;
        if (box.x + box.w > width_) box.x = columnLeft - kPadding - box.w + 2.0f;
        if (box.y + box.h > height_) box.y = height_ - box.h;
      }
      box.x = std::max(0.0f, std::min(box.x, width_ - box.w));
      box.y = std::max(0.0f, std::min(box.y, height_ - box.h));
      for (float& t : box.top) t += box.y;
      for (float& l : box.left) l += box.x;
      boxes_.push_back(box);
    }
  }

  void Draw() const {
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    for (std::size_t level = 0; level < boxes_.size(); ++level) {
      const PanelBox& box = boxes_[level];
      const MenuNavigation::Panel& panel = nav_.Panels()[level];
      draw->AddRectFilled(ImVec2(box.x, box.y), ImVec2(box.x + box.w, box.y + box.h), kBackground);
      draw->AddRect(ImVec2(box.x, box.y), ImVec2(box.x + box.w, box.y + box.h), kBorder);
      for (std::size_t i = 0; i < panel.items->size(); ++i) {
        const MenuItem& item = (*panel.items)[i];
        const float top = box.top[i], h = box.height[i];
        const float left = box.left[i], right = left + box.columnWidth;
        if (h <= 0) continue;  // a separator at the head of a column
        if (item.separator) {
          const float y = top + h * 0.5f;
          draw->AddLine(ImVec2(left + 4, y), ImVec2(right - 4, y), kSeparator);
          continue;
        }
        const bool lit = panel.highlight == static_cast<int>(i);
        if (lit) draw->AddRectFilled(ImVec2(left, top), ImVec2(right, top + h), kHighlight);
        const ImU32 colour = lit ? kHighlightText : kText;
        const float textY = top + (h - ImGui::GetFontSize()) * 0.5f;
        std::string label, shortcut;
        SplitText(item.text, &label, &shortcut);
        draw->AddText(ImVec2(left + kCheckColumn, textY), colour, label.c_str());
        if (!shortcut.empty()) {
          const float sw = ImGui::CalcTextSize(shortcut.c_str()).x;
          draw->AddText(ImVec2(right - kArrowColumn - sw, textY), colour, shortcut.c_str());
        }
        const float mid = top + h * 0.5f;
        if (item.checked) {
          const float cx = left + 8;
          draw->AddLine(ImVec2(cx, mid), ImVec2(cx + 4, mid + 4), colour, 2.0f);
          draw->AddLine(ImVec2(cx + 4, mid + 4), ImVec2(cx + 11, mid - 5), colour, 2.0f);
        }
        if (!item.children.empty()) {
          const float ax = right - 12;
          draw->AddTriangleFilled(ImVec2(ax, mid - 4), ImVec2(ax, mid + 4), ImVec2(ax + 5, mid), colour);
        }
      }
    }
  }

  // The row under a point: false when it is outside every panel; index -1 on a panel's border.
  bool HitTest(float px, float py, int* level, int* index) const {
    for (int l = static_cast<int>(boxes_.size()) - 1; l >= 0; --l) {
      const PanelBox& box = boxes_[static_cast<std::size_t>(l)];
      if (px < box.x || px >= box.x + box.w || py < box.y || py >= box.y + box.h) continue;
      *level = l;
      *index = -1;
      for (std::size_t i = 0; i < box.top.size(); ++i)
        if (py >= box.top[i] && py < box.top[i] + box.height[i] && px >= box.left[i] &&
            px < box.left[i] + box.columnWidth)
          *index = static_cast<int>(i);
      return true;
    }
    return false;
  }

 private:
  MenuNavigation nav_;
  float x_, y_, width_, height_;
  std::vector<PanelBox> boxes_;
};

bool MenuKey(SDL_Keycode sym, MenuNavigation::Key* key) {
  switch (sym) {
    case SDLK_UP: *key = MenuNavigation::Up; return true;
    case SDLK_DOWN: *key = MenuNavigation::Down; return true;
    case SDLK_LEFT: *key = MenuNavigation::Left; return true;
    case SDLK_RIGHT: *key = MenuNavigation::Right; return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE: *key = MenuNavigation::Enter; return true;
    case SDLK_ESCAPE: *key = MenuNavigation::Escape; return true;
    default: return false;
  }
}

}  // namespace

int RunPopupMenu(const OverlayTarget& target, const std::vector<MenuItem>& menu, int x, int y) {
  OverlaySession session(target);
  PopupMenu popup(menu, x, y, target.width, target.height);
  MenuNavigation& nav = popup.Nav();
  const Uint32 windowId = SDL_GetWindowID(target.window);
  float mouseX = static_cast<float>(x), mouseY = static_cast<float>(y);
  const float startX = mouseX, startY = mouseY;
  bool armed = false;  // a button went down inside the menu, or the pointer moved since it opened
  bool dirty = true;

  while (!nav.Done()) {
    if (dirty) {
      session.BeginFrame(mouseX, mouseY, false);
      popup.Layout();
      popup.Draw();
      session.EndFrame();
      dirty = false;
    }
    SDL_Event e;
    if (!WaitForEvent(&e, 100)) continue;
    const Uint32 target_id = OverlayEventWindow(e);
    if (target_id != 0 && target_id != windowId) {
      target.forward(e);
      continue;
    }
    switch (e.type) {
      case SDL_KEYDOWN: {
        MenuNavigation::Key key;
        if (MenuKey(e.key.keysym.sym, &key)) {
          nav.OnKey(key);
          dirty = true;
        }
        break;
      }
      case SDL_MOUSEMOTION: {
        int px = e.motion.x, py = e.motion.y;
        target.toDrawing(&px, &py);
        mouseX = static_cast<float>(px);
        mouseY = static_cast<float>(py);
        if (std::abs(mouseX - startX) > 3 || std::abs(mouseY - startY) > 3) armed = true;
        int level = 0, index = 0;
        if (popup.HitTest(mouseX, mouseY, &level, &index) && index >= 0) {
          nav.OnHover(level, index);
          dirty = true;
        }
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int px = e.button.x, py = e.button.y;
        target.toDrawing(&px, &py);
        mouseX = static_cast<float>(px);
        mouseY = static_cast<float>(py);
        int level = 0, index = 0;
        const bool inside = popup.HitTest(mouseX, mouseY, &level, &index);
        if (e.type == SDL_MOUSEBUTTONDOWN) {
          if (!inside)
            nav.OnPressOutside();
          else
            armed = true;
        } else if (inside && index >= 0 && armed) {
          nav.OnClick(level, index);
        }
        dirty = true;
        break;
      }
      case SDL_WINDOWEVENT:
        target.forward(e);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_CLOSE ||
            e.window.event == SDL_WINDOWEVENT_MINIMIZED)
          nav.OnPressOutside();
        dirty = true;
        break;
      case SDL_QUIT: target.forward(e); break;
      default: break;
    }
  }
  return nav.Result();
}
