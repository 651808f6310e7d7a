// Cost of the clouds: the load-time noise picture, and one full frame at 800 x 600 on the
// software renderer (needs an X display; without one the frame benchmark reports an error).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "fxclouds/CloudLayers.h"
#include "fxclouds/FXClouds.h"
#include "fxclouds/Noise.h"
#include "platform/Platform.h"
#include "support/BenchWindow.h"
#include "timeline/Timeline.h"

namespace {

void BM_CloudNoiseImage(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(fxclouds::GenerateNoiseImage(fxclouds::kCosineInterpolation));
}
BENCHMARK(BM_CloudNoiseImage)->Unit(benchmark::kMicrosecond);

// What a frame computes before drawing: the colour lookup and the four layer positions.
void BM_CloudFrameArithmetic(benchmark::State& state) {
  const auto track = fxclouds::CreateColourTrack();
  std::uint32_t t = 0;
  for (auto _ : state) {
    const TrackFrame& colour = track->GetFrame(fxclouds::ColourFrame(t, track->GetFrameCount()));
    benchmark::DoNotOptimize(colour);
    for (std::uint32_t b = 0; b < fxclouds::kLayerCount; ++b) {
      benchmark::DoNotOptimize(fxclouds::LayerTranslation(t, b, -2.0f, -1.0f));
      benchmark::DoNotOptimize(fxclouds::LayerAlpha(1.0f, b));
    }
    t += 17;
  }
}
BENCHMARK(BM_CloudFrameArithmetic);

// One frame as the timeline draws it: window cleared, 2.35:1 scope (800 x 340), the effect
// drawn as a later block (additive), finished.
void BM_CloudFrame800x600(benchmark::State& state) {
  zephbench::BenchWindow window("clouds");
  if (!window.ok) {
    state.SkipWithError("no GL context (is DISPLAY set?)");
    return;
  }
  FXClouds fx;
  fx.Load(nullptr);
  glPushAttrib(kSavedStateMask);
  fx.SetStates();
  fx.SetProjection(800, 340);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  std::uint32_t t = 0;
  for (auto _ : state) {
    glViewport(0, 0, 800, 600);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, 130, 800, 340);
    fx.Render(t);
    glFinish();
    t += 40;
  }
  glPopAttrib();
}
BENCHMARK(BM_CloudFrame800x600)->Unit(benchmark::kMillisecond);

}  // namespace
