// The platform on SDL2: windows with an OpenGL context, display modes, the message queue fed
// by SDL events, the millisecond tick, message boxes and ImGui dialogs.
//
// Conventions of this layer:
// - Window rectangles are client rectangles. AdjustWindowRect leaves a rectangle as it is, and
//   the normal-position rectangle of a window placement is the windowed client rectangle.
// - A window handle is the window itself; its device context is the same handle.
// - SDL's video subsystem starts on first need. Without a display everything that needs a
//   window fails cleanly (CreateWindow gives nullptr, ShowDialog -1) and message boxes only
//   print to standard error.
#include "platform/SdlPlatform.h"
#include "platform/HighDpi.h"

#include <GL/gl.h>
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/EventTranslate.h"
#include "platform/Overlay.h"
#include "platform/ScaledScreen.h"
#include "platform/SdlDialog.h"
#include "platform/SdlRenderAvi.h"
#include "platform/TimelinePanel.h"

struct PlatformWindow {
  SDL_Window* sdl = nullptr;
  Uint32 id = 0;
  std::string className;
  WNDPROC proc = nullptr;
  std::uint32_t style = 0;
  RECT normal;  // windowed client rectangle, screen coordinates
  int pixelFormat = 0;
  bool destroying = false;
  TranslateState input;
  // Full screen over the desktop with a picture of another size (CoverDesktop): `scaled` while
  // the window is shown that way; `screen` is the picture, made in `screenContext`;
  // `screenFailed` when that context could not make one (the window then shows the desktop's
  // size as it is).
  bool scaled = false;
  bool screenFailed = false;
  ScaledScreen screen;
  SDL_GLContext screenContext = nullptr;
};

struct PlatformContext {
  SDL_GLContext gl = nullptr;
  bool used = false;  // made current at least once
};

namespace {

// The one pixel format this layer offers: double-buffered RGBA with a depth buffer.
constexpr int kPixelFormatIndex = 1;

// Off-line drawing without a display server (AllowOffscreenWindows), and whether it is in use.
bool g_offscreenAllowed = false;
bool g_offscreen = false;

// Without a session bus (no DBUS_SESSION_BUS_ADDRESS and no $XDG_RUNTIME_DIR/bus: CI machines,
// bare X servers), libdbus "autolaunches" one when SDL asks it to inhibit the screen saver: it
// forks this process, and the fork's exit now and then takes down the X connection both halves
// share. The window then never shows and message boxes crash or wait forever. With no bus to
// find, the address is set to one that fails at once; the screen saver is still held off
// through X.
void KeepDbusFromAutolaunching() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
    const std::string bus = std::string(runtime) + "/bus";
    if (*runtime && access(bus.c_str(), F_OK) == 0) return;  // libdbus finds the user's bus there
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// Marks every library loaded now as never to be unloaded. Closing the display unloads the GL
// driver and SDL's X11 helpers; memory they still hold at exit would then belong to no library
// and could not be told from a leak of ours.
int CollectLibrary(dl_phdr_info* info, size_t, void* names) {
  if (info->dlpi_name && *info->dlpi_name) static_cast<std::vector<std::string>*>(names)->push_back(info->dlpi_name);
  return 0;
}

void KeepLoadedLibraries() {
  std::vector<std::string> names;
  dl_iterate_phdr(CollectLibrary, &names);  // no loading inside the walk: it holds the loader's lock
  for (const std::string& name : names) dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

int BitsOf(const SDL_DisplayMode& m) { return SDL_BYTESPERPIXEL(m.format) * 8; }

class SdlPlatform final : public Platform {
 public:
  // Windows left open are destroyed, which also gives the desktop its own display mode back,
  // and the display is closed: the GL driver's worker threads (the software renderer keeps one
  // per core for as long as the display is open) are joined here, before the process ends,
  // rather than stopped mid-wait by whatever runs last at exit. The libraries loaded for the
  // display stay mapped, so what they leave behind can still be named.
  ~SdlPlatform() override {
    if (!contexts_.empty()) SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
    for (auto& w : windows_) w->screen.Abandon();
    for (auto& c : contexts_) SDL_GL_DeleteContext(c->gl);
    contexts_.clear();
    for (auto& w : windows_)
      if (w->sdl) SDL_DestroyWindow(w->sdl);
    windows_.clear();
    if (videoOk_) {
      KeepLoadedLibraries();
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
      videoOk_ = false;
    }
  }

  std::uint32_t TimeGetTime() override {
    // Milliseconds of the monotonic clock (time since boot), cut to 32 bits so it wraps.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(ms.count());
  }

  int MessageBox(const char* text, const char* caption, std::uint32_t flags) override {
    // Always on standard error too, so logs and unattended runs see every box.
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    if (!VideoReady() || g_offscreen) return IDOK;  // nobody could answer an off-screen box
    // Drawn as one of our own dialogs: SDL's X11 message box now and then crashes inside SDL
    // while it sets itself up, and that would lose the very message it was meant to show.
    DialogDesc box;
    box.caption = caption ? caption : "";
    DialogControl label;
    label.kind = DialogControl::Label;
    label.text = text ? text : "";
    box.controls.push_back(label);
    DialogControl ok;
    ok.kind = DialogControl::Button;
    ok.id = IDOK;
    ok.text = "OK";
    ok.isDefault = true;
    box.controls.push_back(ok);
    if (RunSdlDialog(box, [this](const SDL_Event& e) { Translate(e); }) >= 0) return IDOK;  // Escape counts as OK
    // No GL window for the dialog: SDL's own box is the last resort.
    Uint32 kind = SDL_MESSAGEBOX_INFORMATION;
    if (flags & MB_ICONERROR) kind = SDL_MESSAGEBOX_ERROR;
    if (SDL_ShowSimpleMessageBox(kind, box.caption.c_str(), label.text.c_str(), nullptr) != 0) return 0;
    return IDOK;
  }

  int ShowDialog(DialogDesc& dialog) override {
    if (!VideoReady() || g_offscreen) return -1;
    return RunSdlDialog(dialog, [this](const SDL_Event& e) { Translate(e); });
  }

  int ShowRenderAviDialog(RenderAviChoice* choice) override {
    if (!choice || !VideoReady() || g_offscreen) return -1;
    return RunRenderAviDialog(choice, [this](const SDL_Event& e) { Translate(e); });
  }

  bool OpenProgressDialog(int x, int y) override {
    if (!VideoReady() || g_offscreen) return false;
    progress_ = SdlProgressDialog::Open(x, y);
    return progress_ != nullptr;
  }

  bool UpdateProgressDialog(int percent) override {
    return progress_ && progress_->Update(percent, [this](const SDL_Event& e) { Translate(e); });
  }

  void CloseProgressDialog() override { progress_.reset(); }

  int TrackPopupMenu(HWND owner, const std::vector<MenuItem>& menu, int x, int y,
                     const std::function<void()>& redraw) override {
    if (!Find(owner) || !SDL_GL_GetCurrentContext()) return 0;
    // Screen position to the program's drawing coordinates.
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(owner->sdl, &wx, &wy);
    return RunPopupMenu(Overlay(owner, redraw), menu, x - wx, y - wy);
  }

  bool GetOpenFileName(HWND owner, const char* folder, const char* filterLabel, const char* pattern,
                       std::string* path, const std::function<void()>& redraw) override {
    if (!Find(owner) || !path || !SDL_GL_GetCurrentContext()) return false;
    return RunFileChooser(Overlay(owner, redraw), folder ? folder : ".", filterLabel ? filterLabel : "",
                          pattern ? pattern : "*", path);
  }

  void DrawTimelinePanel(HWND owner, const TimelinePanelDesc& panel) override {
    if (!Find(owner) || !SDL_GL_GetCurrentContext()) return;
    int w = 0, h = 0;
    ClientSize(owner, &w, &h);
    if (!timelinePanel_) timelinePanel_ = std::make_unique<TimelinePanelRenderer>();
    timelinePanel_->Draw(w, h, panel);
  }

  void CloseTimelinePanel() override { timelinePanel_.reset(); }

  // ---- window class and window ----

  bool RegisterClass(const char* className, WNDPROC proc) override {
    if (!className || !*className || !proc) return false;
    return classes_.emplace(className, proc).second;
  }

  bool UnregisterClass(const char* className) override {
    if (!className) return false;
    auto it = classes_.find(className);
    if (it == classes_.end()) return false;
    for (auto& w : windows_)
      if (w->className == className) return false;  // still in use
    classes_.erase(it);
    return true;
  }

  HWND CreateWindow(const char* className, const char* title, std::uint32_t style, int x, int y, int w,
                    int h) override {
    if (!className) return nullptr;
    auto cls = classes_.find(className);
    if (cls == classes_.end()) return nullptr;
    if (!VideoReady()) return nullptr;

    // The GL attributes a window is created with decide its visual: RGB, double buffer,
    // at least 16 depth bits; alpha, stencil and accumulation are not needed.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if ((style & WS_POPUP) || !(style & WS_CAPTION)) flags |= SDL_WINDOW_BORDERLESS;
    if (!(style & WS_POPUP) && (style & WS_THICKFRAME)) flags |= SDL_WINDOW_RESIZABLE;
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (!(style & WS_POPUP)) KeepOnScreen(&x, &y, w, h);
    SDL_Window* sdl = nullptr;
    if (g_offscreen) {
      // Off-screen windows take the first configuration that has at least the depth asked for,
      // which is the least; the display server's visuals give the renderer's deepest buffer.
      // The same depth draws the same pictures either way.
      for (int depth : {32, 24, 16}) {
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
        if ((sdl = SDL_CreateWindow(title ? title : "", x, y, w, h, flags)) != nullptr) break;
      }
    } else {
      sdl = SDL_CreateWindow(title ? title : "", x, y, w, h, flags);
    }
    if (!sdl) return nullptr;

    auto window = std::make_unique<PlatformWindow>();
    window->sdl = sdl;
    window->id = SDL_GetWindowID(sdl);
    window->className = className;
    window->proc = cls->second;
    window->style = style;
    window->normal = RECT{x, y, x + w, y + h};
    HWND hwnd = window.get();
    windows_.push_back(std::move(window));

    if ((style & WS_POPUP) && fullscreenKind_ != NoFullscreen) EnterFullscreen(hwnd);
    if (style & WS_VISIBLE) SDL_ShowWindow(sdl);

    if (SendMessage(hwnd, WM_CREATE, 0, 0) == -1) {
      DestroyWindow(hwnd);
      return nullptr;
    }
    return Find(hwnd) ? hwnd : nullptr;
  }

  bool DestroyWindow(HWND hwnd) override {
    if (!Find(hwnd)) return false;
    if (hwnd->destroying) return true;
    hwnd->destroying = true;
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    // Messages still waiting for the window go with it.
    auto forWindow = [hwnd](const MSG& m) { return m.hwnd == hwnd; };
    posted_.erase(std::remove_if(posted_.begin(), posted_.end(), forWindow), posted_.end());
    translated_.erase(std::remove_if(translated_.begin(), translated_.end(), forWindow), translated_.end());
    if (keyboardTarget_ == hwnd) keyboardTarget_ = nullptr;
    SDL_DestroyWindow(hwnd->sdl);
    windows_.erase(std::find_if(windows_.begin(), windows_.end(), [hwnd](const auto& w) { return w.get() == hwnd; }));
    return true;
  }

  bool ShowWindow(HWND hwnd, int cmd) override {
    if (!Find(hwnd)) return false;
    const Uint32 flags = SDL_GetWindowFlags(hwnd->sdl);
    const bool wasVisible = (flags & SDL_WINDOW_SHOWN) != 0;
    switch (cmd) {
      case SW_HIDE:
        SDL_HideWindow(hwnd->sdl);
        break;
      case SW_SHOWMINIMIZED:
        SDL_ShowWindow(hwnd->sdl);
        SDL_MinimizeWindow(hwnd->sdl);
        break;
      case SW_SHOWMAXIMIZED:
        SDL_ShowWindow(hwnd->sdl);
        SDL_MaximizeWindow(hwnd->sdl);
        break;
      default:
        SDL_ShowWindow(hwnd->sdl);
        if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) SDL_RestoreWindow(hwnd->sdl);
        break;
    }
    return wasVisible;
  }

  void SetFocus(HWND hwnd) override {
    if (!Find(hwnd)) return;
    SDL_RaiseWindow(hwnd->sdl);
    SDL_SetWindowInputFocus(hwnd->sdl);  // X11 only; elsewhere raising gives the focus
    keyboardTarget_ = hwnd;
  }

  void SetWindowStyle(HWND hwnd, std::uint32_t style) override {
    if (!Find(hwnd)) return;
    RefreshNormal(hwnd);
    hwnd->style = style;
    if (style & WS_POPUP) {
      SDL_SetWindowBordered(hwnd->sdl, SDL_FALSE);
      SDL_SetWindowResizable(hwnd->sdl, SDL_FALSE);
      if (fullscreenKind_ != NoFullscreen) EnterFullscreen(hwnd);
    } else {
      LeaveFullscreen(hwnd);
      SDL_SetWindowBordered(hwnd->sdl, (style & WS_CAPTION) ? SDL_TRUE : SDL_FALSE);
      SDL_SetWindowResizable(hwnd->sdl, (style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
    }
    if (style & WS_VISIBLE) SDL_ShowWindow(hwnd->sdl);
  }

  bool SetWindowPos(HWND hwnd, int x, int y, int w, int h, std::uint32_t flags) override {
    if (!Find(hwnd)) return false;
    if (!(flags & SWP_NOMOVE)) SDL_SetWindowPosition(hwnd->sdl, x, y);
    if (!(flags & SWP_NOSIZE) && w > 0 && h > 0) SDL_SetWindowSize(hwnd->sdl, w, h);
    if (flags & SWP_SHOWWINDOW) SDL_ShowWindow(hwnd->sdl);
    RefreshNormal(hwnd);
    return true;
  }

  bool GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) override {
    if (!Find(hwnd) || !placement) return false;
    RefreshNormal(hwnd);
    const Uint32 flags = SDL_GetWindowFlags(hwnd->sdl);
    placement->length = kWindowPlacementLength;
    placement->flags = 0;
    placement->showCmd = (flags & SDL_WINDOW_MINIMIZED)   ? SW_SHOWMINIMIZED
                         : (flags & SDL_WINDOW_MAXIMIZED) ? SW_SHOWMAXIMIZED
                                                          : SW_SHOWNORMAL;
    placement->ptMinPosition = POINT{-1, -1};
    placement->ptMaxPosition = POINT{-1, -1};
    placement->rcNormalPosition = hwnd->normal;
    return true;
  }

  // Sets the windowed client rectangle and applies it unless the window is full screen.
  // SW_SHOWMINIMIZED and SW_SHOWMAXIMIZED minimise / maximise; any other show command
  // (including a zeroed one) shows the window in its normal state rather than hiding it.
  bool SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) override {
    if (!Find(hwnd) || !placement) return false;
    const RECT& r = placement->rcNormalPosition;
    if (r.right > r.left && r.bottom > r.top) hwnd->normal = r;
    if (IsNormalStyle(hwnd)) {
      const Uint32 flags = SDL_GetWindowFlags(hwnd->sdl);
      if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) SDL_RestoreWindow(hwnd->sdl);
      SDL_SetWindowSize(hwnd->sdl, hwnd->normal.right - hwnd->normal.left, hwnd->normal.bottom - hwnd->normal.top);
      PlaceClient(hwnd, hwnd->normal.left, hwnd->normal.top);
      if (placement->showCmd == SW_SHOWMINIMIZED) SDL_MinimizeWindow(hwnd->sdl);
      if (placement->showCmd == SW_SHOWMAXIMIZED) SDL_MaximizeWindow(hwnd->sdl);
    }
    return true;
  }

  // Window rectangles are client rectangles on this platform: SDL places and sizes the client
  // area and adds the frame itself, so there is nothing to widen.
  bool AdjustWindowRect(RECT* rect, std::uint32_t) override { return rect != nullptr; }

  bool GetClientRect(HWND hwnd, RECT* rect) override {
    if (!Find(hwnd) || !rect) return false;
    int w = 0, h = 0;
    ClientSize(hwnd, &w, &h);
    *rect = RECT{0, 0, w, h};
    return true;
  }

  bool ClientToScreen(HWND hwnd, POINT* point) override {
    if (!Find(hwnd) || !point) return false;
    int x = 0, y = 0;
    SDL_GetWindowPosition(hwnd->sdl, &x, &y);
    point->x += x;
    point->y += y;
    return true;
  }

  void ShowCursor(bool show) override {
    if (VideoReady()) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
  }

  // ---- display mode ----

  bool ChangeDisplayMode(int w, int h, int bits) override {
    if (!VideoReady()) return false;
    const int display = 0;
    SDL_DisplayMode best{};
    bool found = false;
    for (int i = 0, n = SDL_GetNumDisplayModes(display); i < n; ++i) {
      SDL_DisplayMode m{};
      if (SDL_GetDisplayMode(display, i, &m) != 0 || m.w != w || m.h != h) continue;
      // Same depth preferred; another depth of the same size is accepted.
      if (!found || (BitsOf(m) == bits && BitsOf(best) != bits)) best = m;
      found = true;
    }
    if (!found) return false;
    mode_ = best;
    fullscreenKind_ = ExactMode;
    for (auto& win : windows_)
      if (win->style & WS_POPUP) EnterFullscreen(win.get());
    return true;
  }

  bool CoverDesktop(int w, int h) override {
    if (!VideoReady() || w <= 0 || h <= 0) return false;
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return false;
    fullscreenKind_ = DesktopPicture;
    pictureWidth_ = w;
    pictureHeight_ = h;
    for (auto& win : windows_)
      if (win->style & WS_POPUP) EnterFullscreen(win.get());
    return true;
  }

  void RestoreDisplayMode() override {
    fullscreenKind_ = NoFullscreen;
    for (auto& win : windows_) LeaveFullscreen(win.get());
  }

  // ---- rendering context ----

  HDC GetDC(HWND hwnd) override { return Find(hwnd) ? hwnd : nullptr; }
  bool ReleaseDC(HWND hwnd, HDC dc) override { return Find(hwnd) && dc == hwnd; }

  int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* pfd) override {
    if (!Find(dc) || !pfd) return 0;
    const std::uint32_t needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    if ((pfd->dwFlags & needed) != needed || pfd->iPixelType != PFD_TYPE_RGBA) return 0;
    // The window's visual is RGB with a depth buffer of 16 bits or more; ask for more than a
    // 24-bit colour / 24-bit depth visual offers and there is no match.
    if (pfd->cColorBits > 32 || pfd->cDepthBits > 24 || pfd->cStencilBits > 8 || pfd->cAlphaBits > 8 ||
        pfd->cAccumBits > 0 || pfd->cAuxBuffers > 0)
      return 0;
    return kPixelFormatIndex;
  }

  bool SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*) override {
    if (!Find(dc) || format != kPixelFormatIndex) return false;
    if (dc->pixelFormat != 0 && dc->pixelFormat != format) return false;  // set once per window
    dc->pixelFormat = format;
    return true;
  }

  HGLRC CreateContext(HDC dc) override {
    if (!Find(dc) || dc->pixelFormat == 0) return nullptr;
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_GLContext gl = SDL_GL_CreateContext(dc->sdl);
    if (!gl) return nullptr;
    // SDL unloads the GL library with the last GL window (off-screen, nothing else holds it).
    KeepLoadedLibraries();
    // A new context is not current until MakeCurrent, as with wglCreateContext.
    SDL_GL_MakeCurrent(previous ? previousWindow : nullptr, previous);
    contexts_.push_back(std::make_unique<PlatformContext>());
    PlatformContext* rc = contexts_.back().get();
    rc->gl = gl;
    return rc;
  }

  bool MakeCurrent(HDC dc, HGLRC rc) override {
    if (!rc) {
      SDL_GL_MakeCurrent(Find(dc) ? dc->sdl : SDL_GL_GetCurrentWindow(), nullptr);
      return true;
    }
    if (!Find(dc)) return false;
    if (SDL_GL_MakeCurrent(dc->sdl, rc->gl) != 0) return false;
    SyncScreen(dc);
    // A context first made current takes the window's size as its viewport; over a scaled
    // picture that is the picture's size, as on a switched screen. Later switches leave the
    // program's viewport alone.
    if (!rc->used && dc->screen.Active()) glViewport(0, 0, dc->screen.Width(), dc->screen.Height());
    rc->used = true;
    return true;
  }

  bool DeleteContext(HGLRC rc) override {
    if (!rc) return false;
    // A scaled picture goes with the context it was made in.
    for (auto& w : windows_)
      if (w->screenContext == rc->gl) {
        w->screen.Abandon();
        w->screenContext = nullptr;
        w->screenFailed = false;
      }
    if (SDL_GL_GetCurrentContext() == rc->gl) SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
    SDL_GL_DeleteContext(rc->gl);
    contexts_.erase(std::remove_if(contexts_.begin(), contexts_.end(),
                                   [rc](const std::unique_ptr<PlatformContext>& c) { return c.get() == rc; }),
                    contexts_.end());
    return true;
  }

  bool SwapBuffers(HDC dc) override {
    if (!Find(dc)) return false;
    if (dc->screen.Active() && SDL_GL_GetCurrentContext() == dc->screenContext) {
      int w = 0, h = 0;
      SDL_GL_GetDrawableSize(dc->sdl, &w, &h);
      dc->screen.Present(w, h);
    }
    SDL_GL_SwapWindow(dc->sdl);
    return true;
  }

  void* GetGLProcAddress(const char* name) override {
    // Like wglGetProcAddress, only with a context current: the functions are its driver's. The
    // context may be another instance's; without SDL's video there is none.
    if (!name || !SDL_GL_GetCurrentContext()) return nullptr;
    return SDL_GL_GetProcAddress(name);
  }

  // ---- message queue ----

  bool PeekMessage(MSG* msg) override {
    if (!msg) return false;
    if (!posted_.empty()) {
      *msg = posted_.front();
      posted_.pop_front();
      return true;
    }
    if (translated_.empty() && videoOk_) {
      SDL_Event e;
      while (translated_.empty() && SDL_PollEvent(&e)) Translate(e);
    }
    if (translated_.empty()) return false;
    *msg = translated_.front();
    translated_.pop_front();
    return true;
  }

  LRESULT DispatchMessage(const MSG* msg) override {
    if (!msg) return 0;
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  }

  LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (!Find(hwnd)) return 0;
    return hwnd->proc(hwnd, message, wParam, lParam);
  }

  bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (hwnd && !Find(hwnd)) return false;
    MSG m;
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    posted_.push_back(m);
    return true;
  }

  void PostQuitMessage(int exitCode) override {
    PostMessage(nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<std::intptr_t>(exitCode)), 0);
  }

  LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM, LPARAM) override {
    if (message == WM_CLOSE) DestroyWindow(hwnd);
    return 0;
  }

 private:
  bool VideoReady() {
    if (videoTried_) return videoOk_;
    videoTried_ = true;
    // No display to talk to: do not let SDL fall back to some other video back end, unless the
    // program draws off-line only, where SDL's own off-screen windows do.
    if (!EnvSet("SDL_VIDEODRIVER") && !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY")) {
      if (!g_offscreenAllowed) return false;
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
      g_offscreen = true;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C ends the program as usual
    KeepDbusFromAutolaunching();
    // The program handles losing the focus in full screen itself (it restores the desktop
    // mode and minimises the window).
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (!InitNamedDisplay()) return false;
    SDL_DisableScreenSaver();
    videoOk_ = true;
    return true;
  }

  // Starts SDL's video on the display the environment names. When that display does not answer,
  // SDL quietly falls back to its off-screen driver: a program would then run with no window
  // anyone can see. An X server refuses connections for a moment while it resets (Xvfb does when
  // its last client leaves), so the connection is tried again for a while before giving up.
  bool InitNamedDisplay() {
    const bool named = !EnvSet("SDL_VIDEODRIVER");
    for (int attempt = 0;; ++attempt) {
      if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) return false;
      const char* driver = SDL_GetCurrentVideoDriver();
      if (!named || g_offscreen || !driver ||
          (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0))
        return true;
      if (g_offscreenAllowed) {  // drawing off-line: its own windows give the same pixels
        g_offscreen = true;
        return true;
      }
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
      if (attempt == 20) break;
      SDL_Delay(100);
    }
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) display = std::getenv("WAYLAND_DISPLAY");
    std::fprintf(stderr, "cannot open display %s\n", display ? display : "");
    return false;
  }

  PlatformWindow* Find(HWND hwnd) const {
    if (!hwnd) return nullptr;
    for (auto& w : windows_)
      if (w.get() == hwnd) return hwnd;
    return nullptr;
  }

  PlatformWindow* FindSdl(Uint32 id) const {
    for (auto& w : windows_)
      if (w->id == id) return w.get();
    return nullptr;
  }

  static bool IsNormalStyle(HWND hwnd) { return !(hwnd->style & WS_POPUP); }

  // Moves a window's client area to (x, y) on screen. A window manager may place the frame
  // there instead (it does when it has just put the frame back after full screen, before SDL
  // knows its size): the window would then creep down by its title bar on every round trip.
  // So the move is looked at once it is done, and made again by what it missed.
  void PlaceClient(HWND hwnd, int x, int y) {
    int w = 0, h = 0;
    SDL_GetWindowSize(hwnd->sdl, &w, &h);
    KeepOnScreen(&x, &y, w, h);
    int bx = 0, by = 0;
    SDL_GetWindowPosition(hwnd->sdl, &bx, &by);
    SDL_SetWindowPosition(hwnd->sdl, x, y);
    if (!(SDL_GetWindowFlags(hwnd->sdl) & SDL_WINDOW_SHOWN)) return;
    int ax = bx, ay = by;
    // The move shows in a configure event: wait for it a little (events stay queued).
    for (int i = 0; i < 30; ++i) {
      SDL_PumpEvents();
      SDL_GetWindowPosition(hwnd->sdl, &ax, &ay);
      if ((ax == x && ay == y) || (ax != bx || ay != by)) break;
      SDL_Delay(10);
    }
    const int dx = ax - x, dy = ay - y;
    if ((dx != 0 || dy != 0) && std::abs(dx) < 100 && std::abs(dy) < 100) {
      SDL_SetWindowPosition(hwnd->sdl, x - dx, y - dy);
      for (int i = 0; i < 30; ++i) {
        SDL_PumpEvents();
        SDL_GetWindowPosition(hwnd->sdl, &bx, &by);
        if (bx != ax || by != ay) break;
        SDL_Delay(10);
      }
    }
  }

  // A window of w x h at (x, y) moved, when the screen is smaller, so that as much of it as
  // fits is on the screen's usable area (its top left first).
  static void KeepOnScreen(int* x, int* y, int w, int h) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
    *x = std::max(usable.x, std::min(*x, usable.x + usable.w - w));
    *y = std::max(usable.y, std::min(*y, usable.y + usable.h - h));
  }

  // Records the window's current client rectangle as its normal position while it is a
  // framed window in its normal state.
  void RefreshNormal(HWND hwnd) {
    if (!IsNormalStyle(hwnd)) return;
    const Uint32 flags = SDL_GetWindowFlags(hwnd->sdl);
    if (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) return;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(hwnd->sdl, &x, &y);
    SDL_GetWindowSize(hwnd->sdl, &w, &h);
    hwnd->normal = RECT{x, y, x + w, y + h};
  }

  void EnterFullscreen(HWND hwnd) {
    if (fullscreenKind_ == ExactMode) {
      if (SDL_SetWindowDisplayMode(hwnd->sdl, &mode_) == 0 &&
          SDL_SetWindowFullscreen(hwnd->sdl, SDL_WINDOW_FULLSCREEN) == 0) {
        hwnd->scaled = false;
        SyncScreen(hwnd);
        return;
      }
      // The display listed the mode but would not switch to it: cover the desktop instead.
      fullscreenKind_ = DesktopPicture;
      pictureWidth_ = mode_.w;
      pictureHeight_ = mode_.h;
    }
    // Cover the screen before asking for full screen: without a window manager nobody else
    // resizes the window (a manager that honours the request then has nothing left to do).
    SDL_Rect bounds;
    const int display = std::max(SDL_GetWindowDisplayIndex(hwnd->sdl), 0);
    if (!(SDL_GetWindowFlags(hwnd->sdl) & SDL_WINDOW_FULLSCREEN) && SDL_GetDisplayBounds(display, &bounds) == 0) {
      SDL_SetWindowPosition(hwnd->sdl, bounds.x, bounds.y);
      SDL_SetWindowSize(hwnd->sdl, bounds.w, bounds.h);
    }
    if (SDL_SetWindowFullscreen(hwnd->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
    if (!hwnd->scaled) hwnd->screenFailed = false;
    hwnd->scaled = true;
    SyncScreen(hwnd);
  }

  void LeaveFullscreen(HWND hwnd) {
    if (SDL_GetWindowFlags(hwnd->sdl) & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(hwnd->sdl, 0);
    hwnd->scaled = false;
    hwnd->screenFailed = false;
    SyncScreen(hwnd);
  }

  // Whether the window shows a picture of another size scaled over the desktop.
  bool ShowsPicture(HWND hwnd) const { return hwnd->scaled && !hwnd->screenFailed; }

  // The client size the program sees: the picture's while one is shown.
  void ClientSize(HWND hwnd, int* w, int* h) const {
    if (ShowsPicture(hwnd)) {
      *w = pictureWidth_;
      *h = pictureHeight_;
    } else {
      SDL_GL_GetDrawableSize(hwnd->sdl, w, h);  // the real pixels on a high-resolution display
    }
  }

  // Makes or drops the window's scaled picture to match its state, when its context is current
  // (otherwise the next MakeCurrent does it).
  void SyncScreen(HWND hwnd) {
    SDL_GLContext current = SDL_GL_GetCurrentContext();
    if (!current || SDL_GL_GetCurrentWindow() != hwnd->sdl) return;
    if (hwnd->screen.Active() && hwnd->screenContext != current) {
      hwnd->screen.Abandon();  // made in another context, which still owns it
      hwnd->screenContext = nullptr;
    }
    const bool want = hwnd->scaled && !hwnd->screenFailed;
    const bool sized = hwnd->screen.Width() == pictureWidth_ && hwnd->screen.Height() == pictureHeight_;
    if (want && (!hwnd->screen.Active() || !sized)) {
      hwnd->screenContext = current;
      if (!hwnd->screen.Create(pictureWidth_, pictureHeight_)) {
        hwnd->screenFailed = true;
        hwnd->screenContext = nullptr;
      }
    } else if (!want && hwnd->screen.Active()) {
      hwnd->screen.Release();
      hwnd->screenContext = nullptr;
    }
  }

  static void Modifiers(PlatformEvent& p) {
    const SDL_Keymod mod = SDL_GetModState();
    p.shift = (mod & KMOD_SHIFT) != 0;
    p.ctrl = (mod & KMOD_CTRL) != 0;
    p.alt = (mod & KMOD_ALT) != 0;
  }

  // Turns one SDL event into window messages at the end of the translated queue.
  void Translate(const SDL_Event& e) {
    PlatformEvent p;
    HWND hwnd = nullptr;
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        hwnd = FindSdl(e.key.windowID);
        // Without a window manager SDL may not know which window has the keyboard; the
        // keys then go to the window last given the focus.
        if (!hwnd && e.key.windowID == 0) hwnd = keyboardTarget_ ? keyboardTarget_ : Newest();
        p.kind = e.type == SDL_KEYDOWN ? PlatformEvent::KeyDown : PlatformEvent::KeyUp;
        p.usage = e.key.keysym.scancode;
        p.repeat = e.key.repeat != 0;
        p.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        p.ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
        p.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        break;
      case SDL_MOUSEMOTION:
        hwnd = FindSdl(e.motion.windowID);
        p.kind = PlatformEvent::MouseMove;
        p.x = e.motion.x;
        p.y = e.motion.y;
        if (e.motion.state & SDL_BUTTON_LMASK) p.buttonsHeld |= MK_LBUTTON;
        if (e.motion.state & SDL_BUTTON_RMASK) p.buttonsHeld |= MK_RBUTTON;
        if (e.motion.state & SDL_BUTTON_MMASK) p.buttonsHeld |= MK_MBUTTON;
        Modifiers(p);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        hwnd = FindSdl(e.button.windowID);
        p.kind = e.type == SDL_MOUSEBUTTONDOWN ? PlatformEvent::ButtonDown : PlatformEvent::ButtonUp;
        p.button = e.button.button == SDL_BUTTON_LEFT    ? PlatformEvent::Left
                   : e.button.button == SDL_BUTTON_RIGHT ? PlatformEvent::Right
                   : e.button.button == SDL_BUTTON_MIDDLE ? PlatformEvent::Middle
                                                          : 0;
        // The program's window class does not ask for double clicks (no CS_DBLCLKS): every
        // press is a button-down message, so a second right click soon after the first opens
        // the menu again instead of arriving as a double click nobody answers.
        p.clicks = 1;
        p.x = e.button.x;
        p.y = e.button.y;
        Modifiers(p);
        break;
      case SDL_MOUSEWHEEL: {
        hwnd = FindSdl(e.wheel.windowID);
        if (!hwnd) break;
        p.kind = PlatformEvent::Wheel;
        p.wheel = e.wheel.preciseY;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) p.wheel = -p.wheel;
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(hwnd->sdl, &wx, &wy);
        p.x = e.wheel.mouseX;
        p.y = e.wheel.mouseY;
        p.screenX = wx + e.wheel.mouseX;
        p.screenY = wy + e.wheel.mouseY;
        Modifiers(p);
        break;
      }
      case SDL_WINDOWEVENT: {
        hwnd = FindSdl(e.window.windowID);
        if (!hwnd) break;
        const Uint32 flags = SDL_GetWindowFlags(hwnd->sdl);
        p.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
        SDL_GetWindowSize(hwnd->sdl, &p.width, &p.height);
        switch (e.window.event) {
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (flags & SDL_WINDOW_MINIMIZED) return;
            p.kind = PlatformEvent::SizeChanged;
            p.width = e.window.data1;
            p.height = e.window.data2;
            RefreshNormal(hwnd);
            break;
          case SDL_WINDOWEVENT_MOVED:
            RefreshNormal(hwnd);
            return;
          case SDL_WINDOWEVENT_MINIMIZED: p.kind = PlatformEvent::Minimized; break;
          case SDL_WINDOWEVENT_MAXIMIZED: p.kind = PlatformEvent::Maximized; break;
          case SDL_WINDOWEVENT_RESTORED: p.kind = PlatformEvent::Restored; break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            p.kind = PlatformEvent::FocusGained;
            keyboardTarget_ = hwnd;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST: p.kind = PlatformEvent::FocusLost; break;
          case SDL_WINDOWEVENT_CLOSE: p.kind = PlatformEvent::Close; break;
          case SDL_WINDOWEVENT_EXPOSED: p.kind = PlatformEvent::Exposed; break;
          default: return;
        }
        break;
      }
      default:
        return;
    }
    if (!hwnd) return;
    ToPixels(hwnd, p);
    if (ShowsPicture(hwnd)) ToPicture(hwnd, p);
    std::vector<MSG> out;
    TranslateEvent(p, hwnd, hwnd->input, out);
    translated_.insert(translated_.end(), out.begin(), out.end());
  }

  // Sizes and mouse positions in the drawable's pixels (window units times the pixel scale).
  static void ToPixels(HWND hwnd, PlatformEvent& p) {
    const float scale = PixelScale(hwnd->sdl);
    if (scale == 1.0f) return;
    p.width = ::ToPixels(p.width, scale);
    p.height = ::ToPixels(p.height, scale);
    p.x = ::ToPixels(p.x, scale);
    p.y = ::ToPixels(p.y, scale);
  }

  // Sizes and mouse positions of a window showing a scaled picture, in the picture's pixels.
  void ToPicture(HWND hwnd, PlatformEvent& p) const {
    switch (p.kind) {
      case PlatformEvent::SizeChanged:
      case PlatformEvent::Maximized:
      case PlatformEvent::Restored:
        p.width = pictureWidth_;
        p.height = pictureHeight_;
        break;
      case PlatformEvent::MouseMove:
      case PlatformEvent::ButtonDown:
      case PlatformEvent::ButtonUp:
      case PlatformEvent::Wheel: {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(hwnd->sdl, &w, &h);  // the positions are in its pixels by now
        ScreenToPicture(pictureWidth_, pictureHeight_, w, h, &p.x, &p.y);
        break;
      }
      default: break;
    }
  }

  // An overlay (menu, file chooser) drawn in the window's current context over its picture.
  OverlayTarget Overlay(HWND hwnd, const std::function<void()>& redraw) {
    OverlayTarget t;
    t.window = hwnd->sdl;
    ClientSize(hwnd, &t.width, &t.height);
    t.toDrawing = [this, hwnd](int* x, int* y) {
      if (!ShowsPicture(hwnd)) {
        const float scale = PixelScale(hwnd->sdl);
        *x = ::ToPixels(*x, scale);
        *y = ::ToPixels(*y, scale);
        return;
      }
      int w = 0, h = 0;
      SDL_GetWindowSize(hwnd->sdl, &w, &h);
      ScreenToPicture(pictureWidth_, pictureHeight_, w, h, x, y);
    };
    t.redraw = redraw;
    t.present = [this, hwnd] { SwapBuffers(hwnd); };
    t.forward = [this](const SDL_Event& e) { Translate(e); };
    return t;
  }

  HWND Newest() const { return windows_.empty() ? nullptr : windows_.back().get(); }

  bool videoTried_ = false;
  bool videoOk_ = false;
  std::map<std::string, WNDPROC> classes_;
  std::vector<std::unique_ptr<PlatformWindow>> windows_;
  // Every rendering context handed out and not yet deleted: a run ended by a failure with its
  // window open never deletes its own, and they go with the platform.
  std::vector<std::unique_ptr<PlatformContext>> contexts_;
  std::deque<MSG> posted_;
  std::deque<MSG> translated_;
  HWND keyboardTarget_ = nullptr;
  std::unique_ptr<SdlProgressDialog> progress_;  // the render's progress dialog while it is open
  std::unique_ptr<TimelinePanelRenderer> timelinePanel_;  // made on the panel's first frame
  // What a full-screen popup does: nothing yet, switch to mode_, or cover the desktop with a
  // picture of pictureWidth_ x pictureHeight_.
  enum FullscreenKind { NoFullscreen, ExactMode, DesktopPicture };
  FullscreenKind fullscreenKind_ = NoFullscreen;
  SDL_DisplayMode mode_{};
  int pictureWidth_ = 0, pictureHeight_ = 0;
};

Platform* g_installed = nullptr;

}  // namespace

void AllowOffscreenWindows() { g_offscreenAllowed = true; }

bool OffscreenWindows() { return g_offscreen; }

std::unique_ptr<Platform> CreateSdlPlatform() { return std::make_unique<SdlPlatform>(); }

Platform& Sys() {
  if (g_installed) return *g_installed;
  static SdlPlatform platform;
  return platform;
}

void SetPlatform(Platform* platform) { g_installed = platform; }
