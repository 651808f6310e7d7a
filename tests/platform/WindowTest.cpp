// Real windows through Sys() on the X display: creation and destruction messages, key
// presses arriving as WM_KEYDOWN, a GL frame read back, client rectangles and placement.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "platform/ScaledScreen.h"
#include "XTestHelpers.h"

namespace {

// Exercises real windows through Sys() and checks both the messages the window procedure records
// and the state that can be queried or read back afterwards. Each fixture test registers its own
// window class with RecordingProc, which logs every message to a shared global before answering
// it, so tests can examine messages sent directly as well as queued ones. The log and the creation
// result are reset before each test, and teardown destroys the window, then unregisters the class,
// then empties the queue. The OpenGL tests follow a fixed order: pixel format, context, make
// current, draw, swap. The final test checks the scaling arithmetic alone and needs no display.
std::vector<MSG> g_log;
// RecordingProc's answer to WM_CREATE: 0 lets the creation go on, -1 refuses it and makes
// CreateWindow return null.
LRESULT g_createResult = 0;

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  // Logged before the default handling because that can re-enter this procedure: a WM_CLOSE
  // destroys the window inside DefWindowProc, and its WM_DESTROY must land after the close in the
  // log.
  g_log.push_back(m);
  if (message == WM_CREATE) return g_createResult;
  return Sys().DefWindowProc(hwnd, message, wParam, lParam);
}

// Looks through everything logged since SetUp without comparing window handles, so it suits tests
// that have a single window.
bool Logged(UINT message) {
  for (const auto& m : g_log)
    if (m.message == message) return true;
  return false;
}

// Tracks one window and one class per test. A test that destroys the window or unregisters the
// class itself must reset hwnd_ or className_, since TearDown uses these to decide what is left to
// release.
class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip returns from SetUp here, leaving className_ empty, yet TearDown still runs; that is
    // why it tests the name before unregistering.
    SKIP_WITHOUT_DISPLAY();
    g_log.clear();
    g_createResult = 0;
    // The process id keeps test programs running side by side apart, and the counter separates
    // tests within one process, giving names such as zephtest4242_3.
    className_ = "zephtest" + std::to_string(getpid()) + "_" + std::to_string(++counter_);
    ASSERT_TRUE(Sys().RegisterClass(className_.c_str(), RecordingProc));
  }
  void TearDown() override {
    // The window has to go first, because UnregisterClass refuses a class that a window still
    // uses.
    if (hwnd_) Sys().DestroyWindow(hwnd_);
    if (!className_.empty()) Sys().UnregisterClass(className_.c_str());
    MSG m;
    // Whatever is left in the queue would otherwise be the first thing the next test in this
    // process reads.
    while (Sys().PeekMessage(&m)) {
    }
  }
  // Keeps the handle for TearDown, so a second call in one test would overwrite the first handle
  // and leave that window without cleanup. A failed creation stores null, which TearDown skips.
  HWND Create(const std::string& title, std::uint32_t style = WS_OVERLAPPEDWINDOW, int x = 120, int y = 180,
              int w = 320, int h = 200) {
    hwnd_ = Sys().CreateWindow(className_.c_str(), title.c_str(), style, x, y, w, h);
    return hwnd_;
  }
  // Pumps the queue until `pred` holds for a message (collected in *seen) or 5 s pass.
  template <class Pred>
  bool PumpUntil(Pred pred, std::vector<MSG>* seen = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      MSG m;
      while (Sys().PeekMessage(&m)) {
        if (seen) seen->push_back(m);
        // Dispatched before the predicate is asked, so when this returns true the window procedure
        // has already handled the matching message. Messages queued behind the match stay there.
        Sys().DispatchMessage(&m);
        if (pred(m)) return true;
      }
      // An empty queue may only mean that the X server has not delivered the event yet, so wait
      // briefly instead of spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string className_;
  HWND hwnd_ = nullptr;
  // Static because gtest builds a new fixture object for each test; an ordinary member would start
  // again at zero and repeat class names.
  static int counter_;
};
int Window::counter_ = 0;

TEST_F(Window, CreateSendsCreateFirstAndDestroySendsDestroy) {
  HWND hwnd = Create("zephtest create");
  ASSERT_NE(hwnd, nullptr);
  ASSERT_FALSE(g_log.empty());
  EXPECT_EQ(g_log.front().message, WM_CREATE) << "WM_CREATE arrives before CreateWindow returns";
  EXPECT_EQ(g_log.front().hwnd, hwnd);
  EXPECT_FALSE(Sys().UnregisterClass(className_.c_str())) << "the class is still in use";
  // The device context is the same handle value as the window, which lets other tests pass hwnd
  // where a DC is expected.
  EXPECT_EQ(Sys().GetDC(hwnd), hwnd);
  EXPECT_TRUE(Sys().DestroyWindow(hwnd));
  // Tells TearDown that there is no window left to destroy.
  hwnd_ = nullptr;
  EXPECT_EQ(g_log.back().message, WM_DESTROY);
  EXPECT_FALSE(Sys().DestroyWindow(hwnd)) << "a destroyed window is no longer a window";
  EXPECT_EQ(Sys().SendMessage(hwnd, WM_PAINT, 0, 0), 0);
  EXPECT_TRUE(Sys().UnregisterClass(className_.c_str()));
  // An empty name keeps TearDown from unregistering the class a second time.
  className_.clear();
}

TEST_F(Window, CreateFailsWhenTheProcedureRefusesIt) {
  g_createResult = -1;
  EXPECT_EQ(Create("zephtest refused"), nullptr);
  // Even a refused window gets its WM_DESTROY, so a procedure can release there what it set up
  // during WM_CREATE.
  EXPECT_TRUE(Logged(WM_DESTROY));
  EXPECT_EQ(Sys().CreateWindow("no such class", "x", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10), nullptr);
}

TEST_F(Window, CloseByDefaultDestroysAndDropsWaitingMessages) {
  HWND hwnd = Create("zephtest close");
  ASSERT_NE(hwnd, nullptr);
  Sys().PostMessage(hwnd, WM_PAINT, 0, 0);
  Sys().PostMessage(hwnd, WM_CLOSE, 0, 0);
  MSG m;
  ASSERT_TRUE(Sys().PeekMessage(&m));
  EXPECT_EQ(m.message, WM_PAINT);
  ASSERT_TRUE(Sys().PeekMessage(&m));
  EXPECT_EQ(m.message, WM_CLOSE);
  // Posted while m still holds the WM_CLOSE taken out above, so this message is waiting when the
  // dispatch destroys the window. The loop at the end must not find it.
  Sys().PostMessage(hwnd, WM_PAINT, 0, 0);
  Sys().DispatchMessage(&m);  // DefWindowProc destroys the window
  hwnd_ = nullptr;
  EXPECT_TRUE(Logged(WM_DESTROY));
  while (Sys().PeekMessage(&m)) EXPECT_NE(m.hwnd, hwnd) << "message " << m.message << " for a destroyed window";
}

TEST_F(Window, KeyPressArrivesAsKeyDownWithItsScanCode) {
  SKIP_WITHOUT_XDOTOOL();
  // FindXWindow matches the whole title, so the process id keeps it from picking the window of
  // another run on the same display.
  const std::string title = "zephtest keys " + std::to_string(getpid());
  HWND hwnd = Create(title);
  ASSERT_NE(hwnd, nullptr);
  Sys().ShowWindow(hwnd, SW_SHOWNORMAL);
  Sys().SetFocus(hwnd);
  const std::string id = FindXWindow(title);
  ASSERT_FALSE(id.empty()) << "xdotool does not see the window";
  // TypeInto returns once xdotool has finished, so the key events have been sent before the
  // WM_NULL below is posted. A nonzero status means the lock, the focus change or the typing
  // failed.
  ASSERT_EQ(TypeInto(id, "x Left Escape"), 0);

  // A message posted now comes before any translated input.
  Sys().PostMessage(hwnd, WM_NULL, 7, 0);
  MSG first;
  ASSERT_TRUE(Sys().PeekMessage(&first));
  EXPECT_EQ(first.message, WM_NULL);
  EXPECT_EQ(first.wParam, 7u);

  std::vector<MSG> seen;
  // Escape is the last key typed and 0x01 is its scan code, so its release marks the end of the
  // whole sequence.
  ASSERT_TRUE(PumpUntil([](const MSG& m) { return m.message == WM_KEYUP && KeyScanCode(m.lParam) == 0x01; }, &seen));
  std::vector<std::uint32_t> downs, ups;
  for (const auto& m : seen) {
    if (m.message == WM_KEYDOWN) {
      EXPECT_EQ(m.hwnd, hwnd);
      downs.push_back(static_cast<std::uint32_t>(m.lParam));
    }
    if (m.message == WM_KEYUP) ups.push_back(static_cast<std::uint32_t>(m.lParam));
  }
  // X, then Left (extended bit 24), then Escape; first presses, repeat count 1.
  EXPECT_EQ(downs, (std::vector<std::uint32_t>{0x002D0001u, 0x014B0001u, 0x00010001u}));
  // A release carries the same count, scan code and extended bit as its press, plus bits 30 and 31
  // for "was down" and "being released": 0x002D0001 becomes 0xC02D0001.
  EXPECT_EQ(ups, (std::vector<std::uint32_t>{0xC02D0001u, 0xC14B0001u, 0xC0010001u}));
}

TEST_F(Window, ClearedFrameReadsBackAndIsShownAfterTheSwap) {
  const std::string title = "zephtest gl " + std::to_string(getpid());
  HWND hwnd = Create(title, WS_OVERLAPPEDWINDOW, 100, 100, 64, 48);
  ASSERT_NE(hwnd, nullptr);
  Sys().ShowWindow(hwnd, SW_SHOWNORMAL);
  HDC dc = Sys().GetDC(hwnd);
  PIXELFORMATDESCRIPTOR pfd;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.cColorBits = 16;
  pfd.cDepthBits = 16;
  const int format = Sys().ChoosePixelFormat(dc, &pfd);
  ASSERT_GT(format, 0);
  EXPECT_EQ(Sys().CreateContext(dc), nullptr) << "no context before the pixel format is set";
  ASSERT_TRUE(Sys().SetPixelFormat(dc, format, &pfd));
  HGLRC rc = Sys().CreateContext(dc);
  ASSERT_NE(rc, nullptr);
  ASSERT_TRUE(Sys().MakeCurrent(dc, rc));

  GLint depth = 0, doubleBuffered = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_DOUBLEBUFFER, &doubleBuffered);
  // At least 16, since the request is a minimum and the driver may grant a deeper buffer.
  EXPECT_GE(depth, 16);
  EXPECT_TRUE(doubleBuffered);
  glViewport(0, 0, 64, 48);
  // Channels fully on or off survive any colour depth exactly, so the checks can demand 255, 0,
  // 255 and later #FF00FF.
  glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  unsigned char px[4] = {0, 0, 0, 0};
  // Read before the swap, because the back buffer's contents are undefined afterwards.
  glReadBuffer(GL_BACK);
  glReadPixels(32, 24, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[2], 255);
  ASSERT_TRUE(Sys().SwapBuffers(dc));
  // Waits for the drawing to complete before another process reads the window's pixels.
  glFinish();

  // The swap put the frame in the window: read the window's pixels back from the X server
  // (the software rasteriser keeps no readable front buffer).
  if (std::system("command -v import >/dev/null 2>&1") == 0 && HaveXdotool()) {
    const std::string id = FindXWindow(title);
    ASSERT_FALSE(id.empty());
    // The txt: format prints a header line before the pixel, so only the last line is kept.
    const std::string pixel = Capture("import -window " + id + " -crop 1x1+32+24 -depth 8 txt:- 2>/dev/null | tail -n 1");
    EXPECT_NE(pixel.find("#FF00FF"), std::string::npos) << pixel;
  }

  // The context is released from the thread before it is deleted.
  EXPECT_TRUE(Sys().MakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(Sys().DeleteContext(rc));
  EXPECT_TRUE(Sys().ReleaseDC(hwnd, dc));
}

TEST_F(Window, PixelFormatRequestsBeyondTheVisualAreRefused) {
  HWND hwnd = Create("zephtest pfd");
  ASSERT_NE(hwnd, nullptr);
  PIXELFORMATDESCRIPTOR pfd;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.cDepthBits = 16;
  EXPECT_GT(Sys().ChoosePixelFormat(hwnd, &pfd), 0);
  // Each refused request differs from the accepted one in a single field, so the refusal can only
  // come from that field.
  PIXELFORMATDESCRIPTOR noGl = pfd;
  noGl.dwFlags = PFD_DRAW_TO_WINDOW;
  EXPECT_EQ(Sys().ChoosePixelFormat(hwnd, &noGl), 0);
  PIXELFORMATDESCRIPTOR accum = pfd;
  accum.cAccumBits = 32;
  EXPECT_EQ(Sys().ChoosePixelFormat(hwnd, &accum), 0);
  EXPECT_FALSE(Sys().SetPixelFormat(hwnd, 5, &pfd));
}

TEST_F(Window, RectanglesAreClientRectangles) {
  HWND hwnd = Create("zephtest rect", WS_OVERLAPPEDWINDOW, 120, 180, 320, 200);
  ASSERT_NE(hwnd, nullptr);
  Sys().ShowWindow(hwnd, SW_SHOWNORMAL);
  RECT r{120, 180, 440, 380};
  // The rectangle must come back unchanged: no frame is added, so 440 - 120 = 320 and 380 - 180 =
  // 200 remain the client size.
  EXPECT_TRUE(Sys().AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW));
  EXPECT_EQ(r.left, 120);
  EXPECT_EQ(r.top, 180);
  EXPECT_EQ(r.right, 440);
  EXPECT_EQ(r.bottom, 380);

  RECT client;
  ASSERT_TRUE(Sys().GetClientRect(hwnd, &client));
  EXPECT_EQ(client.right - client.left, 320);
  EXPECT_EQ(client.bottom - client.top, 200);

  WINDOWPLACEMENT wp;
  ASSERT_TRUE(Sys().GetWindowPlacement(hwnd, &wp));
  EXPECT_EQ(wp.length, kWindowPlacementLength);
  EXPECT_EQ(wp.rcNormalPosition.right - wp.rcNormalPosition.left, 320);
  EXPECT_EQ(wp.rcNormalPosition.bottom - wp.rcNormalPosition.top, 200);

  // Widen the placement as the window's resize does, and write it back.
  wp.rcNormalPosition.right = wp.rcNormalPosition.left + 400;
  wp.rcNormalPosition.bottom = wp.rcNormalPosition.top + 300;
  ASSERT_TRUE(Sys().SetWindowPlacement(hwnd, &wp));
  ASSERT_TRUE(Sys().GetClientRect(hwnd, &client));
  EXPECT_EQ(client.right, 400);
  EXPECT_EQ(client.bottom, 300);
  ASSERT_TRUE(Sys().GetWindowPlacement(hwnd, &wp));
  EXPECT_EQ(wp.rcNormalPosition.right - wp.rcNormalPosition.left, 400);

  // The size change reaches the window procedure as WM_SIZE with the client size.
  EXPECT_TRUE(PumpUntil([](const MSG& m) {
    // WM_SIZE packs the width in the low word and the height in the high word, so 400 by 300
    // arrives as 0x012C0190.
    return m.message == WM_SIZE && m.wParam == SIZE_RESTORED && LOWORD(m.lParam) == 400 && HIWORD(m.lParam) == 300;
  }));

  // A popup style keeps the windowed rectangle for the way back.
  Sys().SetWindowStyle(hwnd, WS_POPUP | WS_VISIBLE);
  // The popup's 200 by 100 must not replace the remembered 400 by 300 checked below.
  Sys().SetWindowPos(hwnd, 0, 0, 200, 100, SWP_NOZORDER);
  ASSERT_TRUE(Sys().GetWindowPlacement(hwnd, &wp));
  EXPECT_EQ(wp.rcNormalPosition.right - wp.rcNormalPosition.left, 400);
  EXPECT_EQ(wp.rcNormalPosition.bottom - wp.rcNormalPosition.top, 300);
}

TEST_F(Window, DisplayModesMustExistAndPopupsFillThem) {
  EXPECT_FALSE(Sys().ChangeDisplayMode(123, 45, 32));
  const std::string dims = Capture("xdpyinfo 2>/dev/null | sed -n 's/.*dimensions: *\\([0-9]*x[0-9]*\\) pixels.*/\\1/p'");
  const auto x = dims.find('x');
  if (x == std::string::npos) GTEST_SKIP() << "xdpyinfo does not report the screen size";
  // For "1280x1024" the x is at index 4, giving w = 1280 and h = 1024.
  const int w = std::stoi(dims.substr(0, x)), h = std::stoi(dims.substr(x + 1));
  EXPECT_TRUE(Sys().ChangeDisplayMode(w, h, 16)) << "another depth of an offered size is accepted";
  Sys().RestoreDisplayMode();

  // Window -> full screen -> window, the way the host switches: save the placement, choose
  // the mode, make the window a popup at (0, 0); then restore the desktop mode, the framed
  // style and the saved placement.
  HWND hwnd = Create("zephtest fullscreen", WS_OVERLAPPEDWINDOW, 120, 180, 320, 200);
  ASSERT_NE(hwnd, nullptr);
  Sys().ShowWindow(hwnd, SW_SHOWNORMAL);
  WINDOWPLACEMENT saved;
  // Taken before the mode and style change, while it still describes the framed window.
  ASSERT_TRUE(Sys().GetWindowPlacement(hwnd, &saved));
  ASSERT_TRUE(Sys().ChangeDisplayMode(w, h, 32)) << "the desktop's own mode " << dims;
  Sys().SetWindowStyle(hwnd, WS_POPUP | WS_VISIBLE);
  Sys().SetWindowPos(hwnd, 0, 0, w, h, SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  RECT client;
  ASSERT_TRUE(Sys().GetClientRect(hwnd, &client));
  EXPECT_EQ(client.right, w);
  EXPECT_EQ(client.bottom, h);

  Sys().RestoreDisplayMode();
  Sys().SetWindowStyle(hwnd, WS_OVERLAPPEDWINDOW);
  // SWP_NOMOVE and SWP_NOSIZE make the zeros irrelevant; this call only applies the new frame, and
  // the size and position come from the saved placement.
  Sys().SetWindowPos(hwnd, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  ASSERT_TRUE(Sys().SetWindowPlacement(hwnd, &saved));
  ASSERT_TRUE(Sys().GetClientRect(hwnd, &client));
  EXPECT_EQ(client.right, 320);
  EXPECT_EQ(client.bottom, 200);
  WINDOWPLACEMENT now;
  ASSERT_TRUE(Sys().GetWindowPlacement(hwnd, &now));
  EXPECT_EQ(now.rcNormalPosition.left, saved.rcNormalPosition.left);
  EXPECT_EQ(now.rcNormalPosition.top, saved.rcNormalPosition.top);
}

TEST_F(Window, CoveringTheDesktopShowsThePictureScaledAndCentred) {
  const std::string dims = Capture("xdpyinfo 2>/dev/null | sed -n 's/.*dimensions: *\\([0-9]*x[0-9]*\\) pixels.*/\\1/p'");
  const auto x = dims.find('x');
  if (x == std::string::npos) GTEST_SKIP() << "xdpyinfo does not report the screen size";
  const int screenW = std::stoi(dims.substr(0, x)), screenH = std::stoi(dims.substr(x + 1));
  // A 16:9 picture: on any screen narrower than that it gets black bands above and below.
  constexpr int kPicW = 320, kPicH = 180;
  // On a 1280x1024 screen the picture grows four times to 1280x720, and y is (1024 - 720) / 2 =
  // 152.
  const FitRect fit = FitInto(kPicW, kPicH, screenW, screenH);
  // The samples taken just outside the picture need bands to land in.
  ASSERT_GT(fit.y, 4) << "needs a screen taller than 16:9, not " << dims;

  // Called before the window exists, so the window is created with the picture's size while the
  // desktop is already covered.
  ASSERT_TRUE(Sys().CoverDesktop(kPicW, kPicH));
  const std::string title = "zephtest cover " + std::to_string(getpid());
  HWND hwnd = Create(title, WS_POPUP | WS_VISIBLE, 0, 0, kPicW, kPicH);
  ASSERT_NE(hwnd, nullptr);
  HDC dc = Sys().GetDC(hwnd);
  PIXELFORMATDESCRIPTOR pfd;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  ASSERT_TRUE(Sys().SetPixelFormat(dc, Sys().ChoosePixelFormat(dc, &pfd), &pfd));
  HGLRC rc = Sys().CreateContext(dc);
  ASSERT_NE(rc, nullptr);
  ASSERT_TRUE(Sys().MakeCurrent(dc, rc));

  // The program sees the picture's size everywhere: client rectangle, viewport, size messages.
  RECT client;
  ASSERT_TRUE(Sys().GetClientRect(hwnd, &client));
  EXPECT_EQ(client.right, kPicW);
  EXPECT_EQ(client.bottom, kPicH);
  // The test has not called glViewport, so this is the initial viewport, which must have the
  // picture's size and not the screen's.
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], kPicW);
  EXPECT_EQ(viewport[3], kPicH);
  std::vector<MSG> seen;
  // The predicate never holds, so this pumps for the full five seconds and also collects size
  // messages that arrive late.
  PumpUntil([](const MSG&) { return false; }, &seen);
  for (const MSG& m : seen) {
    if (m.message == WM_SIZE && m.wParam != SIZE_MINIMIZED) {
      // Height in the high word and width in the low one: 180 and 320 give 0x00B40140.
      EXPECT_EQ(static_cast<std::uint32_t>(m.lParam), static_cast<std::uint32_t>(kPicH << 16 | kPicW));
    }
  }

  // Left half red, right half green, read back in the picture's pixels...
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  // Limits the second clear to columns 160 to 319, leaving the left half red.
  glScissor(kPicW / 2, 0, kPicW / 2, kPicH);
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char px[3] = {0, 0, 0};
  // GL counts rows from the bottom, so (319, 179) is the top right corner, inside the green half.
  glReadPixels(kPicW - 1, kPicH - 1, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[1], 255);
  ASSERT_TRUE(Sys().SwapBuffers(dc));
  glFinish();
  // ...the program's own state is left as it was by the swap.
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  // Green was the last clear colour the test set; a black left over from painting the bands would
  // read 0 here.
  EXPECT_EQ(clear[1], 1.0f);
  glDisable(GL_SCISSOR_TEST);

  // ...and on the screen, scaled to the full width, centred, black above and below.
  if (std::system("command -v import >/dev/null 2>&1") == 0) {
    // Reads one pixel of the root window in screen coordinates, so the result shows what is really
    // displayed, bands included.
    auto at = [](int sx, int sy) {
      return Capture("import -window root -crop 1x1+" + std::to_string(sx) + "+" + std::to_string(sy) +
                     " +repage -depth 8 txt:- 2>/dev/null | tail -n 1");
    };
    // Sampling at a quarter and three quarters of the width stays clear of the red and green seam,
    // where scaling may blend. On 1280x1024 the samples are (320, 512) and (960, 512), with the
    // bands read at rows 150 and 873.
    const int midY = fit.y + fit.h / 2;
    EXPECT_NE(at(fit.x + fit.w / 4, midY).find("#FF0000"), std::string::npos) << at(fit.x + fit.w / 4, midY);
    EXPECT_NE(at(fit.x + fit.w * 3 / 4, midY).find("#00FF00"), std::string::npos);
    EXPECT_NE(at(screenW / 2, fit.y - 2).find("#000000"), std::string::npos) << at(screenW / 2, fit.y - 2);
    EXPECT_NE(at(screenW / 2, fit.y + fit.h + 1).find("#000000"), std::string::npos);
    EXPECT_NE(at(fit.x + fit.w * 3 / 4, fit.y + 2).find("#00FF00"), std::string::npos) << "the picture starts at row " << fit.y;
  }

  // Back to the desktop: the window's own size again.
  Sys().RestoreDisplayMode();
  Sys().SetWindowStyle(hwnd, WS_OVERLAPPEDWINDOW);
  // With the cover ended, sizes are real window pixels again, so 200 by 150 must come back
  // unscaled.
  Sys().SetWindowPos(hwnd, 100, 100, 200, 150, SWP_NOZORDER | SWP_SHOWWINDOW);
  ASSERT_TRUE(Sys().GetClientRect(hwnd, &client));
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(client.bottom, 150);

  EXPECT_TRUE(Sys().MakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(Sys().DeleteContext(rc));
}

TEST(FitInto, KeepsProportionsAndCentres) {
  struct Case {
    int srcW, srcH, dstW, dstH;
    FitRect want;
  };
  // The smaller of the two ratios sets the scale. For 640x480 on 1920x1080 they are 3 and 2.25, so
  // the picture becomes 1440x1080 with (1920 - 1440) / 2 = 240 columns on either side.
  const Case cases[] = {
      {640, 480, 1280, 1024, {0, 32, 1280, 960}},   // 4:3 on 5:4: bands above and below
      {640, 480, 1920, 1080, {240, 0, 1440, 1080}},  // 4:3 on 16:9: bands left and right
      {800, 600, 1600, 1200, {0, 0, 1600, 1200}},    // same shape: the whole screen
      {1600, 1200, 800, 600, {0, 0, 800, 600}},      // larger than the screen: scaled down
      {640, 480, 0, 1024, {0, 0, 0, 0}},             // no screen: nothing
  };
  for (const Case& c : cases) {
    const FitRect r = FitInto(c.srcW, c.srcH, c.dstW, c.dstH);
    EXPECT_EQ(r.x, c.want.x);
    EXPECT_EQ(r.y, c.want.y);
    EXPECT_EQ(r.w, c.want.w);
    EXPECT_EQ(r.h, c.want.h);
  }
  // Screen points map back into the picture; the bands clamp to its edges.
  int x = 640, y = 32 + 480;
  // Converts x and y in place: the band of 32 rows is taken off, then both are divided by the
  // scale of 2, so (640, 512) becomes (320, 240).
  ScreenToPicture(640, 480, 1280, 1024, &x, &y);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
  x = 5;
  y = 3;
  // Column 5 halves to 2, rounded down, while row 3 lies in the upper band and clamps to 0.
  ScreenToPicture(640, 480, 1280, 1024, &x, &y);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 0);
}

}  // namespace
