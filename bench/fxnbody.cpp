// Cost of the galaxies: one simulation step at the largest body count of the six data files
// (the test files: test6, 2 x 20 rings of 200 bodies, 8000 in all), and one full frame at 800 x
// 600 of each mode (a step and one sprite per body, on the software renderer; needs an X
// display, without one the frame benchmark reports an error).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fxnbody/FXNbody.h"
#include "fxnbody/Galaxies.h"
#include "fxnbody/Random.h"
#include "host/System.h"
#include "platform/Platform.h"
#include "resources/Slacker.h"
#include "support/BenchWindow.h"
#include "support/FrameLoop.h"
#include "support/TempPack.h"
#include "timeline/Timeline.h"

namespace {

const std::filesystem::path kFixtures =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "fixtures";

std::vector<std::uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(kFixtures / name, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One step of the 8000 bodies of test6.
void BM_NbodyStep8000(benchmark::State& state) {
  const std::vector<std::uint8_t> file = ReadFixture("fxnbody/test6");
  const nbody::GalaxyData data =
      nbody::ParseGalaxyData(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()), "test6");
  RandomGenerator random;
  nbody::GalaxyPair pair = nbody::BuildGalaxies(data, random);
  if (pair.bodies.size() != 8000) {
    state.SkipWithError("test6 does not hold 8000 bodies");
    return;
  }
  for (auto _ : state) {
    nbody::Step(pair);
    benchmark::DoNotOptimize(pair.bodies.data());
  }
  state.SetItemsProcessed(state.iterations() * pair.bodies.size());
}
BENCHMARK(BM_NbodyStep8000)->Unit(benchmark::kMicrosecond);

// One frame as the timeline draws a first block: window cleared, 2.35:1 scope (800 x 340),
// mode state.range(0), finished.
void BM_NbodyFrame800x600(benchmark::State& state) {
  zephbench::BenchWindow window("nbody");
  if (!window.ok) {
    state.SkipWithError("no GL window (is DISPLAY set?)");
    return;
  }
  PackEntries entries{{FXNbody::kFlareName, ReadFixture("fxparticles/flare_64x64.jpg")}};
  for (std::uint32_t n = 1; n <= FXNbody::kDataFileCount; ++n)
    entries.emplace_back(FXNbody::PackDataName(n), ReadFixture("fxnbody/test" + std::to_string(n)));
  auto pack = OpenTempPack(entries);
  if (!pack || entries[0].second.empty()) {
    state.SkipWithError("the test files are missing");
    return;
  }
  Timeline timeline;
  timeline.SetReleaseMode(true);
  System host("nbody", 800, 600, 32, false, &timeline);
  timeline.SetScope(3, 800, 600);
  FXNbody fx(&host, pack.get());
  fx.Load(nullptr);
  glPushAttrib(kSavedStateMask);
  fx.SetStates();
  fx.SetProjection(timeline.GetScopeWidth(), timeline.GetScopeHeight());
  fx.SetMode(static_cast<std::uint32_t>(state.range(0)));

  zephbench::TimeFrames(state, fx, 0, 17);
  state.counters["bodies"] = static_cast<double>(fx.GetGalaxies().bodies.size());
  glPopAttrib();
}
BENCHMARK(BM_NbodyFrame800x600)->DenseRange(1, 6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
