// Cost of the grid effect: each deformation over the 4096 vertices of the 63 x 63 sheet, the
// cell reveal of one frame, and one full frame at 800 x 600 in every mode on the software
// renderer (needs an X display; without one the frame benchmark reports an error).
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

#include "fxgrid/Deform.h"
#include "fxgrid/FXGrid.h"
#include "fxgrid/HeightGrid.h"
#include "platform/Platform.h"
#include "support/BenchWindow.h"
#include "support/FrameLoop.h"
#include "resources/PackWriter.h"
#include "resources/Slacker.h"
#include "support/TempPack.h"
#include "timeline/Timeline.h"

namespace {

// Deformation state.range(0) over the whole 64 x 64-vertex sheet, time advancing a frame.
void BM_Deform4096(benchmark::State& state) {
  const auto number = static_cast<std::uint32_t>(state.range(0));
  HeightGrid grid(63, 63, -10.0f, 10.0f, 5.0f, -5.0f);
  double t = 1000.0;
  for (auto _ : state) {
    grid.ClearHeights();
    Deform(grid, t, number);
    benchmark::DoNotOptimize(grid.heights.data());
    t += 17.0;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(grid.VertexCount()));
}
BENCHMARK(BM_Deform4096)->DenseRange(1, 8)->Unit(benchmark::kMicrosecond);

// The colour choice of the 3969 cells of one frame, mid-sweep.
void BM_RevealFrame(benchmark::State& state) {
  HeightGrid grid(63, 63, -10.0f, 10.0f, 5.0f, -5.0f);
  const GridColour current = {0.0f, 0.0f, 0.9f, 1.0f};
  for (auto _ : state) {
    grid.revealCell = 2000;
    grid.revealLevel = 0.5f;
    GridColour previous = current;
    for (std::int32_t e = 0; e < 3969; ++e) previous = grid.RevealCell(e, 800.0, current, previous);
    benchmark::DoNotOptimize(previous);
  }
}
BENCHMARK(BM_RevealFrame)->Unit(benchmark::kMicrosecond);

// A 256 x 256 checkerboard as JPEG bytes.
std::vector<std::uint8_t> Checkerboard() {
  FIBITMAP* dib = FreeImage_Allocate(256, 256, 24);
  for (int y = 0; y < 256; ++y) {
    BYTE* row = FreeImage_GetScanLine(dib, y);
    for (int x = 0; x < 256; ++x) {
      const BYTE v = ((x / 32) + (y / 32)) % 2 ? 255 : 40;
      row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = v;
    }
  }
  FIMEMORY* mem = FreeImage_OpenMemory();
  FreeImage_SaveToMemory(FIF_JPEG, dib, mem, JPEG_QUALITYGOOD);
  BYTE* data = nullptr;
  DWORD size = 0;
  FreeImage_AcquireMemory(mem, &data, &size);
  std::vector<std::uint8_t> out(data, data + size);
  FreeImage_CloseMemory(mem);
  FreeImage_Unload(dib);
  return out;
}

std::unique_ptr<Slacker> PicturePack() {
  return OpenTempPack({{FXGrid::kImage1Name, Checkerboard()}, {FXGrid::kImage2Name, Checkerboard()}});
}

// One frame as the timeline draws a first block: window cleared, 2.35:1 scope (800 x 340),
// mode state.range(0), finished.
void BM_GridFrame800x600(benchmark::State& state) {
  zephbench::BenchWindow window("grid");
  if (!window.ok) {
    state.SkipWithError("no GL window (is DISPLAY set?)");
    return;
  }
  auto pack = PicturePack();
  Timeline timeline;
  timeline.SetReleaseMode(true);
  timeline.SetScope(3, 800, 600);
  FXGrid fx(pack.get());
  fx.Load(nullptr);
  glPushAttrib(kSavedStateMask);
  fx.SetStates();
  fx.SetProjection(timeline.GetScopeWidth(), timeline.GetScopeHeight());
  fx.SetMode(static_cast<std::uint32_t>(state.range(0)));

  zephbench::TimeFrames(state, fx, 0, 17);
  glPopAttrib();
}
BENCHMARK(BM_GridFrame800x600)->DenseRange(1, 8)->Unit(benchmark::kMillisecond);

}  // namespace
