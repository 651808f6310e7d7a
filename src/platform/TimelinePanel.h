// Drawing of the developer viewer's timeline panel with Dear ImGui (internal to the platform
// layer: SdlPlatform::DrawTimelinePanel). The panel keeps one ImGui context in the window's GL
// context from its first frame until Close.
#pragma once

#include "platform/Platform.h"

struct ImGuiContext;

class TimelinePanelRenderer {
 public:
  TimelinePanelRenderer();
  ~TimelinePanelRenderer();
  TimelinePanelRenderer(const TimelinePanelRenderer&) = delete;
  TimelinePanelRenderer& operator=(const TimelinePanelRenderer&) = delete;

  // Draws the panel over what the current GL context shows, for a drawing of width x height.
  void Draw(int width, int height, const TimelinePanelDesc& panel);

 private:
  ImGuiContext* context = nullptr;
  unsigned lastTick = 0;
};
