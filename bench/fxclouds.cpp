// Cost of the clouds: the load-time noise picture, and one full frame at 800 x 600 on the
// software renderer (needs an X display; without one the frame benchmark reports an error).
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fxclouds/CloudLayers.h"
#include "fxclouds/FXClouds.h"
#include "fxclouds/Noise.h"
#include "platform/Platform.h"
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

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return Sys().DefWindowProc(hwnd, message, wParam, lParam);
}

// An 800 x 600 window with a current GL context, made through the platform layer.
struct Window {
  std::string cls = "zephbenchclouds" + std::to_string(getpid());
  HWND hwnd = nullptr;
  HDC dc = nullptr;
  HGLRC rc = nullptr;
  bool ok = false;

  Window() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || !Sys().RegisterClass(cls.c_str(), PlainProc)) return;
    hwnd = Sys().CreateWindow(cls.c_str(), "clouds", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600);
    if (!hwnd) return;
    dc = Sys().GetDC(hwnd);
    PIXELFORMATDESCRIPTOR pfd;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 16;
    const int format = dc ? Sys().ChoosePixelFormat(dc, &pfd) : 0;
    if (format <= 0 || !Sys().SetPixelFormat(dc, format, &pfd)) return;
    rc = Sys().CreateContext(dc);
    ok = rc && Sys().MakeCurrent(dc, rc);
  }
  ~Window() {
    if (rc) {
      Sys().MakeCurrent(nullptr, nullptr);
      Sys().DeleteContext(rc);
    }
    if (dc) Sys().ReleaseDC(hwnd, dc);
    if (hwnd) Sys().DestroyWindow(hwnd);
    Sys().UnregisterClass(cls.c_str());
  }
};

// One frame as the timeline draws it: window cleared, 2.35:1 scope (800 x 340), the effect
// drawn as a later block (additive), finished.
void BM_CloudFrame800x600(benchmark::State& state) {
  Window window;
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
