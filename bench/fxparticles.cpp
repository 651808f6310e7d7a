// Cost of the particles: what a frame computes for 1200 particles in each formation (base
// positions, accelerations, shades and displayed points, no drawing), and one full frame at
// 800 x 600 with the glow pass on the software renderer (needs an X display; without one
// the frame benchmark reports an error).
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fxparticles/FXParticles.h"
#include "fxparticles/ParticleFormulas.h"
#include "host/System.h"
#include "platform/Platform.h"
#include "support/BenchWindow.h"
#include "support/FrameLoop.h"
#include "resources/PackWriter.h"
#include "resources/Slacker.h"
#include "support/TempPack.h"
#include "timeline/Timeline.h"

namespace {

// One frame's arithmetic for 1200 particles in formation state.range(0).
void BM_FormationFrame1200(benchmark::State& state) {
  const auto mode = static_cast<std::uint32_t>(state.range(0));
  std::vector<Particle> particles(FXParticles::kParticleCount);
  double t = 0.0;
  for (auto _ : state) {
    particles::Swirl swirl;
    for (std::uint32_t i = 0; i < particles.size(); ++i) {
      const particles::Shade shade = particles::FormParticle(mode, i, FXParticles::kParticleCount, t, swirl, particles[i]);
      benchmark::DoNotOptimize(shade);
      benchmark::DoNotOptimize(particles::DisplayedPoint(particles[i], t));
    }
    t += 0.034;  // one 60 Hz frame in effect units
  }
  state.SetItemsProcessed(state.iterations() * particles.size());
}
BENCHMARK(BM_FormationFrame1200)->DenseRange(1, 7)->Unit(benchmark::kMicrosecond);

// A pack holding the test flare (taken from the source tree) under the sprite's name.
std::unique_ptr<Slacker> FlarePack() {
  const std::filesystem::path source = std::filesystem::path(__FILE__).parent_path().parent_path() /
                                       "tests" / "fixtures" / "fxparticles" / "flare_64x64.jpg";
  std::ifstream in(source, std::ios::binary);
  const std::vector<std::uint8_t> flare((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (flare.empty()) return nullptr;
  return OpenTempPack({{FXParticles::kFlareName, flare}});
}

// One frame as the timeline draws a first block: window cleared, 2.35:1 scope (800 x 340),
// formation state.range(0) with the glow pass, finished.
void BM_ParticlesFrame800x600(benchmark::State& state) {
  zephbench::BenchWindow window("particles");
  if (!window.ok) {
    state.SkipWithError("no GL window (is DISPLAY set?)");
    return;
  }
  auto pack = FlarePack();
  if (!pack) {
    state.SkipWithError("the test flare is missing");
    return;
  }
  Timeline timeline;
  timeline.SetReleaseMode(true);
  System host("particles", 800, 600, 32, false, &timeline);
  timeline.SetScope(3, 800, 600);
  FXParticles fx(&host, pack.get());
  fx.Load(nullptr);
  glPushAttrib(kSavedStateMask);
  fx.SetStates();
  fx.SetProjection(timeline.GetScopeWidth(), timeline.GetScopeHeight());
  fx.SetMode(static_cast<std::uint32_t>(state.range(0)));

  zephbench::TimeFrames(state, fx, 0, 17);
  glPopAttrib();
}
BENCHMARK(BM_ParticlesFrame800x600)->DenseRange(1, 7)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
