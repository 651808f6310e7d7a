// The music clock: what a position read costs, and how far the position strays from the time
// implied by the wall clock while the committed tone plays for 2 s (read every 0.5 ms, as a
// fast render loop would). Plays on the machine's audio output, or on SDL's dummy driver when
// there is none (set SDL_AUDIODRIVER=dummy to choose it).
//
// Counters of MusicClockDeviation (ms): latency - from Play to the first mixed buffer;
// p50, p99, max - |position - start - elapsed - latency|; p99_detrended - the same after
// removing the device clock's own drift (a straight line fitted through the deviations);
// pace - audio played per wall-clock ms (1: the device keeps real time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/Sound.h"

namespace {

std::vector<std::uint8_t> Tone() {
  std::string path = __FILE__;
  path = path.substr(0, path.rfind('/')) + "/../tests/fixtures/music/tone.ogg";
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool OpenSound() {
  if (sound::Open()) return true;
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  return sound::Open();
}

double Quantile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

void MusicPositionRead(benchmark::State& state) {
  if (!OpenSound()) return state.SkipWithError("no sound output");
  const auto data = Tone();
  {
    auto stream = sound::Stream::Open(data.data(), data.size());
    if (!stream || !stream->Play()) {
      sound::Close();
      return state.SkipWithError("the tone does not play");
    }
    for (auto _ : state) benchmark::DoNotOptimize(stream->PositionMs());
  }
  sound::Close();
}
BENCHMARK(MusicPositionRead);

void MusicClockDeviation(benchmark::State& state) {
  if (!OpenSound()) return state.SkipWithError("no sound output");
  const auto data = Tone();
  for (auto _ : state) {
    auto stream = sound::Stream::Open(data.data(), data.size());
    if (!stream) return state.SkipWithError("the tone does not open");
    constexpr std::uint32_t kStart = 1000;
    stream->SetPositionMs(kStart);
    const double t0 = NowMs();
    stream->Play();
    std::vector<double> wall, deviation;
    double firstDecoder = -1.0, lastDecoder = -1.0;
    while (NowMs() - t0 < 2000.0) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      const std::uint32_t position = stream->PositionMs();
      const double elapsed = NowMs() - t0;
      const double decoder = stream->DecoderPositionMs();
      if (firstDecoder < 0.0) firstDecoder = decoder;
      lastDecoder = decoder;
      wall.push_back(elapsed);
      deviation.push_back(static_cast<double>(position) - kStart - elapsed);
    }
    stream.reset();

    const double latency = Quantile(deviation, 0.5);
    std::vector<double> off;
    for (double d : deviation) off.push_back(std::fabs(d - latency));
    // Least-squares line through the deviations: the device clock's drift against the wall clock.
    const double n = static_cast<double>(wall.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < wall.size(); ++i) {
      sx += wall[i];
      sy += deviation[i];
      sxx += wall[i] * wall[i];
      sxy += wall[i] * deviation[i];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double intercept = (sy - slope * sx) / n;
    std::vector<double> residual;
    for (std::size_t i = 0; i < wall.size(); ++i)
      residual.push_back(std::fabs(deviation[i] - (intercept + slope * wall[i])));

    state.counters["latency"] = -latency;
    state.counters["p50"] = Quantile(off, 0.50);
    state.counters["p99"] = Quantile(off, 0.99);
    state.counters["max"] = Quantile(off, 1.0);
    state.counters["p99_detrended"] = Quantile(residual, 0.99);
    state.counters["pace"] = (lastDecoder - firstDecoder) / (wall.back() - wall.front());
  }
  sound::Close();
}
BENCHMARK(MusicClockDeviation)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
