// Modal drawings over a program window with Dear ImGui: the pop-up menu and the file chooser,
// and what the dialogs share with them (saved contexts, the window an event is for).
// Internal to the platform layer (SdlPlatform::TrackPopupMenu, SdlPlatform::GetOpenFileName).
//
// They draw into the window's own GL context on top of the program's picture, which `redraw`
// puts back before every frame, and take the window's keyboard and mouse until they close.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Platform.h"

struct SDL_Window;
union SDL_Event;
struct ImGuiContext;

struct OverlayTarget {
  SDL_Window* window = nullptr;
  int width = 0, height = 0;                       // the program's drawing size (client or scaled picture)
  std::function<void(int* x, int* y)> toDrawing;   // window coordinates -> drawing coordinates
  std::function<void()> redraw;                    // the program's picture under the overlay
  std::function<void()> present;                   // the buffer swap
  std::function<void(const SDL_Event&)> forward;   // events the overlay does not take
};

// An ImGui context with the overlay font, set up in the current GL context for its lifetime
// (the contexts current before are current again afterwards).
class OverlaySession {
 public:
  explicit OverlaySession(const OverlayTarget& target);
  ~OverlaySession();
  OverlaySession(const OverlaySession&) = delete;
  OverlaySession& operator=(const OverlaySession&) = delete;

  // Starts a frame with the pointer at (mouseX, mouseY) in drawing coordinates and the left
  // button as given; EndFrame draws it over the program's picture and shows it.
  void BeginFrame(float mouseX, float mouseY, bool leftDown);
  void EndFrame();

 private:
  const OverlayTarget& target_;
  ImGuiContext* previous_ = nullptr;
  ImGuiContext* context_ = nullptr;
  std::uint32_t lastTick_ = 0;
};

// The SDL window id an event is meant for, 0 when it names none.
std::uint32_t OverlayEventWindow(const SDL_Event& e);

// The next event, waiting up to timeoutMs for one; false when none came. Modal loops wait with
// this, never with SDL_WaitEventTimeout: on X11 that wait wakes itself with an event sent to
// the window it waits on through a second display connection, and when the window is
// destroyed just after (a dialog closed by the key just read) the server may carry out the
// destruction first and answer the sent event with BadWindow, which Xlib's default handler
// turns into the end of the program.
bool WaitForEvent(SDL_Event* e, int timeoutMs);

// The GL context (with its window) and the ImGui context current when made, current again when
// it goes: the dialogs draw in contexts of their own and leave the program's as they were.
class SavedContexts {
 public:
  SavedContexts();
  ~SavedContexts();
  SavedContexts(const SavedContexts&) = delete;
  SavedContexts& operator=(const SavedContexts&) = delete;

  // That ImGui context is being destroyed: it is not made current again.
  void Destroyed(ImGuiContext* context) {
    if (imgui_ == context) imgui_ = nullptr;
  }

 private:
  SDL_Window* window_ = nullptr;
  void* gl_ = nullptr;
  ImGuiContext* imgui_ = nullptr;
};

// The menu at (x, y) in drawing coordinates; the id chosen or 0.
int RunPopupMenu(const OverlayTarget& target, const std::vector<MenuItem>& menu, int x, int y);

// The open-file chooser; true with *path set when a file was chosen.
bool RunFileChooser(const OverlayTarget& target, const std::string& folder, const std::string& filterLabel,
                    const std::string& pattern, std::string* path);
