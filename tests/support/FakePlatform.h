// A platform for tests: a tick the test sets, a window procedure driven by hand, and a record
// of the system calls the engine made, so the window procedure and the clock can be tested
// without a display.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Platform.h"

class FakePlatform : public Platform {
 public:
  FakePlatform();   // installs itself with SetPlatform
  ~FakePlatform() override;  // goes back to the real platform

  std::uint32_t tick = 100000;
  int dialogResult = IDCANCEL;
  bool displayModeAvailable = true;
  bool desktopCoverable = true;
  bool contextFails = false;
  std::vector<std::string> calls;  // "CreateWindow", "ShowCursor 0", "MessageBox Error message: text", ...
  std::deque<MSG> posted;
  int quitCode = -1;
  HWND liveWindow = nullptr;

  bool Called(const std::string& what) const;
  int CountCalls(const std::string& prefix) const;

  // Each read of the tick advances it by tickStep (0: the tick moves only when the test moves it).
  std::uint32_t tickStep = 0;
  std::uint32_t TimeGetTime() override {
    const std::uint32_t t = tick;
    tick += tickStep;
    return t;
  }
  int MessageBox(const char* text, const char* caption, std::uint32_t flags) override;
  int ShowDialog(DialogDesc& dialog) override;
  bool RegisterClass(const char* className, WNDPROC proc) override;
  bool UnregisterClass(const char* className) override;
  HWND CreateWindow(const char* className, const char* title, std::uint32_t style, int x, int y, int w,
                    int h) override;
  bool DestroyWindow(HWND hwnd) override;
  bool ShowWindow(HWND hwnd, int cmd) override;
  void SetFocus(HWND hwnd) override;
  void SetWindowStyle(HWND hwnd, std::uint32_t style) override;
  bool SetWindowPos(HWND hwnd, int x, int y, int w, int h, std::uint32_t flags) override;
  bool GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) override;
  bool SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) override;
  bool AdjustWindowRect(RECT* rect, std::uint32_t style) override;
  bool GetClientRect(HWND hwnd, RECT* rect) override;
  bool ClientToScreen(HWND hwnd, POINT* point) override;
  void ShowCursor(bool show) override;
  bool ChangeDisplayMode(int w, int h, int bits) override;
  bool CoverDesktop(int w, int h) override;
  void RestoreDisplayMode() override;
  HDC GetDC(HWND hwnd) override;
  bool ReleaseDC(HWND hwnd, HDC dc) override;
  int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* pfd) override;
  bool SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* pfd) override;
  HGLRC CreateContext(HDC dc) override;
  bool MakeCurrent(HDC dc, HGLRC rc) override;
  bool DeleteContext(HGLRC rc) override;
  bool SwapBuffers(HDC dc) override;
  // OpenGL functions come from glProcAddress when a test installs one, else there are none.
  std::function<void*(const char*)> glProcAddress;
  void* GetGLProcAddress(const char* name) override { return glProcAddress ? glProcAddress(name) : nullptr; }
  bool PeekMessage(MSG* msg) override;
  LRESULT DispatchMessage(const MSG* msg) override;
  LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostQuitMessage(int exitCode) override;
  LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  RECT client{0, 0, 800, 600};
  WINDOWPLACEMENT placement{};

 private:
  WNDPROC proc = nullptr;
  char windowStorage = 0;
  char contextStorage = 0;
};
