// The window procedure driven with synthetic window messages: Escape, the developer keys,
// presentation runs, focus and size handling, full-screen switching and closing.
#include <gtest/gtest.h>

#include "base/Error.h"
#include "host/System.h"
#include "support/FakePlatform.h"
#include "support/FakeStream.h"
#include "support/TestEffect.h"
#include "timeline/Timeline.h"

namespace {

LPARAM Key(std::uint8_t scan, bool alt = false, bool wasDown = false) {
  return MakeKeyLParam(scan, false, alt, wasDown, false);
}

class WindowProcTest : public ::testing::Test {
 protected:
  void Open(bool release, bool fullscreen = false, std::uint32_t modeCount = 3) {
    System::ResetLoadingFinished();
    timeline.SetReleaseMode(release);
    auto fx = std::make_unique<TestEffect>("A", modeCount);
    effect = fx.get();
    timeline.AddEffect(std::move(fx));
    timeline.AllocateBlocks(1);
    timeline.GetBlock(0)->Set(effect, 0, 0, 1, 0, 60000, 0, 60000);
    timeline.SetLength(60000);
    system = std::make_unique<System>("zephview", 800, 600, 32, fullscreen, &timeline);
    system->CreateMainWindow();
    hwnd = system->GetWindow();
    ASSERT_NE(hwnd, nullptr);
  }
  LRESULT Send(UINT message, WPARAM w = 0, LPARAM l = 0) { return system->WindowProc(hwnd, message, w, l); }
  void Paint() { Send(WM_PAINT); }

  FakePlatform platform;
  Timeline timeline;
  std::unique_ptr<System> system;
  TestEffect* effect = nullptr;
  HWND hwnd = nullptr;
};

TEST(SystemConstruction, NullTimelineIsRefused) {
  try {
    System s("zephview", 800, 600, 32, false, nullptr);
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "System: Null Timeline pointer.");
  }
}

TEST_F(WindowProcTest, CreationLoadsEveryEffectAndSetsTheWideScope) {
  Open(true);
  EXPECT_EQ(effect->loads, 1);  // no loading picture: everything loads during creation
  EXPECT_TRUE(platform.Called("CreateWindow " + std::to_string(WS_OVERLAPPEDWINDOW) + " 120,180 800x600"));
  EXPECT_TRUE(platform.Called("ShowWindow 1"));
  EXPECT_EQ(timeline.GetAspectMode(), 3u);
  EXPECT_EQ(timeline.GetScopeHeight(), 340u);
}

TEST_F(WindowProcTest, EscapeClosesInEveryModeAndTearsDownInOrder) {
  for (bool release : {true, false}) {
    FakePlatform local;  // fresh record for each run
    Timeline t;
    t.SetReleaseMode(release);
    t.SetLength(60000);
    System s("zephview", 640, 480, 32, false, &t);
    s.CreateMainWindow();
    local.calls.clear();
    s.WindowProc(s.GetWindow(), WM_KEYDOWN, 0, Key(0x01));
    EXPECT_TRUE(s.IsQuitting());
    std::vector<std::string> order;
    for (const auto& c : local.calls)
      if (c != "SendMessage 16" && c.rfind("SendMessage", 0) != 0) order.push_back(c);
    EXPECT_EQ(order, (std::vector<std::string>{"MakeCurrent null", "DeleteContext", "ReleaseDC", "DestroyWindow",
                                               "PostQuitMessage 0", "UnregisterClass zephview"}))
        << release;
  }
}

TEST_F(WindowProcTest, PresentationRunIgnoresEveryOtherKeyAndTheMouse) {
  Open(true);
  const std::uint8_t keys[] = {0x29, 0x2D, 0x2E, 0x2F, 0x39, 0x3B, 0x3E, 0x48, 0x4B, 0x4D, 0x50, 0x1E};
  for (std::uint8_t k : keys) EXPECT_EQ(Send(WM_KEYDOWN, 0, Key(k)), 0);
  Send(WM_SYSKEYDOWN, 0, Key(0x1C, true));
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  Send(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
  EXPECT_TRUE(effect->keys.empty());
  EXPECT_TRUE(effect->mouse.empty());
  EXPECT_FALSE(timeline.IsPaused());
  EXPECT_FALSE(system->overlayVisible);
  EXPECT_FALSE(system->IsFullscreen());
  EXPECT_EQ(timeline.GetAspectMode(), 3u);
  EXPECT_FALSE(system->IsQuitting());
}

TEST_F(WindowProcTest, DeveloperKeysDriveTheTimelineAndReachTheEffects) {
  Open(false);
  platform.tick += 5000;
  Paint();
  EXPECT_EQ(timeline.GetNow(), 5000u);

  Send(WM_KEYDOWN, 0, Key(0x2E));  // C
  EXPECT_TRUE(timeline.IsPaused());
  EXPECT_STREQ(timeline.GetMessage(), "Pause");
  Send(WM_KEYDOWN, 0, Key(0x4D));  // Right
  EXPECT_EQ(timeline.GetNow(), 6000u);
  EXPECT_STREQ(timeline.GetMessage(), "Fast Forward");
  Send(WM_KEYDOWN, 0, Key(0x4B));  // Left
  EXPECT_EQ(timeline.GetNow(), 5000u);
  Send(WM_KEYDOWN, 0, Key(0x2F));  // V: 3 s before the end
  EXPECT_EQ(timeline.GetNow(), 57000u);
  Send(WM_KEYDOWN, 0, Key(0x2D));  // X
  EXPECT_EQ(timeline.GetNow(), 0u);
  EXPECT_STREQ(timeline.GetMessage(), "Play");
  Send(WM_KEYDOWN, 0, Key(0x29));  // grave accent
  EXPECT_TRUE(system->overlayVisible);

  Send(WM_KEYDOWN, 0, Key(0x48));  // Up
  EXPECT_DOUBLE_EQ(timeline.GetSpeed(), 1.1);
  EXPECT_STREQ(timeline.GetMessage(), "Speed 110%");
  Send(WM_KEYDOWN, 0, Key(0x50));
  Send(WM_KEYDOWN, 0, Key(0x50));
  EXPECT_NEAR(timeline.GetSpeed(), 0.9, 1e-9);

  platform.client = RECT{0, 0, 1024, 768};
  Send(WM_KEYDOWN, 0, Key(0x3C));  // F2: 16:9 for the client size
  EXPECT_EQ(timeline.GetAspectMode(), 2u);
  EXPECT_EQ(timeline.GetScopeWidth(), 1024u);
  EXPECT_EQ(timeline.GetScopeHeight(), 576u);

  // Space cycles the current effect's mode, wrapping to 1, never 0.
  Send(WM_KEYDOWN, 0, Key(0x2E));  // resume
  Paint();
  for (std::uint32_t expected : {1u, 2u, 3u, 1u}) {
    Send(WM_KEYDOWN, 0, Key(0x39));
    EXPECT_EQ(effect->GetMode(), expected);
  }
  EXPECT_STREQ(timeline.GetMessage(), "A: mode 1");

  // Every key reaches the active effects, with or without a command.
  effect->keys.clear();
  Send(WM_KEYDOWN, 0, Key(0x1E));
  Send(WM_KEYDOWN, 0, Key(0x2E));
  EXPECT_EQ(effect->keys, (std::vector<std::uint8_t>{0x1E, 0x2E}));
}

TEST_F(WindowProcTest, SpaceOnAnEffectWithoutModesChangesNothing) {
  Open(false, false, 0);
  Paint();
  ASSERT_EQ(timeline.GetCurrentEffect(), effect);
  timeline.ShowMessage("before");
  for (int i = 0; i < 2; ++i) EXPECT_NO_THROW(Send(WM_KEYDOWN, 0, Key(0x39)));
  EXPECT_EQ(effect->GetMode(), 0u);
  EXPECT_STREQ(timeline.GetMessage(), "before");  // no "A: mode" message either
  EXPECT_EQ(effect->keys, (std::vector<std::uint8_t>{0x39, 0x39}));  // the effect still hears the key
  EXPECT_FALSE(system->IsQuitting());
  Paint();  // and the viewer goes on drawing
  EXPECT_EQ(effect->renders.size(), 2u);
}

// C X X C with music: the viewer plays from 0 again with its music, and Right moves on from there.
TEST_F(WindowProcTest, PauseSeekToZeroTwiceAndResumePlaysTheMusicAgain) {
  auto s = std::make_unique<FakeStream>();
  FakeStream* stream = s.get();
  timeline.AttachStream(std::move(s));
  Open(false);
  ASSERT_TRUE(stream->playing);  // loading ended during creation
  stream->position = 5000;
  Paint();
  EXPECT_EQ(timeline.GetNow(), 5000u);

  for (std::uint8_t k : {0x2E, 0x2D, 0x2D, 0x2E}) Send(WM_KEYDOWN, 0, Key(k));  // C X X C
  EXPECT_FALSE(timeline.IsPaused());
  EXPECT_TRUE(stream->playing);
  EXPECT_EQ(stream->position, 0u);
  stream->position = 400;
  Paint();
  EXPECT_EQ(timeline.GetNow(), 400u);

  Send(WM_KEYDOWN, 0, Key(0x4D));  // Right
  EXPECT_EQ(timeline.GetNow(), 1400u);
  EXPECT_EQ(stream->position, 1400u);
  stream->position += 250;
  Paint();
  EXPECT_EQ(timeline.GetNow(), 1650u);
}

TEST_F(WindowProcTest, MouseMessagesReachTheEffectsOutsidePresentationRuns) {
  Open(false);
  Paint();
  for (UINT m : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MBUTTONDOWN, WM_MOUSEWHEEL})
    EXPECT_EQ(Send(m, 0, MAKELPARAM(5, 7)), 0);
  EXPECT_EQ(effect->mouse, (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MBUTTONDOWN,
                                              WM_MOUSEWHEEL}));
}

TEST_F(WindowProcTest, FocusLossPausesAndFocusResumes) {
  Open(true);
  Send(WM_KILLFOCUS);
  EXPECT_TRUE(timeline.IsPaused());
  Send(WM_KILLFOCUS);
  EXPECT_TRUE(timeline.IsPaused());
  Send(WM_SETFOCUS);
  EXPECT_FALSE(timeline.IsPaused());

  // Minimising pauses; restoring does not resume until the focus comes back.
  Send(WM_SIZE, SIZE_MINIMIZED, 0);
  EXPECT_TRUE(system->IsMinimized());
  EXPECT_TRUE(timeline.IsPaused());
  Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(1024, 768));
  EXPECT_FALSE(system->IsMinimized());
  EXPECT_TRUE(timeline.IsPaused());
  EXPECT_EQ(timeline.GetWindowWidth(), 1024u);
  Send(WM_SETFOCUS);
  EXPECT_FALSE(timeline.IsPaused());

  // A zero width or height leaves the scope alone.
  Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(0, 500));
  Send(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(500, 0));
  EXPECT_EQ(timeline.GetWindowWidth(), 1024u);
  EXPECT_EQ(timeline.GetWindowHeight(), 768u);
}

// The viewer undoes only a pause it made itself: a pause the user chose (or the menu left after a
// dialog took the focus) stays when the focus comes back; it says when it paused itself.
TEST_F(WindowProcTest, TheViewerResumesOnlyAPauseItMadeOnFocusLoss) {
  Open(false);
  Send(WM_KILLFOCUS);
  EXPECT_TRUE(timeline.IsPaused());
  EXPECT_STREQ(timeline.GetMessage(), "Paused: the window lost the focus");
  Send(WM_SETFOCUS);
  EXPECT_FALSE(timeline.IsPaused());

  Send(WM_KEYDOWN, 0, MAKELPARAM(1, 0x2E));  // C: paused by the user
  Send(WM_KILLFOCUS);
  Send(WM_SETFOCUS);
  EXPECT_TRUE(timeline.IsPaused());

  Send(WM_KEYDOWN, 0, MAKELPARAM(1, 0x2E));
  Send(WM_SIZE, SIZE_MINIMIZED, 0);
  Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600));
  EXPECT_TRUE(timeline.IsPaused());
  Send(WM_SETFOCUS);
  EXPECT_FALSE(timeline.IsPaused());
}

TEST_F(WindowProcTest, PresentationRunClosesInTheFirstFrameAtItsLength) {
  Open(true);
  platform.calls.clear();  // loading draws its own progress frames
  platform.tick += 59999;
  Paint();
  EXPECT_FALSE(system->IsQuitting());
  EXPECT_EQ(platform.CountCalls("SwapBuffers"), 1);
  platform.tick += 1;
  Paint();  // the frame that reaches the length is still drawn
  EXPECT_FALSE(system->IsQuitting());
  EXPECT_EQ(timeline.GetNow(), 60000u);
  Paint();  // the next one closes the window
  EXPECT_TRUE(system->IsQuitting());
  EXPECT_TRUE(platform.Called("DestroyWindow"));
  EXPECT_EQ(platform.CountCalls("SwapBuffers"), 2);  // nothing more is drawn
  EXPECT_EQ(platform.quitCode, 0);
}

TEST_F(WindowProcTest, AltEnterTogglesFullScreenOnlyOnFirstPressOutsidePresentationRuns) {
  Open(false);
  platform.tickStep = 10;  // the switch to full screen waits a second on the tick
  Send(WM_SYSKEYDOWN, 0, Key(0x1C, true, true));  // auto-repeat: bit 30 set
  EXPECT_FALSE(system->IsFullscreen());
  EXPECT_EQ(Send(WM_SYSKEYDOWN, 0, Key(0x1C, true)), 0);
  EXPECT_TRUE(system->IsFullscreen());
  EXPECT_TRUE(platform.Called("ChangeDisplayMode 800x600x32"));
  EXPECT_TRUE(platform.Called("SetWindowStyle " + std::to_string(WS_POPUP | WS_VISIBLE)));

  // Losing the focus in full screen restores the desktop and minimises; coming back switches again.
  platform.calls.clear();
  Send(WM_ACTIVATE, WA_INACTIVE);
  EXPECT_TRUE(platform.Called("RestoreDisplayMode"));
  EXPECT_TRUE(platform.Called("ShowWindow 2"));
  EXPECT_TRUE(platform.Called("ShowCursor 1"));
  Send(WM_ACTIVATE, WA_ACTIVE);
  EXPECT_TRUE(platform.Called("ChangeDisplayMode 800x600x32"));

  Send(WM_SYSKEYDOWN, 0, Key(0x1C, true));
  EXPECT_FALSE(system->IsFullscreen());
  EXPECT_TRUE(platform.Called("SetWindowStyle " + std::to_string(WS_OVERLAPPEDWINDOW)));
  EXPECT_TRUE(platform.Called("SetWindowPlacement"));
}

TEST_F(WindowProcTest, ScreenSaverAndMonitorPowerAreRefused) {
  Open(true);
  EXPECT_EQ(Send(WM_SYSCOMMAND, SC_SCREENSAVE), 0);
  EXPECT_EQ(Send(WM_SYSCOMMAND, SC_MONITORPOWER), 0);
}

TEST(SystemRun, RunReturnsTheExitCodeOfWmQuit) {
  FakePlatform platform;
  Timeline timeline;
  timeline.SetReleaseMode(true);
  timeline.SetLength(0);  // a presentation run closes itself in its first frame
  System system("zephview", 640, 480, 32, false, &timeline);
  EXPECT_EQ(system.Run(), 0);
  EXPECT_TRUE(system.IsQuitting());
}

TEST(SystemRun, FullScreenRunSwitchesTheModeAndHidesTheCursor) {
  FakePlatform platform;
  Timeline timeline;
  timeline.SetReleaseMode(true);
  System system("zephview", 1024, 768, 16, true, &timeline);
  system.CreateMainWindow();
  EXPECT_TRUE(platform.Called("ChangeDisplayMode 1024x768x16"));
  EXPECT_TRUE(platform.Called("CreateWindow " + std::to_string(WS_POPUP | WS_VISIBLE) + " 0,0 1024x768"));
  EXPECT_TRUE(platform.Called("ShowCursor 0"));

  // A display without that mode: the window covers the desktop with the mode's picture.
  platform.displayModeAvailable = false;
  platform.calls.clear();
  System scaled("zephview", 640, 480, 16, true, &timeline);
  scaled.CreateMainWindow();
  EXPECT_TRUE(platform.Called("CoverDesktop 640x480"));
  EXPECT_TRUE(platform.Called("CreateWindow " + std::to_string(WS_POPUP | WS_VISIBLE) + " 0,0 640x480"));

  // Neither the mode nor the desktop: refused.
  platform.desktopCoverable = false;
  System other("zephview", 1024, 768, 16, true, &timeline);
  try {
    other.CreateMainWindow();
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "System: Fullscreen mode not supported by video card.");
  }
}

TEST(SystemRun, ContextFailureShowsOneErrorBoxAndEndsTheLoop) {
  FakePlatform platform;
  platform.contextFails = true;
  Timeline timeline;
  System system("zephview", 640, 480, 32, false, &timeline);
  EXPECT_EQ(system.Run(), 0);
  EXPECT_EQ(platform.CountCalls("MessageBox Error: Error creating an OpenGL rendering context."), 1);
}

}  // namespace
