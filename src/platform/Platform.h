// The narrow set of system services the engine uses: window and GL context, display modes,
// the message queue, the millisecond tick, message boxes and simple dialogs.
//
// The engine never calls the OS directly; it calls Sys(), the Platform instance in force.
// The real instance (SdlPlatform.cpp) is built on SDL2 and Dear ImGui. Tests install their
// own instance with SetPlatform() to drive the window procedure with synthetic messages and
// to control the tick. No SDL, ImGui, FreeType or libav header is included from here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Win32Defs.h"

// ---- dialogs described as data ----
//
// The host describes a dialog's controls; the platform shows it and writes the final
// state of every control back into the description.
struct DialogControl {
  enum Kind { Label, DropDown, Radio, Button };
  Kind kind = Label;
  int id = 0;                      // control id (e.g. 1034, 1035, IDOK)
  std::string text;                // label, radio text or button text
  std::vector<std::string> items;  // DropDown: the list
  int selected = 0;                // DropDown: current selection
  bool checked = false;            // Radio: checked state
  int group = 0;                   // Radio: buttons of the same group exclude each other
  bool isDefault = false;          // Button: Enter presses it
  char accelerator = 0;            // Radio/Button: Alt+letter chooses it (lower case)
};

struct DialogDesc {
  std::string caption;
  std::vector<DialogControl> controls;
  DialogControl* Find(int id) {
    for (auto& c : controls)
      if (c.id == id) return &c;
    return nullptr;
  }
};

// ---- pop-up menus described as data ----
//
// One entry of a pop-up menu: a command (id, text, check mark), a separator, or a submenu
// (children). A tab in the text starts the shortcut column ("Pause\tC").
struct MenuItem {
  int id = 0;
  std::string text;
  bool checked = false;
  bool separator = false;
  std::vector<MenuItem> children;
};

// ---- rendering the picture into a video file ----
//
// What the user chose in the "Render AVI" dialog.
struct RenderAviChoice {
  std::string encoder;       // libavcodec encoder name (VideoEncoderInfo::name)
  int sizePercent = 100;     // output size: 25, 50 or 100 % of the window
  int keyInterval = 300;     // a key frame every N frames
  int quality = -1;          // the encoder's quality scale (lower is better), -1 = its default
  std::int64_t bitRate = 0;  // bits per second, 0 = the encoder's default
};

// ---- the developer viewer's timeline panel, described as data ----
//
// The host lays the panel out (window pixels, origin at the top left) and says what is in it;
// the platform draws it over the window's picture. Nothing here is interactive: the host reads
// the mouse itself.
struct TimelinePanelBlock {
  float left = 0, right = 0;        // the box's edges
  int row = 0;                      // 0 for the first row
  float fadeIn = 0, fadeOut = 0;    // widths of the ramps
  float level = 1;                  // 0 .. 1: the box's height within its row
  std::string label;                // "Grid 3"
  bool current = false;             // active at the time shown
  bool dragged = false;             // being moved or resized
};

struct TimelinePanelTick {
  float x = 0;
  std::string label;  // "" for a minor tick
};

struct TimelinePanelDesc {
  int left = 0, top = 0, width = 0, height = 0;  // the panel
  float timeLeft = 0, timeRight = 0;             // the time axis
  int rulerTop = 0, rulerHeight = 0;
  int waveTop = 0, waveHeight = 0;
  int rowsTop = 0, rowHeight = 0;
  std::vector<std::string> rowLabels;            // "Track 1", ...
  std::vector<TimelinePanelTick> ticks;
  std::vector<TimelinePanelBlock> blocks;
  float playhead = -1;                           // x of the time shown; < 0 when outside the axis
  std::vector<float> waveform;                   // 0 .. 1 per pixel column of the axis (empty: none yet)
  std::vector<float> frameTimes;                 // ms, oldest first
  std::string title;                             // the first line: what the panel offers, or news
  bool titleWarns = false;                       // the title is a failure (drawn to stand out)
  std::string tooltip;                           // shown at (tooltipX, tooltipY) when not empty
  int tooltipX = 0, tooltipY = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Millisecond tick with timeGetTime semantics: unsigned 32-bit, wraps around.
  virtual std::uint32_t TimeGetTime() = 0;
  // Modal message box; with no display the caption and text go to standard error.
  virtual int MessageBox(const char* text, const char* caption, std::uint32_t flags) = 0;
  // Modal dialog; returns the id of the button that closed it (IDCANCEL for the close box),
  // or -1 when the dialog cannot be shown (no display).
  virtual int ShowDialog(DialogDesc& dialog) = 0;
  // Modal pop-up menu over the window at a screen position (TrackPopupMenuEx with
  // TPM_RETURNCMD): the id of the item chosen, or 0 when the menu is dismissed. `redraw` draws
  // the window's picture under the menu before each frame the menu shows.
  virtual int TrackPopupMenu(HWND owner, const std::vector<MenuItem>& menu, int x, int y,
                             const std::function<void()>& redraw) {
    (void)owner, (void)menu, (void)x, (void)y, (void)redraw;
    return 0;
  }
  // Modal open-file chooser over the window, starting in `folder`, listing subfolders and the
  // files that match `pattern` ("*.ase", letter case ignored) under `filterLabel`. True with
  // the chosen file's path (`folder` joined with what was walked into); false when cancelled.
  virtual bool GetOpenFileName(HWND owner, const char* folder, const char* filterLabel, const char* pattern,
                               std::string* path, const std::function<void()>& redraw) {
    (void)owner, (void)folder, (void)filterLabel, (void)pattern, (void)path, (void)redraw;
    return false;
  }

  // The "Render AVI" dialog: the video encoders, "About", "Configure...", the output size and
  // "Start" / "Cancel". 1 when started (*choice filled in), 0 when cancelled, -1 when the dialog
  // cannot be shown (no display).
  virtual int ShowRenderAviDialog(RenderAviChoice* choice) {
    (void)choice;
    return -1;
  }
  // The render's progress dialog (a "0%" label, a bar 0 .. 100 and "Cancel"), modeless, its
  // top-left corner at screen position (x, y); false when it cannot be shown.
  virtual bool OpenProgressDialog(int x, int y) {
    (void)x, (void)y;
    return false;
  }
  // Shows percent and handles the dialog's waiting input; false once "Cancel" was pressed or
  // the dialog was closed.
  virtual bool UpdateProgressDialog(int percent) {
    (void)percent;
    return false;
  }
  virtual void CloseProgressDialog() {}

  // Draws the timeline panel over the window's picture in its current GL context (after the
  // frame, before the buffer swap), in the window's client pixels.
  virtual void DrawTimelinePanel(HWND owner, const TimelinePanelDesc& panel) { (void)owner, (void)panel; }
  // Releases what drawing the panel made in the window's context (before the context goes).
  virtual void CloseTimelinePanel() {}

  // ---- window class and window ----
  virtual bool RegisterClass(const char* className, WNDPROC proc) = 0;
  virtual bool UnregisterClass(const char* className) = 0;
  // Creates the window with a client area of w x h at (x, y) and sends WM_CREATE before it returns.
  virtual HWND CreateWindow(const char* className, const char* title, std::uint32_t style, int x, int y, int w,
                            int h) = 0;
  virtual bool DestroyWindow(HWND hwnd) = 0;  // sends WM_DESTROY
  virtual bool ShowWindow(HWND hwnd, int cmd) = 0;
  virtual void SetFocus(HWND hwnd) = 0;
  virtual void SetWindowStyle(HWND hwnd, std::uint32_t style) = 0;
  virtual bool SetWindowPos(HWND hwnd, int x, int y, int w, int h, std::uint32_t flags) = 0;
  virtual bool GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) = 0;
  virtual bool SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) = 0;
  // Window rectangles are client rectangles here: the platform adds the frame itself.
  virtual bool AdjustWindowRect(RECT* rect, std::uint32_t style) = 0;
  virtual bool GetClientRect(HWND hwnd, RECT* rect) = 0;
  virtual bool ClientToScreen(HWND hwnd, POINT* point) = 0;
  virtual void ShowCursor(bool show) = 0;

  // ---- display mode ----
  // Switches the display to w x h x bits for a full-screen window; false when the mode is not available.
  virtual bool ChangeDisplayMode(int w, int h, int bits) = 0;
  // For a display that has no w x h mode: full-screen popups cover the desktop at its own mode
  // and show a w x h picture scaled to fit and centred on black. Drawing, read-back, the client
  // rectangle, size messages and mouse positions are all in the picture's w x h pixels. False
  // when even the desktop cannot be covered.
  virtual bool CoverDesktop(int w, int h) = 0;
  // Back to the desktop mode (also ends CoverDesktop).
  virtual void RestoreDisplayMode() = 0;

  // ---- rendering context ----
  virtual HDC GetDC(HWND hwnd) = 0;
  virtual bool ReleaseDC(HWND hwnd, HDC dc) = 0;
  virtual int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* pfd) = 0;
  virtual bool SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* pfd) = 0;
  virtual HGLRC CreateContext(HDC dc) = 0;
  virtual bool MakeCurrent(HDC dc, HGLRC rc) = 0;
  virtual bool DeleteContext(HGLRC rc) = 0;
  virtual bool SwapBuffers(HDC dc) = 0;
  // The driver's function of that name for the current context (wglGetProcAddress); nullptr when
  // there is none or no context is current.
  virtual void* GetGLProcAddress(const char* name) {
    (void)name;
    return nullptr;
  }

  // ---- message queue ----
  // Takes the next waiting message (PM_REMOVE); false when none is waiting.
  virtual bool PeekMessage(MSG* msg) = 0;
  virtual LRESULT DispatchMessage(const MSG* msg) = 0;
  // Calls the window's procedure at once.
  virtual LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual void PostQuitMessage(int exitCode) = 0;
  virtual LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// The platform in force: the SDL implementation unless a test installed another.
Platform& Sys();
// Installs a platform (tests); nullptr goes back to the SDL implementation.
void SetPlatform(Platform* platform);

// For programs that only draw off-line (nobody looks at their windows): with no display to
// talk to (neither DISPLAY nor WAYLAND_DISPLAY set, no SDL_VIDEODRIVER chosen), windows and GL
// contexts are made without a display server, drawn by the same renderer. Call it before the
// first window is made; programs that do not call it need a display.
void AllowOffscreenWindows();
// Whether the windows of this run are made without a display server.
bool OffscreenWindows();
