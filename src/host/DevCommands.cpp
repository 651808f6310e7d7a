// Developer viewer commands shared by the keys and the menu: mode cycling and speed.
#include "host/DevCommands.h"

#include "fx/FX.h"
#include "host/System.h"
#include "timeline/Timeline.h"

void CycleMode(Timeline& timeline) {
  FX* fx = timeline.GetCurrentEffect();
  // An effect without modes has nothing to cycle through: mode 1 would be out of its range.
  if (!fx || fx->GetModeCount() == 0) return;
  std::uint32_t next = fx->GetMode() + 1;
  if (next > fx->GetModeCount()) next = 1;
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
