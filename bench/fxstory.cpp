// Cost of the intro: one full frame at 800 x 600 on the software renderer in each mode (the
// title layers, and the three chats near their fullest), and laying out the longest chat.
// The frames need an X display; without one that benchmark reports an error.
#include <FreeImage.h>
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "fxstory/Chat.h"
#include "fxstory/FXStory.h"
#include "support/BenchWindow.h"
#include "support/TempPack.h"
#include "text/Text.h"
#include "timeline/Timeline.h"

namespace {

void BM_LayoutLongestChat(benchmark::State& state) {
  const story::ChatScript& script = *story::ScriptForMode(2);
  std::uint32_t t = 24000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(story::LayoutChat(script, t));
    t = t < 26999 ? t + 1 : 24000;
  }
}
BENCHMARK(BM_LayoutLongestChat);

std::vector<std::uint8_t> Picture(int side) {
  FIBITMAP* dib = FreeImage_Allocate(side, side, 24);
  for (int y = 0; y < side; ++y) {
    BYTE* row = FreeImage_GetScanLine(dib, y);
    for (int x = 0; x < side; ++x) {
      row[x * 3] = static_cast<BYTE>(x);
      row[x * 3 + 1] = static_cast<BYTE>(y);
      row[x * 3 + 2] = static_cast<BYTE>(x ^ y);
    }
  }
  FIMEMORY* mem = FreeImage_OpenMemory();
  FreeImage_SaveToMemory(FIF_JPEG, dib, mem, JPEG_QUALITYGOOD);
  BYTE* data = nullptr;
  DWORD size = 0;
  FreeImage_AcquireMemory(mem, &data, &size);
  std::vector<std::uint8_t> picture(data, data + size);
  FreeImage_CloseMemory(mem);
  FreeImage_Unload(dib);
  return picture;
}

// One frame as the timeline draws a first block: window cleared, 2.35:1 scope (800 x 340),
// mode state.range(0) at a time where its chat shows most lines.
void BM_StoryFrame800x600(benchmark::State& state) {
  zephbench::BenchWindow window("story");
  if (!window.ok) {
    state.SkipWithError("no GL window (is DISPLAY set?)");
    return;
  }
  TimelineFonts fonts;
  BuildFonts(&fonts);
  PackEntries entries;
  for (const char* name : story::kPictureNames) entries.emplace_back(name, Picture(512));
  auto pack = OpenTempPack(entries);
  Timeline timeline;
  timeline.SetReleaseMode(true);
  timeline.SetScope(3, 800, 600);
  FXStory fx(nullptr, pack.get());
  fx.Load(nullptr);
  glPushAttrib(kSavedStateMask);
  fx.SetStates();
  fx.SetProjection(timeline.GetScopeWidth(), timeline.GetScopeHeight());
  const auto mode = static_cast<std::uint32_t>(state.range(0));
  fx.SetMode(mode);
  const std::uint32_t times[5] = {0, 1000, 26000, 7500, 2400};

  for (auto _ : state) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_BLEND);
    fx.Render(times[mode]);
    glFinish();
  }
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
  DeleteFonts(&fonts);
}
BENCHMARK(BM_StoryFrame800x600)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

}  // namespace
