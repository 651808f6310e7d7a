// The message queue, the tick, the installed platform and the behaviour without a display.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "platform/SdlPlatform.h"

namespace {

// Runs the body with DISPLAY (and the other display variables) unset, restoring them after.
class NoDisplay {
 public:
  // Each variable is saved first and then unset, so the destructor can put back what was there.
  // The environment belongs to the whole process: a second thread reading or changing it meanwhile
  // would race with this.
  NoDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
      const char* v = std::getenv(name);
      // The flag keeps "unset" apart from "set to an empty string", since both are stored with an
      // empty value. The text is copied because the pointer from getenv need not stay valid once
      // the environment changes.
      saved_.push_back({name, v ? std::string(v) : std::string(), v != nullptr});
      unsetenv(name);
    }
  }
  // A variable that was set comes back with its old value, even an empty one; one that was not set
  // gets no setenv call, which would create it as empty.
  ~NoDisplay() {
    for (const auto& s : saved_)
      if (s.set) setenv(s.name, s.value.c_str(), 1);
  }

 private:
  struct Saved {
    // Not owned: it points at the string literals in the constructor's list, which live as long as
    // the program.
    const char* name;
    std::string value;
    bool set;
  };
  std::vector<Saved> saved_;
};

// Registration needs a procedure that is not null; the tests here never depend on what it returns.
LRESULT NullProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

TEST(Headless, WindowsAndDialogsFailCleanlyAndBoxesGoToStandardError) {
  NoDisplay noDisplay;
  // Declared after noDisplay, so it is destroyed first and the variables are still unset while the
  // platform shuts down.
  auto platform = CreateSdlPlatform();
  // Registered first, so that an unknown class cannot be the reason for the null window below.
  ASSERT_TRUE(platform->RegisterClass("headless", NullProc));
  EXPECT_EQ(platform->CreateWindow("headless", "t", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64), nullptr);
  DialogDesc dialog;
  dialog.caption = "Nothing";
  EXPECT_EQ(platform->ShowDialog(dialog), -1);
  EXPECT_FALSE(platform->ChangeDisplayMode(640, 480, 32));
  EXPECT_FALSE(platform->CoverDesktop(640, 480));

  // GetCapturedStderr below ends the capture; without that call later output to standard error
  // would stay swallowed.
  testing::internal::CaptureStderr();
  platform->MessageBox("Slacker: Cannot open the pack.", "Error message", MB_SETFOREGROUND | MB_ICONERROR);
  platform->MessageBox("second", "Error", MB_ICONERROR);
  // The caption comes second in the call but first in the output: caption, colon, space, text,
  // newline. The flags leave no trace in it.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error message: Slacker: Cannot open the pack.\nError: second\n");
}

TEST(Queue, PostedMessagesComeOutInOrderAndQuitCarriesTheExitCode) {
  NoDisplay noDisplay;
  auto platform = CreateSdlPlatform();
  MSG m;
  EXPECT_FALSE(platform->PeekMessage(&m));
  EXPECT_TRUE(platform->PostMessage(nullptr, WM_PAINT, 1, 2));
  // Quit messages queue up behind the paint message, and a second one does not replace the first:
  // codes 3 and -1 come out as two messages.
  platform->PostQuitMessage(3);
  platform->PostQuitMessage(-1);
  ASSERT_TRUE(platform->PeekMessage(&m));
  EXPECT_EQ(m.message, WM_PAINT);
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(m.lParam, 2);
  ASSERT_TRUE(platform->PeekMessage(&m));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
  ASSERT_TRUE(platform->PeekMessage(&m));
  // wParam is unsigned, so -1 arrives as a huge value; the cast to int brings the exit code back.
  EXPECT_EQ(static_cast<int>(m.wParam), -1);
  EXPECT_FALSE(platform->PeekMessage(&m));
  EXPECT_EQ(platform->DispatchMessage(&m), 0) << "a message for no window goes nowhere";
  // The address of a local stands for a handle that the platform never gave out.
  EXPECT_FALSE(platform->PostMessage(reinterpret_cast<HWND>(&m), WM_PAINT, 0, 0)) << "not a window";
}

TEST(Queue, ClassesRegisterOnce) {
  auto platform = CreateSdlPlatform();
  EXPECT_TRUE(platform->RegisterClass("c", NullProc));
  EXPECT_FALSE(platform->RegisterClass("c", NullProc));
  EXPECT_FALSE(platform->RegisterClass("", NullProc));
  EXPECT_FALSE(platform->RegisterClass("d", nullptr));
  // The result tells whether the name was registered, so the second removal reports false.
  EXPECT_TRUE(platform->UnregisterClass("c"));
  EXPECT_FALSE(platform->UnregisterClass("c"));
}

TEST(Tick, Milliseconds) {
  auto platform = CreateSdlPlatform();
  const std::uint32_t a = platform->TimeGetTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Across a wrap, a = 4294967290 and b = 44 still give b - a = 50.
  const std::uint32_t b = platform->TimeGetTime();
  // Unsigned difference, so it holds across the 32-bit wrap too; the upper bound only
  // catches a wrong unit on a busy machine.
  EXPECT_GE(b - a, 49u);
  EXPECT_LE(b - a, 5000u);
}

// A platform without effects: calls report success or return null handles, and its queue is always
// empty. Only its address and its fixed tick matter to the test below.
class FakePlatform : public Platform {
 public:
  std::uint32_t TimeGetTime() override { return 1234; }
  int MessageBox(const char*, const char*, std::uint32_t) override { return IDOK; }
  int ShowDialog(DialogDesc&) override { return IDOK; }
  bool RegisterClass(const char*, WNDPROC) override { return true; }
  bool UnregisterClass(const char*) override { return true; }
  HWND CreateWindow(const char*, const char*, std::uint32_t, int, int, int, int) override { return nullptr; }
  bool DestroyWindow(HWND) override { return true; }
  bool ShowWindow(HWND, int) override { return true; }
  void SetFocus(HWND) override {}
  void SetWindowStyle(HWND, std::uint32_t) override {}
  bool SetWindowPos(HWND, int, int, int, int, std::uint32_t) override { return true; }
  bool GetWindowPlacement(HWND, WINDOWPLACEMENT*) override { return true; }
  bool SetWindowPlacement(HWND, const WINDOWPLACEMENT*) override { return true; }
  bool AdjustWindowRect(RECT*, std::uint32_t) override { return true; }
  bool GetClientRect(HWND, RECT*) override { return true; }
  bool ClientToScreen(HWND, POINT*) override { return true; }
  void ShowCursor(bool) override {}
  bool ChangeDisplayMode(int, int, int) override { return true; }
  bool CoverDesktop(int, int) override { return true; }
  void RestoreDisplayMode() override {}
  HDC GetDC(HWND) override { return nullptr; }
  bool ReleaseDC(HWND, HDC) override { return true; }
  int ChoosePixelFormat(HDC, const PIXELFORMATDESCRIPTOR*) override { return 1; }
  bool SetPixelFormat(HDC, int, const PIXELFORMATDESCRIPTOR*) override { return true; }
  HGLRC CreateContext(HDC) override { return nullptr; }
  bool MakeCurrent(HDC, HGLRC) override { return true; }
  bool DeleteContext(HGLRC) override { return true; }
  bool SwapBuffers(HDC) override { return true; }
  bool PeekMessage(MSG*) override { return false; }
  LRESULT DispatchMessage(const MSG*) override { return 0; }
  LRESULT SendMessage(HWND, UINT, WPARAM, LPARAM) override { return 0; }
  bool PostMessage(HWND, UINT, WPARAM, LPARAM) override { return true; }
  void PostQuitMessage(int) override {}
  LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }
};

TEST(Sys, InstalledPlatformIsUsedUntilRemoved) {
  // Taken before the fake goes in, as Sys() then returns the fake and the real one could not be
  // compared at the end.
  Platform& real = Sys();
  FakePlatform fake;
  SetPlatform(&fake);
  // An ASSERT failing here would leave the test before the fake is removed, and Sys() would keep
  // referring to a destroyed local.
  EXPECT_EQ(&Sys(), &fake);
  EXPECT_EQ(Sys().TimeGetTime(), 1234u);
  SetPlatform(nullptr);
  EXPECT_EQ(&Sys(), &real);
}

}  // namespace
