// Cost of the film overlay: one full frame at 800 x 600 on the software renderer, the
// picture's sub-image upload included, for film pictures of 512 x 512 (a 2D texture) and
// 640 x 480 (a rectangle texture). Needs an X display; without one the benchmark reports an
// error.
#include <FreeImage.h>
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "fxfilm/FXFilm.h"
#include "support/BenchWindow.h"
#include "support/FrameLoop.h"
#include "support/TempPack.h"
#include "timeline/Timeline.h"

namespace {

std::vector<std::uint8_t> DustPicture(int w, int h, int i) {
  FIBITMAP* dib = FreeImage_Allocate(w, h, 24);
  for (int y = 0; y < h; ++y) {
    BYTE* row = FreeImage_GetScanLine(dib, y);
    for (int x = 0; x < w; ++x) {
      const bool scratch = (x + i * 13) % 97 < 2;
      const BYTE v = scratch ? 250 : static_cast<BYTE>(150 + ((x * 7 + y * 3 + i) % 40));
      row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = v;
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
// pictures of state.range(0) x state.range(1), each frame a different picture.
void BM_FilmFrame800x600(benchmark::State& state) {
  zephbench::BenchWindow window("film");
  if (!window.ok) {
    state.SkipWithError("no GL window (is DISPLAY set?)");
    return;
  }
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  PackEntries entries;
  for (int i = 0; i < 130; ++i) entries.emplace_back(FXFilm::FrameName(i + 1), DustPicture(w, h, i));
  auto pack = OpenTempPack(entries);
  Timeline timeline;
  timeline.SetReleaseMode(true);
  timeline.SetScope(3, 800, 600);
  FXFilm fx(nullptr, pack.get());
  fx.Load(nullptr);
  glPushAttrib(kSavedStateMask);
  fx.SetStates();
  fx.SetProjection(timeline.GetScopeWidth(), timeline.GetScopeHeight());

  zephbench::TimeFrames(state, fx, 0, 42);  // a new picture every frame
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}
BENCHMARK(BM_FilmFrame800x600)->Args({512, 512})->Args({640, 480})->Unit(benchmark::kMillisecond);

}  // namespace
