// Loading a sequence: the whole of EDLLoader::LoadEDL (the script parses the text, every block is
// read back and described, the distinct effects are constructed) on sequences of 100, 1 000 and
// 10 000 blocks held in an in-memory pack. Loading must grow linearly with the block count:
// compare the per_block counter (seconds per block) across the three sizes.
//
// The loader's progress lines (one per block) go to standard error, which is muted while the
// benchmark runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sequence/EDLLoader.h"
#include "support/TempPack.h"
#include "timeline/Timeline.h"

namespace {

const char kEntry[] = "C:\\Trabalho\\democode\\zephkit\\demos\\qor.txt";

// A sequence of the given number of blocks: effect blocks cycling through a few descriptions
// (and file names without one, which take the previous block's), and one audio block.
std::string Sequence(int blocks) {
  static const char* const kNames[] = {"FX Clouds  0.avi", "FX Grid  1.avi", "FX Grid  3.avi", "cut.avi",
                                       "FX Clouds  0 b.avi", "FX Grid  5.avi"};
  std::string text =
      "\"Index\";\"Track\";\"Start\";\"Length\";\"Rate\";\"Locked\";\"Normalized\";\"Stretch\";\"Loop\";\"Ruler\";"
      "\"Kind\";\"FileName\";\"Stream\";\"StreamStart\";\"StreamLength\";\"FadeIn\";\"FadeOut\";\"Level\"\n";
  for (int i = 0; i < blocks; ++i) {
    const std::string start = std::to_string(i * 1000);
    const bool audio = i == blocks / 2;
    const std::string name = audio ? "music.ogg" : kNames[i % 6];
    text += std::to_string(i + 1) + ";" + std::to_string(i % 4) + ";" + start + ";1000;1;FALSE;FALSE;0;FALSE;FALSE;" +
            (audio ? "AUDIO" : "VIDEO") + ";\"" + name + "\";0;0;1000;100;100;0,8\n";
  }
  return text;
}

// Standard error to /dev/null for the lifetime of the object.
class MutedStderr {
 public:
  MutedStderr() : saved(dup(2)) {
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 2);
      close(null);
    }
  }
  ~MutedStderr() {
    std::fflush(stderr);
    if (saved >= 0) {
      dup2(saved, 2);
      close(saved);
    }
  }

 private:
  int saved;
};

void LoadSequence(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  const std::string text = Sequence(blocks);
  std::unique_ptr<Slacker> pack = OpenTempPack({{kEntry, std::vector<std::uint8_t>(text.begin(), text.end())}});
  if (!pack) return state.SkipWithError("no temporary pack");

  MutedStderr muted;
  for (auto _ : state) {
    Timeline timeline;
    EDLLoader loader;
    loader.SetOpenMusic(false);
    loader.SetConsole(PerlHost::Console::StdErr);
    loader.LoadEDL(kEntry, &timeline, pack.get(), nullptr);
    benchmark::DoNotOptimize(timeline.GetLength());
  }
  // Seconds per block (shown with an SI prefix): flat across the sizes when loading is linear.
  state.counters["per_block"] = benchmark::Counter(
      static_cast<double>(blocks), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(LoadSequence)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
