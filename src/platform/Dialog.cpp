// The modal dialog: a small SDL window of its own, drawn with Dear ImGui (SDL2 and fixed
// pipeline OpenGL back ends). ImGui draws and takes mouse clicks; the keyboard is handled by
// DialogKeys so it behaves like a classic dialog (tab stops, radio groups, default button,
// accelerators) rather than like ImGui's own navigation.
#include <SDL.h>
#include <SDL_opengl.h>
#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "platform/DialogKeys.h"
#include "platform/Overlay.h"
#include "platform/SdlDialog.h"
#include "platform/HighDpi.h"

namespace {

constexpr float kFontSize = 15.0f;
constexpr float kMinWidth = 280.0f;
constexpr float kMaxLabelWidth = 640.0f;
constexpr float kButtonWidth = 88.0f;
// The height of the hidden window a dialog is measured in: a dialog as tall is taken to be
// taller still, and scrolls.
constexpr int kMeasureHeight = 4096;

bool Readable(const std::string& path) {
  if (path.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

bool IsTrueType(const std::string& path) {
  auto dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  for (auto& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return ext == "ttf" || ext == "otf";
}

// A proportional sans-serif face for the dialog: DejaVu Sans where it is installed, else what
// fontconfig offers for "sans-serif" (TrueType only, as ImGui reads nothing else), else empty
// (ImGui's built-in font).
std::string DialogFontPath() {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (Readable(dejavu)) return dejavu;
  std::string found;
  if (FcInit()) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:fontformat=TrueType"));
    if (pattern) {
      FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result = FcResultNoMatch;
      FcPattern* match = FcFontMatch(nullptr, pattern, &result);
      FcChar8* file = nullptr;
      if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
        found = reinterpret_cast<const char*>(file);
      if (match) FcPatternDestroy(match);
      FcPatternDestroy(pattern);
    }
  }
  return IsTrueType(found) && Readable(found) ? found : std::string();
}

void ApplyStyle() {
  ImGui::StyleColorsLight();
  ImGuiStyle& s = ImGui::GetStyle();
  s.WindowPadding = ImVec2(16, 14);
  s.WindowRounding = 0;
  s.WindowBorderSize = 0;
  s.FramePadding = ImVec2(8, 5);
  s.FrameRounding = 3;
  s.FrameBorderSize = 1;
  s.ItemSpacing = ImVec2(10, 8);
  s.ItemInnerSpacing = ImVec2(7, 5);
  s.PopupRounding = 2;
  s.PopupBorderSize = 1;
  s.GrabRounding = 3;
  ImVec4* c = s.Colors;
  c[ImGuiCol_WindowBg] = ImVec4(0.95f, 0.95f, 0.96f, 1.0f);
  c[ImGuiCol_PopupBg] = ImVec4(1.0f, 1.0f, 1.0f, 1.0f);
  c[ImGuiCol_Border] = ImVec4(0.62f, 0.64f, 0.68f, 1.0f);
  c[ImGuiCol_FrameBg] = ImVec4(1.0f, 1.0f, 1.0f, 1.0f);
  c[ImGuiCol_FrameBgHovered] = ImVec4(0.90f, 0.94f, 1.0f, 1.0f);
  c[ImGuiCol_FrameBgActive] = ImVec4(0.84f, 0.90f, 1.0f, 1.0f);
  c[ImGuiCol_Button] = ImVec4(0.90f, 0.90f, 0.92f, 1.0f);
  c[ImGuiCol_ButtonHovered] = ImVec4(0.84f, 0.90f, 1.0f, 1.0f);
  c[ImGuiCol_ButtonActive] = ImVec4(0.74f, 0.84f, 1.0f, 1.0f);
  c[ImGuiCol_CheckMark] = ImVec4(0.10f, 0.38f, 0.80f, 1.0f);
  c[ImGuiCol_Header] = ImVec4(0.80f, 0.88f, 1.0f, 1.0f);
  c[ImGuiCol_HeaderHovered] = ImVec4(0.26f, 0.52f, 0.90f, 0.50f);
  c[ImGuiCol_HeaderActive] = ImVec4(0.26f, 0.52f, 0.90f, 0.70f);
}

const ImU32 kFocusColour = IM_COL32(40, 100, 210, 255);

bool ScrollKey(SDL_Keycode k) {
  return k == SDLK_PAGEUP || k == SDLK_PAGEDOWN || k == SDLK_UP || k == SDLK_DOWN || k == SDLK_HOME || k == SDLK_END;
}

// The control's text with the accelerator letter underlined, drawn by the widget at `origin`.
void UnderlineAccelerator(const std::string& text, char accelerator, ImVec2 origin) {
  if (!accelerator) return;
  const char wanted = static_cast<char>(std::tolower(static_cast<unsigned char>(accelerator)));
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != wanted) continue;
    const float x0 = origin.x + ImGui::CalcTextSize(text.c_str(), text.c_str() + i).x;
    const float x1 = origin.x + ImGui::CalcTextSize(text.c_str(), text.c_str() + i + 1).x;
    const float y = origin.y + ImGui::GetFontSize();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x0, y), ImVec2(x1, y), ImGui::GetColorU32(ImGuiCol_Text), 1.0f);
    return;
  }
}

void DrawFocus() {
  const ImVec2 a = ImGui::GetItemRectMin();
  const ImVec2 b = ImGui::GetItemRectMax();
  ImGui::GetWindowDrawList()->AddRect(ImVec2(a.x - 3, a.y - 3), ImVec2(b.x + 3, b.y + 3), kFocusColour, 4.0f, 0,
                                      1.5f);
}

class Dialog {
 public:
  explicit Dialog(DialogDesc& desc) : desc_(desc), keys_(desc) {}

  // Lays out and handles one frame. `fixed`: the window fills the SDL window (false while the
  // natural size is being measured). True when a control closed the dialog (*result set).
  bool Frame(bool fixed, ImVec2* naturalSize, int* result) {
    ImGuiIO& io = ImGui::GetIO();
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollbar;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    if (fixed)
      ImGui::SetNextWindowSize(io.DisplaySize);
    else
      flags |= ImGuiWindowFlags_AlwaysAutoResize;
    bool closed = false;
    ImGui::Begin("##dialog", nullptr, flags);
    const ImGuiStyle& style = ImGui::GetStyle();
    const int n = static_cast<int>(desc_.controls.size());
    for (int i = 0; i < n && !closed; ++i) {
      DialogControl& c = desc_.controls[i];
      ImGui::PushID(i);
      switch (c.kind) {
        case DialogControl::Label: {
          // Long texts (messages) wrap instead of making the window wider than a screen. Texts
          // taller than the screen scroll in a box above the buttons, which stay in view.
          const bool first = i == 0 || desc_.controls[i - 1].kind != DialogControl::Label;
          const bool last = i + 1 == n || desc_.controls[i + 1].kind != DialogControl::Label;
          const bool scrolled = fixed && scroll_;
          if (scrolled && first) {
            const float footer = ImGui::GetFrameHeight() + 4 + style.ItemSpacing.y * 2;
            ImGui::BeginChild("##text", ImVec2(0, -footer), false, ImGuiWindowFlags_HorizontalScrollbar);
            if (scrollBy_ != 0) {
              ImGui::SetScrollY(ImGui::GetScrollY() + scrollBy_ * ImGui::GetTextLineHeightWithSpacing());
              scrollBy_ = 0;
            }
          }
          ImGui::PushTextWrapPos(scrolled ? 0.0f : kMaxLabelWidth);
          ImGui::TextUnformatted(c.text.c_str());
          ImGui::PopTextWrapPos();
          if (scrolled && last) ImGui::EndChild();
          break;
        }
        case DialogControl::DropDown: {
          if (!c.text.empty()) {
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(c.text.c_str());
            ImGui::SameLine();
          }
          float width = 120.0f;
          for (const auto& item : c.items) width = std::max(width, ImGui::CalcTextSize(item.c_str()).x);
          width += ImGui::GetFrameHeight() + style.FramePadding.x * 2 + 8;
          // The combo box's rectangle, for the click that focuses it and the focus frame
          // (once the list is open, ImGui's "last item" is inside the list).
          const ImVec2 at = ImGui::GetCursorScreenPos();
          const ImVec2 to(at.x + width, at.y + ImGui::GetFrameHeight());
          if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && ImGui::IsMouseHoveringRect(at, to))
            keys_.OnClick(i, nullptr);
          if (keys_.Focus() == i)
            ImGui::GetWindowDrawList()->AddRect(ImVec2(at.x - 3, at.y - 3), ImVec2(to.x + 3, to.y + 3), kFocusColour,
                                                4.0f, 0, 1.5f);
          ImGui::SetNextItemWidth(width);
          const bool valid = c.selected >= 0 && c.selected < static_cast<int>(c.items.size());
          // Alt+Down opens the focused list from the keyboard.
          if (openCombo_ && keys_.Focus() == i)
            ImGui::OpenPopupEx(ImHashStr("##ComboPopup", 0, ImGui::GetID("##combo")));
          // The open list wants all its rows: the window grows to hold them (Frame's caller).
          const float rows = static_cast<float>(std::min<std::size_t>(c.items.size(), 16));
          listBottom_ = std::max(listBottom_, to.y + rows * ImGui::GetTextLineHeightWithSpacing() +
                                                  style.WindowPadding.y * 2 + style.FramePadding.y * 2);
          const bool open = ImGui::BeginCombo("##combo", valid ? c.items[c.selected].c_str() : "",
                                              ImGuiComboFlags_HeightLarge);
          if (open) {
            comboOpen_ = true;
            if (closeCombo_) ImGui::CloseCurrentPopup();
            for (int k = 0; k < static_cast<int>(c.items.size()); ++k) {
              const bool isSelected = k == c.selected;
              if (ImGui::Selectable(c.items[k].c_str(), isSelected)) keys_.OnSelect(i, k);
              if (isSelected && (justOpened_ || followSelection_)) ImGui::SetScrollHereY();
            }
            ImGui::EndCombo();
          }
          break;
        }
        case DialogControl::Radio: {
          if (ImGui::RadioButton(c.text.c_str(), c.checked)) closed = keys_.OnClick(i, result);
          const ImVec2 min = ImGui::GetItemRectMin();
          UnderlineAccelerator(c.text, c.accelerator,
                               ImVec2(min.x + ImGui::GetFrameHeight() + style.ItemInnerSpacing.x,
                                      min.y + style.FramePadding.y));
          if (keys_.Focus() == i) DrawFocus();
          break;
        }
        case DialogControl::Button: {
          // A row of consecutive buttons, right-aligned, below a little space.
          const bool rowStart = i == 0 || desc_.controls[i - 1].kind != DialogControl::Button;
          if (rowStart) {
            int count = 0;
            float width = kButtonWidth;
            for (int k = i; k < n && desc_.controls[k].kind == DialogControl::Button; ++k, ++count)
              width = std::max(width, ImGui::CalcTextSize(desc_.controls[k].text.c_str()).x + style.FramePadding.x * 4);
            buttonWidth_ = width;
            ImGui::Dummy(ImVec2(0, 4));
            if (fixed) {
              const float row = count * width + (count - 1) * style.ItemSpacing.x;
              ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - row));
            }
          } else {
            ImGui::SameLine();
          }
          const bool isDefault = keys_.DefaultButton() == i;
          if (isDefault) {
            ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.80f, 0.87f, 0.98f, 1.0f));
            ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0.16f, 0.40f, 0.82f, 1.0f));
          }
          const bool pressed = ImGui::Button(c.text.c_str(), ImVec2(buttonWidth_, 0));
          if (isDefault) ImGui::PopStyleColor(2);
          const ImVec2 min = ImGui::GetItemRectMin();
          const float textWidth = ImGui::CalcTextSize(c.text.c_str()).x;
          UnderlineAccelerator(c.text, c.accelerator,
                               ImVec2(min.x + (buttonWidth_ - textWidth) * 0.5f, min.y + style.FramePadding.y));
          if (keys_.Focus() == i) DrawFocus();
          if (pressed) closed = keys_.OnClick(i, result);
          break;
        }
      }
      ImGui::PopID();
    }
    if (naturalSize) *naturalSize = ImGui::GetWindowSize();
    ImGui::End();
    justOpened_ = !wasOpen_ && comboOpen_;
    wasOpen_ = comboOpen_;
    closeCombo_ = false;
    openCombo_ = false;
    followSelection_ = false;
    return closed;
  }

  // One key press. True when it closed the dialog (*result set).
  bool Key(const SDL_Keysym& k, int* result) {
    DialogKeys::Key key;
    char letter = 0;
    const bool alt = (k.mod & KMOD_ALT) != 0;
    // Alt+Down (or F4) opens the focused drop-down list, Alt+Up closes it.
    if ((alt && (k.sym == SDLK_DOWN || k.sym == SDLK_UP)) || k.sym == SDLK_F4) {
      const DialogControl* focused = keys_.Focus() >= 0 ? &desc_.controls[keys_.Focus()] : nullptr;
      if (!focused || focused->kind != DialogControl::DropDown) return false;
      if (comboOpen_ || k.sym == SDLK_UP)
        closeCombo_ = true;
      else
        openCombo_ = true;
      return false;
    }
    switch (k.sym) {
      case SDLK_HOME: key = DialogKeys::Home; break;
      case SDLK_END: key = DialogKeys::End; break;
      case SDLK_PAGEUP: key = DialogKeys::PageUp; break;
      case SDLK_PAGEDOWN: key = DialogKeys::PageDown; break;
      case SDLK_TAB: key = DialogKeys::Tab; break;
      case SDLK_LEFT: key = DialogKeys::Left; break;
      case SDLK_RIGHT: key = DialogKeys::Right; break;
      case SDLK_UP: key = DialogKeys::Up; break;
      case SDLK_DOWN: key = DialogKeys::Down; break;
      case SDLK_SPACE: key = DialogKeys::Space; break;
      case SDLK_RETURN:
      case SDLK_KP_ENTER: key = DialogKeys::Enter; break;
      case SDLK_ESCAPE: key = DialogKeys::Escape; break;
      default:
        if ((k.sym >= SDLK_a && k.sym <= SDLK_z) || (k.sym >= SDLK_0 && k.sym <= SDLK_9)) {
          key = DialogKeys::Letter;
          letter = static_cast<char>(k.sym);
          break;
        }
        return false;
    }
    // In an open drop-down list the arrows, Home, End and the page keys move the selection and
    // the list follows it; Enter and Escape only close the list; any other key closes it first.
    if (comboOpen_) {
      const bool moves = key == DialogKeys::Up || key == DialogKeys::Down || key == DialogKeys::Home ||
                         key == DialogKeys::End || key == DialogKeys::PageUp || key == DialogKeys::PageDown;
      if (moves) {
        followSelection_ = true;
        return keys_.OnKey(key, false, 0, result);
      }
      closeCombo_ = true;
      if (key == DialogKeys::Escape || key == DialogKeys::Enter) return false;
    }
    return keys_.OnKey(key, (k.mod & KMOD_SHIFT) != 0, letter, result);
  }

  void BeginFrame() {
    comboOpen_ = false;
    listBottom_ = 0;
  }
  // Whether a drop-down list is open, and how tall the window must be to show all its rows.
  bool ListOpen() const { return comboOpen_; }
  float ListBottom() const { return listBottom_; }
  // The texts scroll in a box of their own (the dialog is shorter than they are).
  void SetScroll(bool on) { scroll_ = on; }
  // Moves the scrolling texts by that many lines (negative: up) on the next frame.
  void ScrollBy(float lines) { scrollBy_ += lines; }

 private:
  bool scroll_ = false;
  float scrollBy_ = 0;
  bool openCombo_ = false;
  bool followSelection_ = false;
  float listBottom_ = 0;
  DialogDesc& desc_;
  DialogKeys keys_;
  float buttonWidth_ = kButtonWidth;
  bool comboOpen_ = false;
  bool wasOpen_ = false;
  bool justOpened_ = false;
  bool closeCombo_ = false;
};

}  // namespace

int RunSdlDialog(DialogDesc& desc, const std::function<void(const SDL_Event&)>& forward) {
  SavedContexts saved;

  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  // Measured hidden in a window larger than any dialog: ImGui never sizes a window beyond the
  // display it draws on.
  SDL_Window* window = SDL_CreateWindow(desc.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        static_cast<int>(kMaxLabelWidth) + 200, kMeasureHeight,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) return -1;
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  if (!gl) {
    SDL_DestroyWindow(window);
    return -1;
  }
  SDL_GL_MakeCurrent(window, gl);
  const Uint32 windowId = SDL_GetWindowID(window);

  ImGuiContext* imgui = ImGui::CreateContext();
  ImGui::SetCurrentContext(imgui);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ApplyStyle();
  const std::string font = DialogFontPath();
  // Rasterised at the display's pixel scale, drawn at its size in window units.
  const float scale = PixelScale(window);
  if (font.empty() || !io.Fonts->AddFontFromFileTTF(font.c_str(), kFontSize * scale)) io.Fonts->AddFontDefault();
  io.FontGlobalScale = 1.0f / scale;
  ImGui_ImplSDL2_InitForOpenGL(window, gl);
  ImGui_ImplOpenGL2_Init();

  Dialog dialog(desc);
  bool scrolls = false;
  int baseHeight = 0;  // the dialog's own height once shown
  int result = IDCANCEL;
  bool done = false;
  bool shown = false;
  int measuring = 0;
  ImVec2 lastSize(0, 0);

  while (!done) {
    SDL_Event e;
    bool have = shown ? WaitForEvent(&e, 50) : SDL_PollEvent(&e) != 0;
    while (have && !done) {
      const Uint32 target = OverlayEventWindow(e);
      if (target != 0 && target != windowId) {
        forward(e);  // for another window: keep it for the message queue
      } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
        result = IDCANCEL;
        done = true;
      } else if (e.type == SDL_KEYDOWN && scrolls && ScrollKey(e.key.keysym.sym)) {
        // The keys that move through a long text.
        const SDL_Keycode k = e.key.keysym.sym;
        dialog.ScrollBy(k == SDLK_UP ? -1.0f : k == SDLK_DOWN ? 1.0f : k == SDLK_PAGEUP ? -20.0f
                        : k == SDLK_PAGEDOWN ? 20.0f : k == SDLK_HOME ? -1e6f : 1e6f);
      } else if (e.type == SDL_KEYDOWN) {
        // Keys with no known target window are the modal dialog's too.
        done = dialog.Key(e.key.keysym, &result);
      } else if (e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT || e.type == SDL_QUIT) {
        // The keyboard is handled above; a quit request means nothing to a modal dialog.
      } else {
        ImGui_ImplSDL2_ProcessEvent(&e);
      }
      have = !done && SDL_PollEvent(&e) != 0;
    }
    if (done) break;

    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    dialog.BeginFrame();
    ImVec2 natural(0, 0);
    done = dialog.Frame(shown, &natural, &result);
    ImGui::Render();

    if (shown) {
      // An open drop-down list gets the room for its rows below the dialog; the dialog takes its
      // own size back once the list closes.
      int ww = 0, wh = 0;
      SDL_GetWindowSize(window, &ww, &wh);
      if (baseHeight == 0) baseHeight = wh;
      int want = baseHeight;
      if (dialog.ListOpen()) {
        want = std::max(baseHeight, static_cast<int>(dialog.ListBottom() + 0.5f));
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &usable) == 0) {
          int wx = 0, wy = 0;
          SDL_GetWindowPosition(window, &wx, &wy);
          want = std::max(baseHeight, std::min(want, usable.y + usable.h - wy));
        }
      }
      if (want != wh) SDL_SetWindowSize(window, ww, want);
    }

    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    glViewport(0, 0, dw, dh);
    const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(bg.x, bg.y, bg.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window);

    if (!shown) {
      // Auto-sized frames until the natural size settles; then the window takes that size
      // and appears, and the layout fills it from then on.
      if (natural.x == lastSize.x && natural.y == lastSize.y && natural.x > 0)
        ++measuring;
      else
        measuring = 0;
      lastSize = natural;
      if (measuring >= 2) {
        // No taller or wider than the screen's usable area: a longer text then scrolls.
        SDL_Rect usable{0, 0, 0, 0};
        const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
        if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
          usable = SDL_Rect{0, 0, 1 << 14, 1 << 14};
        const int maxW = std::max(200, usable.w - 32), maxH = std::max(120, usable.h - 48);
        int w = static_cast<int>(std::max(natural.x, kMinWidth) + 0.5f);
        int h = static_cast<int>(natural.y + 0.5f);
        if (natural.y + 0.5f >= kMeasureHeight - 64 || h > maxH) {
          scrolls = true;
          dialog.SetScroll(true);
          h = std::min(h, maxH);
          w += 20;  // the scroll bar
        }
        w = std::min(w, maxW);
        SDL_SetWindowSize(window, w, h);
        SDL_SetWindowPosition(window, usable.x + (usable.w - w) / 2, usable.y + (usable.h - h) / 2);
        SDL_ShowWindow(window);
        SDL_RaiseWindow(window);
        SDL_SetWindowInputFocus(window);
        shown = true;
      }
    }
  }

  ImGui_ImplOpenGL2_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(imgui);
  ImGui::SetCurrentContext(nullptr);
  SDL_GL_MakeCurrent(window, nullptr);
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  return result;
}
