// Developer viewer commands shared by the keys and the menu: mode cycling and speed.
#include "host/DevCommands.h"

#include <GL/gl.h>

#include <cstring>

#include "fx/FX.h"
#include "glext/GLExtension.h"
#include "host/System.h"
#include "timeline/Timeline.h"

void CycleMode(Timeline& timeline) {
  // The effect on screen: the one shown alone, else the first block playing now that has modes
  // to go through (the last block drawn is nearly always an overlay such as the film dust).
  const std::int32_t index = timeline.BlockOnScreen();
  if (index < 0) return;
  TimelineBlock* block = timeline.GetBlock(static_cast<std::uint32_t>(index));
  FX* fx = block->effect;
  // An effect without modes has nothing to cycle through: mode 1 would be out of its range.
  if (!fx || fx->GetModeCount() == 0) return;
  std::uint32_t next = fx->GetMode() + 1;
  if (next > fx->GetModeCount()) next = 1;
  // The block sets its mode on every frame: it carries the new one, so the change lasts.
  block->mode = next;
  fx->SetMode(next);
  timeline.ShowMessageFormatted("%s: mode %d", fx->GetName() ? fx->GetName() : "", static_cast<int>(next));
}

void ChangeSpeed(Timeline& timeline, double step, bool fromMenu) {
  if (step > 0) {
    timeline.SetSpeed(timeline.GetSpeed() + step);
  } else if (timeline.GetSpeed() + step >= 0) {
    timeline.SetSpeed(timeline.GetSpeed() + step);
  }
  // Percent of the speed, truncated (a small bias keeps 1.1 from printing as 109).
  const int percent = static_cast<int>(timeline.GetSpeed() * 100.0 + 1e-9);
  timeline.ShowMessageFormatted(fromMenu ? "Speed: %d%%" : "Speed %d%%", percent);
}

bool GetGLCapabilities(std::string* text) {
  const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!vendor || !renderer || !extensions || !text) return false;

  // Two extensions a line: the spaces become a tab and a line break by turns.
  std::string list = extensions;
  bool tab = true;
  for (char& c : list) {
    if (c != ' ') continue;
    c = tab ? '\t' : '\n';
    tab = !tab;
  }
  *text = std::string("--- Vendor ---\n") + vendor + "\n\n" + "--- Renderer ---\n" + renderer + "\n\n" +
          "--- Extensions ---\n" + list + "\n";

  if (const ExtensionRegistry* registry = RegisteredExtensions()) {
    // The driver's list holds whole names separated by spaces.
    const std::string spaced = " " + std::string(extensions) + " ";
    *text += "\n--- Extension descriptors ---\n";
    for (const auto& entry : *registry) {
      const bool listed = spaced.find(" " + entry.first + " ") != std::string::npos;
      *text += entry.first + (listed ? "\tlisted by the driver\n" : "\tnot listed by the driver\n");
    }
  }
  return true;
}
