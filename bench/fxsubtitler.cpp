// Cost of the subtitles: reading a full list of 1024 entries, the search a frame makes, and
// one full frame at 800 x 600 on the software renderer (needs an X display; without one the
// frame benchmark reports an error).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fx/EffectHost.h"
#include "fxsubtitler/FXSubtitler.h"
#include "fxsubtitler/Subtitles.h"
#include "support/BenchWindow.h"
#include "support/TempPack.h"
#include "text/Text.h"
#include "timeline/Timeline.h"

namespace {

// 1024 entries of a line of words each, every one two seconds long.
std::string FullList() {
  std::string list;
  for (int i = 1; i <= 1024; ++i)
    list += "\n" + std::to_string(i) + "\n  time: 00:00:01,000 -> 00:00:02,000\nframes: " + std::to_string(i * 50) +
            " -> " + std::to_string(i * 50 + 49) + "\n  text: Subtitle number " + std::to_string(i) + " of the list\n";
  return list;
}

void BM_SubtitleListRead(benchmark::State& state) {
  const std::string list = FullList();
  for (auto _ : state) benchmark::DoNotOptimize(subtitles::ReadSubtitles(list));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}
BENCHMARK(BM_SubtitleListRead)->Unit(benchmark::kMicrosecond);

// The longest search: a frame past every searched entry.
void BM_SubtitleSearchMiss(benchmark::State& state) {
  const std::vector<subtitles::Subtitle> list = subtitles::ReadSubtitles(FullList());
  for (auto _ : state) benchmark::DoNotOptimize(subtitles::FindSubtitle(list, 1000000));
}
BENCHMARK(BM_SubtitleSearchMiss);

class BenchHost : public EffectHost {
 public:
  int GetWidth() const override { return 800; }
  int GetHeight() const override { return 600; }
  std::uint32_t GetScopeWidth() const override { return 800; }
  std::uint32_t GetScopeHeight() const override { return 340; }
  void RestoreScopeViewport() override {}
  std::uint32_t GetTime() const override { return 0; }
  void ShowMessage(const char*) override {}
};

// One frame as the timeline draws it: window cleared, 2.35:1 scope (800 x 340), a subtitle of
// 31 characters drawn as a later block (alpha blending), finished.
void BM_SubtitlerFrame800x600(benchmark::State& state) {
  zephbench::BenchWindow window("subtitler");
  if (!window.ok) {
    state.SkipWithError("no GL context (is DISPLAY set?)");
    return;
  }
  TimelineFonts fonts;
  BuildFonts(&fonts);
  const std::string list = FullList();
  const auto pack = OpenTempPack({{FXSubtitler::kListName, std::vector<std::uint8_t>(list.begin(), list.end())}});
  BenchHost host;
  FXSubtitler fx(&host, pack.get());
  fx.Load(nullptr);
  glPushAttrib(kSavedStateMask);
  fx.SetStates();
  fx.SetProjection(800, 340);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  for (auto _ : state) {
    glViewport(0, 0, 800, 600);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, 130, 800, 340);
    fx.Render(2000 * 100 + 1000);  // entry 100
    glFinish();
  }
  glPopAttrib();
  DeleteFonts(&fonts);
}
BENCHMARK(BM_SubtitlerFrame800x600)->Unit(benchmark::kMillisecond);

}  // namespace
