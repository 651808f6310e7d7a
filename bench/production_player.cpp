// Cost of the production scene player: one 800 x 600 frame (2.35:1 scope) of the test scene
// tests/fixtures/fxplayer/production_markers.ase with every pass on, on the software renderer
// (needs an X display; without one the benchmark reports an error). The scene is stored as
// "qor_limbic_ANIM.ase": that configuration runs the glow pass with the emitters and lines in
// the capture and three group copies of lines 1 to 22; the scene is kept in the capture and the
// zoom echoes are added (four copies of lines 1 to 3 from 1 to 2 s). At 1.5 s two group copies
// and every echo are drawn. Every iteration draws the same frame; the scene is drawn twice,
// each line's track is re-baked every frame. A second benchmark draws the plain frame (no key:
// the scene, emitters and lines once) for comparison.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fxparticles/FXParticles.h"
#include "fxplayer/ProductionPlayer.h"
#include "host/System.h"
#include "resources/Slacker.h"
#include "support/BenchWindow.h"
#include "support/FrameLoop.h"
#include "support/TempPack.h"
#include "timeline/Timeline.h"

namespace {

std::vector<std::uint8_t> ReadFixture(const char* name) {
  const std::filesystem::path source =
      std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "fixtures" / name;
  std::ifstream in(source, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ProductionFrame(benchmark::State& state, const std::string& entry, std::uint32_t extraPasses) {
  zephbench::BenchWindow window("production");
  if (!window.ok) {
    state.SkipWithError("no GL window (is DISPLAY set?)");
    return;
  }
  const std::vector<std::uint8_t> scene = ReadFixture("fxplayer/production_markers.ase");
  const std::vector<std::uint8_t> flare = ReadFixture("fxparticles/flare_64x64.jpg");
  if (scene.empty() || flare.empty()) {
    state.SkipWithError("the test scene or flare is missing");
    return;
  }
  auto pack = OpenTempPack({{entry, scene}, {FXParticles::kFlareName, flare}});
  if (!pack) {
    state.SkipWithError("no temporary pack");
    return;
  }
  Timeline timeline;
  timeline.SetReleaseMode(true);
  System host("production", 800, 600, 32, false, &timeline);
  timeline.SetScope(3, 800, 600);
  ProductionPlayer fx("Player_QOR", entry.c_str(), &host, pack.get());
  fx.Load(nullptr);
  fx.SetExtraPasses(extraPasses);
  for (std::uint32_t line = 1; line <= 3; ++line) fx.GetConfig().echoes[line] = EchoRecord{1.0, 2.0, 0.5, 4};

  glPushAttrib(kSavedStateMask);
  host.RestoreScopeViewport();
  fx.SetStates();
  fx.SetProjection(timeline.GetScopeWidth(), timeline.GetScopeHeight());
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  zephbench::TimeFrames(state, fx, 1500, 0);
  glPopAttrib();
}

void BM_ProductionFrameEveryPass800x600(benchmark::State& state) {
  ProductionFrame(state, "C:\\Trabalho\\democode\\zephkit\\fxplayer\\qor\\qor_limbic_ANIM.ase",
                  SceneConfig::kGlowScene | SceneConfig::kEchoes);
}
BENCHMARK(BM_ProductionFrameEveryPass800x600)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProductionFramePlain800x600(benchmark::State& state) {
  ProductionFrame(state, "C:\\Trabalho\\democode\\zephkit\\fxplayer\\production_markers.ase", 0);
}
BENCHMARK(BM_ProductionFramePlain800x600)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
