// The program's one window: class registration, the full-screen display mode, the OpenGL
// rendering context, the message loop that draws a frame whenever no message waits, and the
// window procedure that turns window messages into timeline commands.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fx/EffectHost.h"
#include "platform/Win32Defs.h"

class FX;
class SequenceFile;
class Timeline;

class System : public EffectHost {
 public:
  System(const char* name, int width, int height, int bits, bool fullscreen, Timeline* timeline);
  ~System() override;
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  // Creates and runs the window; returns the exit code carried by WM_QUIT.
  int Run();
  // The first part of Run: registers the class, switches the display mode for a full-screen
  // run, creates and shows the window (loading the effects' data or preparing the loading
  // screen). Run then pumps messages until WM_QUIT.
  void CreateMainWindow();
  LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void ToggleFullscreen(HWND hwnd);
  void Resize(int width, int height);
  // Developer viewer: the right-button menu at a screen position, a screenshot of the scope
  // (F4), and an AVI file of the current effect (F5).
  void ShowMenu(int x, int y);
  void TakeScreenshot();
  // Renders the effect alone over its own length, or the whole timeline when there is none.
  void RenderAvi(FX* effect);
  // Live editing: the timeline plays this sequence file, read again when it changes and on F6.
  void WatchSequenceFile(const std::string& path);
  // Closes the window after drawing `frames` frames of the production (loading not counted);
  // 0, the default, plays on (zephview-dev --frames).
  void CloseAfterFrames(std::uint32_t frames) { framesLeft = frames; }

  int GetWidth() const override { return width; }
  int GetHeight() const override { return height; }
  // What the effects ask of the window: the timeline's scope, clock and status message.
  std::uint32_t GetScopeWidth() const override;
  std::uint32_t GetScopeHeight() const override;
  void RestoreScopeViewport() override;
  std::uint32_t GetTime() const override;
  void ShowMessage(const char* text) override;
  Timeline* GetTimeline() const { return timeline; }
  HWND GetWindow() const { return window; }
  bool IsFullscreen() const { return fullscreen; }
  bool IsMinimized() const { return minimized; }
  bool IsQuitting() const { return quitting; }
  bool overlayVisible = false;

  // The window object whose procedure receives the messages of the registered class.
  static System* Current();
  // Whether the frame-by-frame loading has finished (process-wide, as the window keeps it).
  static bool LoadingFinished();
  static void ResetLoadingFinished();

 private:
  LRESULT OnCreate(HWND hwnd);
  LRESULT OnPaint(HWND hwnd);
  LRESULT OnClose(HWND hwnd);
  LRESULT OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam);
  void SwitchDisplayMode();
  // Developer viewer: runs a command that opens dialogs or menus; an error it raises is shown
  // in a box and the viewer goes on where it was.
  template <typename Command>
  void RunGuarded(Command&& command);
  void SetAspectFromClient(HWND hwnd, std::uint32_t mode);
  // What ShowMenu does with the command chosen (0: the menu was dismissed).
  void RunMenuCommand(int command, bool wasPaused, const std::vector<std::string>& sceneFiles,
                      const std::function<void()>& redraw);

  std::string name;
  int width = 0;
  int height = 0;
  int bits = 0;
  int pixelFormat = 0;
  bool fullscreen = false;
  bool minimized = false;
  bool quitting = false;
  HWND window = nullptr;
  HDC deviceContext = nullptr;
  HGLRC renderingContext = nullptr;
  WINDOWPLACEMENT placement{};
  Timeline* timeline = nullptr;
  std::unique_ptr<SequenceFile> sequenceFile;
  // The viewer paused itself when the window lost the focus (or was minimised): only such a
  // pause is undone when the focus comes back.
  bool pausedForFocus = false;
  std::uint32_t framesLeft = 0;
};
