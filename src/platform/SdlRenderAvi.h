// The dialogs of a render into a video file, drawn with Dear ImGui in SDL windows of their own.
// Internal to the platform layer (SdlPlatform's ShowRenderAviDialog and progress dialog).
#pragma once

#include <functional>
#include <memory>

#include "platform/Platform.h"

union SDL_Event;

// The "Render AVI" dialog, modal. 1 = "Start" (*choice filled in), 0 = cancelled, -1 = no window
// could be made. Events meant for other windows are handed to `forward`.
int RunRenderAviDialog(RenderAviChoice* choice, const std::function<void(const SDL_Event&)>& forward);

// The progress dialog: a label "N%", a bar and "Cancel"; modeless. Each Update draws it once and
// handles the input waiting for it.
class SdlProgressDialog {
 public:
  // nullptr when the window cannot be made.
  static std::unique_ptr<SdlProgressDialog> Open(int x, int y);
  ~SdlProgressDialog();
  // False once "Cancel" was pressed (or Escape, or the close box).
  bool Update(int percent, const std::function<void(const SDL_Event&)>& forward);

  struct State;

 private:
  explicit SdlProgressDialog(std::unique_ptr<State> state);
  std::unique_ptr<State> state;
};
