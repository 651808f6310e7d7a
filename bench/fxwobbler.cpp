// Cost of the wobbler: each wobble function over the 1024 vertices of the 31 x 31 sheet, and
// one full frame at 800 x 600 in every mode on the software renderer (needs an X display;
// without one the frame benchmark reports an error).
#include <FreeImage.h>
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fxwobbler/FXWobbler.h"
#include "fxwobbler/Wobble.h"
#include "platform/Platform.h"
#include "support/BenchWindow.h"
#include "support/FrameLoop.h"
#include "resources/PackWriter.h"
#include "resources/Slacker.h"
#include "support/TempPack.h"
#include "timeline/Timeline.h"

namespace {

using WobbleFn = void (*)(double, std::uint32_t, std::uint32_t, float*, float*);

// Shared body of the four function benchmarks. The buffers are allocated once, outside the timed
// loop, and each call overwrites them.
void RunWobble(benchmark::State& state, WobbleFn fn) {
  std::vector<float> u(FXWobbler::kCoordinateCapacity), v(FXWobbler::kCoordinateCapacity);
  double a = 0.1;
  for (auto _ : state) {
    // The sizes count cells, not vertices: 31 cells a side have 32 x 32 = 1024 vertices, the
    // number the item count below uses.
    fn(a, 31, 31, u.data(), v.data());
    benchmark::DoNotOptimize(u.data());
    benchmark::DoNotOptimize(v.data());
    // The argument moves on so that successive calls do not repeat the same input.
    a += 0.01;
  }
  state.SetItemsProcessed(state.iterations() * 32 * 32);
}
void BM_StepWobble1024(benchmark::State& state) { RunWobble(state, wobble::StepWobble); }
void BM_RingWobble1024(benchmark::State& state) { RunWobble(state, wobble::RingWobble); }
void BM_DriftWobble1024(benchmark::State& state) { RunWobble(state, wobble::DriftWobble); }
void BM_StretchWobble1024(benchmark::State& state) { RunWobble(state, wobble::StretchWobble); }
BENCHMARK(BM_StepWobble1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RingWobble1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DriftWobble1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StretchWobble1024)->Unit(benchmark::kMicrosecond);

// Serves both as the entry's name in the pack and as the name given to the effect, so the two must
// stay equal. The picture itself is generated in memory.
const char* const kImageName = "C:\\Trabalho\\democode\\zephkit\\fxwobbler\\bench.jpg";

std::unique_ptr<Slacker> PicturePack() {
  FIBITMAP* dib = FreeImage_Allocate(256, 256, 24);
  for (int y = 0; y < 256; ++y) {
    BYTE* row = FreeImage_GetScanLine(dib, y);
    for (int x = 0; x < 256; ++x) {
      // Squares are 32 pixels wide, 8 to a side: pixel (0, 0) sums to 0 and gets 120, pixel (32,
      // 0) sums to 1 and gets 255.
      const BYTE v = ((x / 32) + (y / 32)) % 2 ? 255 : 120;
      row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = v;
    }
  }
  FIMEMORY* mem = FreeImage_OpenMemory();
  FreeImage_SaveToMemory(FIF_JPEG, dib, mem, JPEG_QUALITYGOOD);
  BYTE* data = nullptr;
  DWORD size = 0;
  FreeImage_AcquireMemory(mem, &data, &size);
  // The acquired pointer belongs to the memory stream, so the bytes are copied out before the
  // stream is closed.
  std::vector<std::uint8_t> picture(data, data + size);
  FreeImage_CloseMemory(mem);
  FreeImage_Unload(dib);
  return OpenTempPack({{kImageName, picture}});
}

// One frame as the timeline draws a first block: window cleared, 2.35:1 scope (800 x 340),
// mode state.range(0), finished.
void BM_WobblerFrame800x600(benchmark::State& state) {
  // Declared first so that it is destroyed last, keeping the window alive until the effect is
  // gone.
  zephbench::BenchWindow window("wobbler");
  if (!window.ok) {
    state.SkipWithError("no GL window (is DISPLAY set?)");
    return;
  }
  auto pack = PicturePack();
  Timeline timeline;
  timeline.SetReleaseMode(true);
  timeline.SetScope(3, 800, 600);
  // The effect gets a raw pointer; the pack is declared earlier and so outlives it.
  FXWobbler fx("Wobbler", kImageName, pack.get());
  fx.Load(nullptr);
  glPushAttrib(kSavedStateMask);
  fx.SetStates();
  fx.SetProjection(timeline.GetScopeWidth(), timeline.GetScopeHeight());
  fx.SetMode(static_cast<std::uint32_t>(state.range(0)));

  zephbench::TimeFrames(state, fx, 2000, 17);
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}
// Each mode from 1 to 7 is a separate run with its own window, pack and effect.
BENCHMARK(BM_WobblerFrame800x600)->DenseRange(1, 7)->Unit(benchmark::kMillisecond);

}  // namespace
