/*
 * Answers the engine's system calls from plain fields and logs many of them as text in calls, in
 * the order they were made. RegisterClass stores the window procedure, and creating, destroying,
 * sending and dispatching then call it directly on the caller's stack. Posted messages wait in a
 * queue until PeekMessage takes them out. A class has to be registered before CreateWindow, or no
 * procedure sees WM_CREATE.
 */
#include "support/FakePlatform.h"

FakePlatform::FakePlatform() { SetPlatform(this); }
FakePlatform::~FakePlatform() { SetPlatform(nullptr); }

// Compares the whole entry with its arguments: "ShowCursor 0" is found, "ShowCursor" alone is not.
bool FakePlatform::Called(const std::string& what) const {
  for (const auto& c : calls)
    if (c == what) return true;
  return false;
}

// Matches the start of an entry, so "SetWindow" counts style, position and placement calls
// together. An entry shorter than the prefix does not match, and an empty prefix counts
// everything.
int FakePlatform::CountCalls(const std::string& prefix) const {
  int n = 0;
  for (const auto& c : calls)
    if (c.compare(0, prefix.size(), prefix) == 0) ++n;
  return n;
}

// Returns at once, so an error path that shows a message cannot block a test.
int FakePlatform::MessageBox(const char* text, const char* caption, std::uint32_t) {
  calls.push_back(std::string("MessageBox ") + caption + ": " + text);
  return IDOK;
}

int FakePlatform::ShowDialog(DialogDesc& dialog) {
  calls.push_back("ShowDialog " + dialog.caption);
  return dialogResult;
}

// There is one procedure for all classes: a later registration replaces the earlier one, and
// UnregisterClass leaves it in place.
bool FakePlatform::RegisterClass(const char* className, WNDPROC p) {
  calls.push_back(std::string("RegisterClass ") + className);
  proc = p;
  return true;
}

bool FakePlatform::UnregisterClass(const char* className) {
  calls.push_back(std::string("UnregisterClass ") + className);
  return true;
}

HWND FakePlatform::CreateWindow(const char*, const char*, std::uint32_t style, int x, int y, int w, int h) {
  calls.push_back("CreateWindow " + std::to_string(style) + " " + std::to_string(x) + "," + std::to_string(y) +
                  " " + std::to_string(w) + "x" + std::to_string(h));
  // The handle is the address of a member, which makes it non-null and distinct for each fake.
  // Handle and client size are set before WM_CREATE, so a handler that asks for the client area
  // already gets the new size.
  liveWindow = reinterpret_cast<HWND>(&windowStorage);
  client = RECT{0, 0, w, h};
  // As on Windows, a procedure that answers WM_CREATE with -1 refuses the window, and the caller
  // gets null.
  if (proc && proc(liveWindow, WM_CREATE, 0, 0) == -1) {
    liveWindow = nullptr;
  }
  return liveWindow;
}

bool FakePlatform::DestroyWindow(HWND hwnd) {
  calls.push_back("DestroyWindow");
  // The procedure runs while liveWindow is still set; it is cleared afterwards.
  if (proc) proc(hwnd, WM_DESTROY, 0, 0);
  liveWindow = nullptr;
  return true;
}

bool FakePlatform::ShowWindow(HWND, int cmd) {
  calls.push_back("ShowWindow " + std::to_string(cmd));
  return true;
}
void FakePlatform::SetFocus(HWND) { calls.push_back("SetFocus"); }
void FakePlatform::SetWindowStyle(HWND, std::uint32_t style) { calls.push_back("SetWindowStyle " + std::to_string(style)); }
bool FakePlatform::SetWindowPos(HWND, int, int, int w, int h, std::uint32_t) {
  // Just the size is logged. The client rectangle stays as it was and no WM_SIZE is sent, so a
  // test that needs either does it itself.
  calls.push_back("SetWindowPos " + std::to_string(w) + "x" + std::to_string(h));
  return true;
}
bool FakePlatform::GetWindowPlacement(HWND, WINDOWPLACEMENT* p) {
  *p = placement;
  return true;
}
bool FakePlatform::SetWindowPlacement(HWND, const WINDOWPLACEMENT* p) {
  placement = *p;
  calls.push_back("SetWindowPlacement");
  return true;
}
// Leaves the rectangle alone, as if windows had no borders, which agrees with CreateWindow using
// the full size as client area.
bool FakePlatform::AdjustWindowRect(RECT*, std::uint32_t) { return true; }
bool FakePlatform::GetClientRect(HWND, RECT* rect) {
  *rect = client;
  return true;
}
bool FakePlatform::ClientToScreen(HWND, POINT* point) {
  // A fixed window position: client point (10, 20) becomes (130, 200).
  point->x += 120;
  point->y += 180;
  return true;
}
void FakePlatform::ShowCursor(bool show) { calls.push_back(std::string("ShowCursor ") + (show ? "1" : "0")); }
bool FakePlatform::ChangeDisplayMode(int w, int h, int bits) {
  // Logged before the result is known, so refused mode changes show up in the record as well.
  calls.push_back("ChangeDisplayMode " + std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bits));
  return displayModeAvailable;
}
bool FakePlatform::CoverDesktop(int w, int h) {
  calls.push_back("CoverDesktop " + std::to_string(w) + "x" + std::to_string(h));
  return desktopCoverable;
}
void FakePlatform::RestoreDisplayMode() { calls.push_back("RestoreDisplayMode"); }
// The window handle doubles as its device context, so a null window gives a null context.
HDC FakePlatform::GetDC(HWND hwnd) { return hwnd; }
bool FakePlatform::ReleaseDC(HWND, HDC) {
  calls.push_back("ReleaseDC");
  return true;
}
int FakePlatform::ChoosePixelFormat(HDC, const PIXELFORMATDESCRIPTOR*) { return 1; }
bool FakePlatform::SetPixelFormat(HDC, int, const PIXELFORMATDESCRIPTOR*) { return true; }
HGLRC FakePlatform::CreateContext(HDC) { return contextFails ? nullptr : reinterpret_cast<HGLRC>(&contextStorage); }
bool FakePlatform::MakeCurrent(HDC, HGLRC rc) {
  calls.push_back(std::string("MakeCurrent ") + (rc ? "rc" : "null"));
  return true;
}
bool FakePlatform::DeleteContext(HGLRC) {
  calls.push_back("DeleteContext");
  return true;
}
bool FakePlatform::SwapBuffers(HDC) {
  calls.push_back("SwapBuffers");
  return true;
}
bool FakePlatform::PeekMessage(MSG* msg) {
  // Messages come out in the order they were posted. With an empty queue msg is left untouched.
  if (posted.empty()) return false;
  *msg = posted.front();
  posted.pop_front();
  return true;
}
LRESULT FakePlatform::DispatchMessage(const MSG* msg) {
  return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}
LRESULT FakePlatform::SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_PAINT still reaches the procedure but is kept out of the log, so repeated painting does not
  // bury the other entries.
  if (message != WM_PAINT) calls.push_back("SendMessage " + std::to_string(message));
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}
bool FakePlatform::PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  posted.push_back(m);
  return true;
}
void FakePlatform::PostQuitMessage(int exitCode) {
  calls.push_back("PostQuitMessage " + std::to_string(exitCode));
  quitCode = exitCode;
  MSG m;
  m.message = WM_QUIT;
  m.wParam = static_cast<WPARAM>(exitCode);
  // WM_QUIT queues behind messages already posted, so a loop handles those first.
  posted.push_back(m);
}
LRESULT FakePlatform::DefWindowProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
