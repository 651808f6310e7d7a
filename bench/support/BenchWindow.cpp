/*
 * Builds the window in steps: class, window, device context, pixel format, GL context. A step that
 * fails returns with ok still false, and the destructor then releases whichever handles were set,
 * newest first.
 */
#include "BenchWindow.h"

#include <unistd.h>

#include <cstdlib>

namespace zephbench {

namespace {

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return Sys().DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

// The process id keeps two benchmark processes on one display from sharing a class name.
BenchWindow::BenchWindow(const std::string& name) : cls("zephbench" + name + std::to_string(getpid())) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display || !Sys().RegisterClass(cls.c_str(), PlainProc)) return;
  hwnd = Sys().CreateWindow(cls.c_str(), name.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 800, 600);
  if (!hwnd) return;
  dc = Sys().GetDC(hwnd);
  PIXELFORMATDESCRIPTOR pfd;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.cColorBits = 24;
  pfd.cDepthBits = 16;
  const int format = dc ? Sys().ChoosePixelFormat(dc, &pfd) : 0;
  if (format <= 0 || !Sys().SetPixelFormat(dc, format, &pfd)) return;
  rc = Sys().CreateContext(dc);
  ok = rc && Sys().MakeCurrent(dc, rc);
}

BenchWindow::~BenchWindow() {
  if (rc) {
    // The context is released from the thread first, so that it is not current when deleted.
    Sys().MakeCurrent(nullptr, nullptr);
    Sys().DeleteContext(rc);
  }
  if (dc) Sys().ReleaseDC(hwnd, dc);
  if (hwnd) Sys().DestroyWindow(hwnd);
  Sys().UnregisterClass(cls.c_str());
}

}  // namespace zephbench
