// The main window: creation, message loop and window procedure.
//
// Every window message reaches System::WindowProc through the class's forwarding procedure.
// A frame is drawn for every WM_PAINT, and the loop sends one whenever no message is waiting.
#include "host/System.h"

#include <GL/gl.h>

#include <cstdio>
#include <new>

#include "base/Error.h"
#include "host/DevCommands.h"
#include "host/SequenceFile.h"
#include "platform/Platform.h"
#include "text/Text.h"
#include "timeline/Timeline.h"

namespace {

// The object that ForwardingWindowProc hands messages to. CreateMainWindow sets it and the
// destructor clears it, so at most one System receives messages at a time.
System* g_currentWindow = nullptr;
// Kept outside the object, so it outlives a System: a second window in the same process goes
// straight to production frames unless ResetLoadingFinished is called first.
bool g_loadingFinished = false;

// A window class takes a plain function and not a method, hence this step through g_currentWindow.
// With no object set, messages get the default handling.
LRESULT ForwardingWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_currentWindow) return g_currentWindow->WindowProc(hwnd, message, wParam, lParam);
  return Sys().DefWindowProc(hwnd, message, wParam, lParam);
}

PIXELFORMATDESCRIPTOR WindowPixelFormat() {
  PIXELFORMATDESCRIPTOR pfd;
  pfd.nVersion = 1;
  // Double buffering goes with the SwapBuffers calls that end a frame in OnPaint and show the
  // loading progress in OnCreate.
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 16;
  pfd.cDepthBits = 16;
  return pfd;
}

// Scan codes of the developer keys.
enum : std::uint8_t {
  // A scan code stands for a key's place and not its letter, so the commands stay on the same
  // physical keys under another keyboard layout.
  kKeyEscape = 0x01,
  kKeyEnter = 0x1C,
  kKeyGrave = 0x29,
  kKeyX = 0x2D,
  kKeyC = 0x2E,
  kKeyV = 0x2F,
  kKeySpace = 0x39,
  kKeyF1 = 0x3B,
  kKeyF2 = 0x3C,
  kKeyF3 = 0x3D,
  kKeyF4 = 0x3E,
  kKeyF5 = 0x3F,
  kKeyF6 = 0x40,
  kKeyUp = 0x48,
  kKeyLeft = 0x4B,
  kKeyRight = 0x4D,
  kKeyDown = 0x50,
};

}  // namespace

System* System::Current() { return g_currentWindow; }
bool System::LoadingFinished() { return g_loadingFinished; }
void System::ResetLoadingFinished() { g_loadingFinished = false; }

System::System(const char* n, int w, int h, int b, bool fs, Timeline* t)
    : name(n ? n : ""), width(w), height(h), bits(b), fullscreen(fs), timeline(t) {
  // Refused here because the other methods use the pointer without testing it.
  if (!timeline) throw Error("System: Null Timeline pointer.");
  // Windows wants the structure's length filled in before GetWindowPlacement or SetWindowPlacement
  // is called with it, as ToggleFullscreen and Resize do.
  placement.length = kWindowPlacementLength;
}

System::~System() {
  // The test matters when a newer System has already taken over the messages: destroying the older
  // one must not cut it off.
  if (g_currentWindow == this) g_currentWindow = nullptr;
}

void System::WatchSequenceFile(const std::string& path) {
  // A second call replaces the file watched before. OnPaint polls the object before a production
  // frame, and F6 reloads it.
  sequenceFile = std::make_unique<SequenceFile>(path, *timeline, this);
}

std::uint32_t System::GetScopeWidth() const { return timeline->GetScopeWidth(); }
std::uint32_t System::GetScopeHeight() const { return timeline->GetScopeHeight(); }
void System::RestoreScopeViewport() {
  timeline->ApplyViewport(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), true);
}
std::uint32_t System::GetTime() const { return timeline->GetNow(); }
void System::ShowMessage(const char* text) { timeline->ShowMessage(text); }

int System::Run() {
  CreateMainWindow();
  MSG msg;
  for (;;) {
    if (Sys().PeekMessage(&msg)) {
      // WM_QUIT is posted by WM_DESTROY, or by OnCreate when OpenGL could not be set up; both pass
      // 0 as the exit code.
      if (msg.message == WM_QUIT) return static_cast<int>(msg.wParam);
      Sys().DispatchMessage(&msg);
    } else if (window) {
      // SendMessage returns once the window procedure is done, so a frame is complete before the
      // queue is looked at again. After OnClose the handle is null, and the loop merely waits for
      // WM_QUIT.
      Sys().SendMessage(window, WM_PAINT, 0, 0);
    }
  }
}

void System::CreateMainWindow() {
  // Must come before CreateWindow: WM_CREATE arrives during that call, and without the pointer it
  // would get the default handling and no rendering context would be made.
  g_currentWindow = this;
  if (!Sys().RegisterClass(name.c_str(), ForwardingWindowProc))
    throw Error("System: Failed to register the window class.");

  // Worked out for a full-screen run too, since ToggleFullscreen hands this placement to
  // SetWindowPlacement on leaving full screen. For 640 x 480 the rectangle is 120, 180, 760, 660
  // before the frame is added.
  RECT& rect = placement.rcNormalPosition;
  rect.left = 120;
  rect.top = 180;
  rect.right = 120 + width;
  rect.bottom = 180 + height;
  // Grows the rectangle by caption and borders, so that the client area and not the whole window
  // gets the requested size.
  Sys().AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW);

  if (fullscreen) {
    SwitchDisplayMode();
    window = Sys().CreateWindow(name.c_str(), name.c_str(), WS_POPUP | WS_VISIBLE, 0, 0, width, height);
    // The developer viewer keeps its pointer, as its menu and mouse messages work outside release
    // mode only.
    if (timeline->GetReleaseMode()) Sys().ShowCursor(false);
  } else {
    window = Sys().CreateWindow(name.c_str(), name.c_str(), WS_OVERLAPPEDWINDOW, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top);
  }
  if (!window) throw Error("System: Error creating window.");

  // Aspect mode 3 is the one F3 selects.
  timeline->SetScope(3, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  Sys().ShowWindow(window, SW_SHOWNORMAL);
  Sys().SetFocus(window);
}

// Most Linux displays offer no mode but their own: then the window covers the desktop and
// shows the chosen mode's picture scaled to fit, so the production looks as it would at that
// mode. Only when neither can be done is full screen refused.
void System::SwitchDisplayMode() {
  // CoverDesktop is tried only after the mode change has failed. Besides creation, this runs
  // whenever a full-screen window is activated and when ToggleFullscreen enters full screen, so
  // the error can surface there as well.
  if (!Sys().ChangeDisplayMode(width, height, bits) && !Sys().CoverDesktop(width, height))
    throw Error("System: Fullscreen mode not supported by video card.");
}

LRESULT System::OnCreate(HWND hwnd) {
  // CreateWindow has not returned yet, so the handle is stored here for whatever needs it during
  // loading.
  window = hwnd;
  const PIXELFORMATDESCRIPTOR pfd = WindowPixelFormat();
  const char* failure = nullptr;
  deviceContext = Sys().GetDC(hwnd);
  pixelFormat = deviceContext ? Sys().ChoosePixelFormat(deviceContext, &pfd) : 0;
  // Each step of this chain needs the result of the one before; the first that fails names the
  // failure and skips the rest. A missing device context leaves pixelFormat at 0 and is reported
  // as a pixel format error.
  if (!pixelFormat) {
    failure = "Error finding pixel format.";
  } else if (!Sys().SetPixelFormat(deviceContext, pixelFormat, &pfd)) {
    failure = "Error setting the pixel format.";
  } else if (!(renderingContext = Sys().CreateContext(deviceContext))) {
    failure = "Error creating an OpenGL rendering context.";
  } else if (!Sys().MakeCurrent(deviceContext, renderingContext)) {
    failure = "Error activating the OpenGL rendering context.";
  }
  if (failure) {
    Sys().MessageBox(failure, "Error", MB_ICONERROR);
    Sys().PostQuitMessage(0);
    // Creation itself still succeeds with this return value; the quit message posted above is what
    // ends Run.
    return 0;
  }

  // The rendering context is current from here on, and OnClose deletes the fonts while it still
  // is.
  BuildFonts(&timeline->GetFonts());

  if (timeline->GetLoadingScreenName().empty()) {
    // The window is shown first, or the progress panel would be drawn into a window nobody
    // sees while the effects load.
    Sys().ShowWindow(hwnd, SW_SHOWNORMAL);
    // All loading happens inside WM_CREATE here, before the message loop runs, so the callback has
    // to swap the buffers itself to make progress visible.
    timeline->LoadAllWithDialog([this] { Sys().SwapBuffers(deviceContext); });
  } else {
    // Prepares the loading screen alone; the effects follow one step per WM_PAINT in OnPaint.
    timeline->LoadLoadingScreen();
  }
  return 0;
}

LRESULT System::OnPaint(HWND hwnd) {
  // A release run ends by itself: with a length of 60000 ms, the first paint at 60000 or later
  // closes the window instead of drawing.
  if (timeline->GetReleaseMode() && timeline->GetNow() >= timeline->GetLength()) {
    // Set before closing, because WM_ACTIVATE would otherwise minimise a full-screen window that
    // loses activation while it is being torn down.
    quitting = true;
    Sys().SendMessage(hwnd, WM_CLOSE, 0, 0);
    return 0;
  }
  if (!window) return 0;  // closed: nothing more is drawn
  if (minimized) return Sys().DefWindowProc(hwnd, WM_PAINT, 0, 0);

  bool productionFrame = false;
  // One loading step per paint. The paint that completes the last step still belongs to loading,
  // and the first production frame comes with the next one.
  if (timeline->GetLoadingScreen() && !g_loadingFinished) {
    if (!fullscreen) {
      Sys().SetWindowStyle(hwnd, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
      // SWP_FRAMECHANGED makes the new style take effect. The zeros are ignored because of
      // SWP_NOMOVE and SWP_NOSIZE.
      Sys().SetWindowPos(hwnd, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    }
    g_loadingFinished = timeline->LoadNextStep();
  } else {
    // Polled ahead of the frame, so a changed sequence file is picked up between two frames and
    // not within one.
    if (sequenceFile) sequenceFile->Poll();
    timeline->Frame(kFrameRender);
    productionFrame = true;
    // The overlay and the message come after the effects, so that they lie on top of the picture.
    if (overlayVisible) timeline->DrawOverlay();
    timeline->DrawMessage();
  }
  Sys().SwapBuffers(deviceContext);
  // Counted after the swap, so the last frame is shown before the window closes: with 3, the third
  // production frame triggers it. The test for more than 0 keeps the default 0 from wrapping round
  // to a huge count.
  if (productionFrame && framesLeft > 0 && --framesLeft == 0) {
    quitting = true;
    Sys().SendMessage(hwnd, WM_CLOSE, 0, 0);
  }
  return 0;
}

// Undoes OnCreate in reverse: fonts while the context is current, then the context, then the
// device context it was made from, then the window. Each failure throws and leaves the later steps
// undone.
LRESULT System::OnClose(HWND hwnd) {
  DeleteFonts(&timeline->GetFonts());
  if (!Sys().MakeCurrent(nullptr, nullptr)) throw Error("System: Error releasing DC and RC.");
  if (!Sys().DeleteContext(renderingContext)) throw Error("System: Error releasing rendering context.");
  renderingContext = nullptr;
  if (!Sys().ReleaseDC(hwnd, deviceContext)) throw Error("System: Error releasing device context.");
  deviceContext = nullptr;
  // Cleared before DestroyWindow, so that neither Run nor OnPaint draws for a window on its way
  // out.
  window = nullptr;
  // Sends WM_DESTROY, which posts the quit message that ends Run. The class can be unregistered
  // only once its window is gone.
  if (!Sys().DestroyWindow(hwnd)) throw Error("System: Error destroying window.");
  if (!Sys().UnregisterClass(name.c_str())) throw Error("System: Error unregistering class.");
  return 0;
}

// Asks for the real client area, since the window may have been resized and width and height keep
// the constructor's values.
void System::SetAspectFromClient(HWND hwnd, std::uint32_t mode) {
  RECT client;
  Sys().GetClientRect(hwnd, &client);
  timeline->SetScope(mode, static_cast<std::uint32_t>(client.right - client.left),
                     static_cast<std::uint32_t>(client.bottom - client.top));
}

LRESULT System::OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  const std::uint8_t scan = KeyScanCode(lParam);
  // Tested ahead of release mode, so Escape also ends a release run; the other keys do nothing
  // there.
  if (scan == kKeyEscape) {
    quitting = true;
    Sys().SendMessage(hwnd, WM_CLOSE, 0, 0);
    return 0;
  }
  if (timeline->GetReleaseMode()) return 0;

  switch (scan) {
    case kKeyGrave: overlayVisible = !overlayVisible; break;
    case kKeyX:
      timeline->SeekTo(0);
      timeline->ShowMessage("Play");
      break;
    case kKeyC:
      timeline->Frame(kFramePause);
      timeline->ShowMessage("Pause");
      break;
    case kKeyV:
      timeline->Frame(kFrameEnd);
      timeline->ShowMessage("End");
      break;
    case kKeySpace: CycleMode(*timeline); break;
    case kKeyF1: SetAspectFromClient(hwnd, 1); break;
    case kKeyF2: SetAspectFromClient(hwnd, 2); break;
    case kKeyF3: SetAspectFromClient(hwnd, 3); break;
    case kKeyF4: TakeScreenshot(); break;
    // Guarded, so a failed export is shown in a box and the viewer goes on.
    case kKeyF5: RunGuarded([this] { RenderAvi(timeline->GetCurrentEffect()); }); break;
    case kKeyF6:
      // Not while the loading screen still loads the effects one by one.
      if (sequenceFile && (!timeline->GetLoadingScreen() || g_loadingFinished)) sequenceFile->Reload();
      break;
    case kKeyUp: ChangeSpeed(*timeline, 0.1, false); break;
    case kKeyLeft:
      timeline->Frame(kFrameRewind);
      timeline->ShowMessage("Rewind");
      break;
    case kKeyRight:
      timeline->Frame(kFrameForward);
      timeline->ShowMessage("Fast Forward");
      break;
    case kKeyDown: ChangeSpeed(*timeline, -0.1, false); break;
    default: break;
  }
  // Every key goes to the active effects, whether or not it had a command.
  timeline->Frame(kFrameKey, scan);
  return 0;
}

LRESULT System::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: return OnCreate(hwnd);

    case WM_DESTROY: Sys().PostQuitMessage(0); return 0;

    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED) {
        minimized = true;
        // TogglePause would resume a paused timeline, hence the test. A pause the user made leaves
        // pausedForFocus alone and so survives restoring the window.
        if (!timeline->IsPaused()) {
          timeline->TogglePause();
          pausedForFocus = !timeline->GetReleaseMode();
        }
        return 0;
      }
      if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED) {
        // The low 16 bits hold the width and the high 16 the height: 0x01E00280 is 640 x 480. A
        // size with a zero side is not passed on to the scope.
        const std::uint32_t w = LOWORD(static_cast<std::uintptr_t>(lParam));
        const std::uint32_t h = HIWORD(static_cast<std::uintptr_t>(lParam));
        if (w > 0 && h > 0) timeline->SetScope(timeline->GetAspectMode(), w, h);
        minimized = false;
        return 0;
      }
      return Sys().DefWindowProc(hwnd, message, wParam, lParam);

    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        // Losing activation gave the desktop its own mode back, so the chosen one is set again
        // here.
        if (fullscreen) {
          SwitchDisplayMode();
          timeline->SetScope(timeline->GetAspectMode(), static_cast<std::uint32_t>(width),
                             static_cast<std::uint32_t>(height));
        }
      } else if (fullscreen) {
        // The desktop gets its mode back for the other program. Minimising leads to WM_SIZE, which
        // pauses the timeline.
        Sys().RestoreDisplayMode();
        if (!quitting) Sys().ShowWindow(hwnd, SW_SHOWMINIMIZED);
        Sys().ShowCursor(true);
      }
      return 0;

    case WM_SETFOCUS:
      // The viewer resumes only a pause it made itself: one the user chose (or the menu left,
      // after a dialog that took the focus) stays.
      if (timeline->GetReleaseMode()) {
        // The pause keys do nothing in release mode, so a pause is resumed here without asking the
        // flag.
        if (timeline->IsPaused()) timeline->TogglePause();
      } else if (pausedForFocus) {
        pausedForFocus = false;
        if (timeline->IsPaused()) {
          timeline->TogglePause();
          timeline->ShowMessage("Play");
        }
      }
      return Sys().DefWindowProc(hwnd, message, wParam, lParam);

    case WM_KILLFOCUS:
      if (!timeline->IsPaused()) {
        timeline->TogglePause();
        if (!timeline->GetReleaseMode()) {
          pausedForFocus = true;
          timeline->ShowMessageFor("Paused: the window lost the focus", 4000);
        }
      }
      return Sys().DefWindowProc(hwnd, message, wParam, lParam);

    case WM_PAINT: return OnPaint(hwnd);

    case WM_CLOSE: return OnClose(hwnd);

    case WM_KEYDOWN: return OnKeyDown(hwnd, wParam, lParam);

    case WM_SYSKEYDOWN:
      // The three bits tested are Alt held (29), key already down (30) and key going up (31). A
      // first press of Alt+Enter gives 1; the repeats while Enter is held give 3, so the window
      // does not flip back and forth.
      if (!timeline->GetReleaseMode() && KeyScanCode(lParam) == kKeyEnter &&
          ((static_cast<std::uint32_t>(lParam) >> 29) & 7u) == 1u)
        ToggleFullscreen(hwnd);
      return 0;

    case WM_SYSCOMMAND:
      // Windows uses the low four bits of wParam itself, so they are masked off first: 0xF142
      // still counts as 0xF140. Returning 0 keeps the screen saver and monitor power-down from
      // interrupting the show.
      if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER) return 0;
      return Sys().DefWindowProc(hwnd, message, wParam, lParam);

    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case WM_MOUSEACTIVATE:
      if (!timeline->GetReleaseMode()) {
        // The record lives on the stack and is valid only during the Frame call.
        MSG record;
        record.hwnd = hwnd;
        record.message = message;
        record.wParam = wParam;
        record.lParam = lParam;
        timeline->Frame(kFrameMouse, 0, &record);
      }
      return 0;

    case WM_RBUTTONDOWN:
      if (!timeline->GetReleaseMode()) {
        POINT p;
        p.x = LOWORD(static_cast<std::uintptr_t>(lParam));
        p.y = HIWORD(static_cast<std::uintptr_t>(lParam));
        // The message carries client coordinates, while ShowMenu takes a screen position.
        Sys().ClientToScreen(hwnd, &p);
        RunGuarded([this, p] { ShowMenu(p.x, p.y); });
      }
      return 0;

    default: return Sys().DefWindowProc(hwnd, message, wParam, lParam);
  }
}

namespace {

// A failure of something the demo maker asked for: shown, and the viewer goes on.
void ShowCommandFailure(const std::string& text) {
  std::fprintf(stderr, "zephview-dev: %s\n", text.c_str());
  Sys().MessageBox(text.c_str(), "zephview-dev", MB_SETFOREGROUND | MB_ICONERROR);
}

}  // namespace

// bad_alloc has to be caught ahead of std::exception, its base class, or its own text would never
// be shown. Something thrown that is none of the three types passes through to the caller.
template <typename Command>
void System::RunGuarded(Command&& command) {
  try {
    command();
  } catch (const Error& e) {
    // The file and the system's reason around the component's text, as at the program's edge.
    ShowCommandFailure(Describe(e));
  } catch (const std::bad_alloc&) {
    ShowCommandFailure("System: Out of memory.");
  } catch (const std::exception& e) {
    ShowCommandFailure(e.what());
  }
}

void System::ToggleFullscreen(HWND hwnd) {
  if (fullscreen) {
    Sys().RestoreDisplayMode();
    Sys().SetWindowStyle(hwnd, WS_OVERLAPPEDWINDOW);
    Sys().SetWindowPos(hwnd, 0, 0, width, height,
                       SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    Sys().SetWindowPlacement(hwnd, &placement);
    Sys().ShowCursor(true);
  } else {
    // Taken before anything changes, as leaving full screen puts the window back from this copy.
    Sys().GetWindowPlacement(hwnd, &placement);
    SwitchDisplayMode();
    if (timeline->GetReleaseMode()) Sys().ShowCursor(false);
    Sys().SetWindowStyle(hwnd, WS_POPUP | WS_VISIBLE);
    Sys().SetWindowPos(hwnd, 0, 0, width, height,
                       SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    Sys().SetWindowPos(hwnd, 0, 0, width, height, SWP_NOZORDER);
    // Give the display a moment to settle after the mode switch.
    const std::uint32_t start = Sys().TimeGetTime();
    // The unsigned difference stays right when the millisecond counter wraps round. No message is
    // handled and no frame drawn during this second.
    while (Sys().TimeGetTime() - start < 1000) {
    }
  }
  // Changed last: if SwitchDisplayMode throws, the flag still says windowed.
  fullscreen = !fullscreen;
}

// Takes the size of the client area and keeps the window's top left corner as the starting point.
// The members width and height stay as they were, so a later switch to full screen still uses the
// constructor's size.
void System::Resize(int w, int h) {
  Sys().GetWindowPlacement(window, &placement);
  RECT& rect = placement.rcNormalPosition;
  rect.right = rect.left + w;
  rect.bottom = rect.top + h;
  Sys().AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW);
  Sys().SetWindowPlacement(window, &placement);
  timeline->SetScope(timeline->GetAspectMode(), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
}
