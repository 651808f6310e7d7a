// Cost of showing one ".daw" frame of 256 x 256 pixels, as the Wavelet effect pays it on every
// rendered frame: three LZO streams, three inverse transforms and the conversion into the
// frame picture, then each part alone. The heap allocations of a decoded frame are counted
// (the decoder makes its work lines once, so the goal is 0).
//
// bench/wavelet_vs_pywt.py runs this program and PyWavelets on the same coefficients; for
// that, ZEPH_WAVELET_DUMP=FOLDER makes it write the frame's coefficients (coefficients.f32)
// and the decoder's samples (samples.f32) there: three channels of 256 x 256 little-endian
// floats each, raster order, bottom row first.
#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/SafeWriter.h"
#include "wavelet/Encoder.h"
#include "wavelet/Wavelet.h"

namespace {

std::atomic<std::size_t> g_allocations{0};

constexpr std::uint32_t kSide = 256;

// A picture with smooth gradients, rings and a little texture: coefficients of every size.
DawFrame MakeFrame() {
  std::vector<std::uint8_t> bgra(kSide * kSide * 4);
  for (std::uint32_t y = 0; y < kSide; ++y)
    for (std::uint32_t x = 0; x < kSide; ++x) {
      std::uint8_t* p = &bgra[(y * kSide + x) * 4];
      const double r = std::hypot(x - 128.0, y - 100.0);
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(127.5 + 127.5 * std::sin(r / 6.0));
      p[2] = static_cast<std::uint8_t>((x * 7 + y * 13) % 64 + y / 2);
      p[3] = 255;
    }
  return wavelet::EncodeFrame(bgra.data(), kSide * 4, kSide, kSide);
}

const DawFrame& Frame() {
  static const DawFrame frame = MakeFrame();
  return frame;
}

void Dump(const std::string& path, const Wavelet& decoder) {
  std::vector<float> channels;
  for (std::size_t k = 0; k < 3; ++k)
    channels.insert(channels.end(), decoder.Channel(k), decoder.Channel(k) + kSide * kSide);
  WriteFileSafely(path, channels.data(), channels.size() * sizeof(float));  // raises when it cannot
}

// Writes the coefficients and the samples once, when asked to.
void DumpOnce() {
  static bool done = false;
  const char* folder = std::getenv("ZEPH_WAVELET_DUMP");
  if (done || !folder) return;
  done = true;
  Wavelet decoder(kSide, kSide);
  decoder.SetConsole(nullptr);
  decoder.DecompressFrame(Frame());
  Dump(std::string(folder) + "/coefficients.f32", decoder);
  decoder.InverseTransform();
  Dump(std::string(folder) + "/samples.f32", decoder);
}

using BitmapPtr = std::unique_ptr<FIBITMAP, decltype(&FreeImage_Unload)>;

void BM_WaveletDecodeFrame256(benchmark::State& state) {
  DumpOnce();
  const DawFrame& frame = Frame();
  Wavelet decoder(kSide, kSide);
  decoder.SetConsole(nullptr);
  BitmapPtr image(FreeImage_Allocate(kSide, kSide, 32), FreeImage_Unload);
  const std::size_t before = g_allocations.load();
  for (auto _ : state) {
    decoder.DecompressFrame(frame);
    decoder.InverseTransform();
    decoder.ToBitmap(image.get());
    benchmark::ClobberMemory();
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WaveletDecodeFrame256)->Unit(benchmark::kMicrosecond);

void BM_WaveletDecompress256(benchmark::State& state) {
  Wavelet decoder(kSide, kSide);
  for (auto _ : state) decoder.DecompressFrame(Frame());
}
BENCHMARK(BM_WaveletDecompress256)->Unit(benchmark::kMicrosecond);

// The three inverse transforms alone (the coefficients are inflated again, untimed, each time).
void BM_WaveletInverseTransform256(benchmark::State& state) {
  Wavelet decoder(kSide, kSide);
  decoder.SetConsole(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    decoder.DecompressFrame(Frame());
    state.ResumeTiming();
    decoder.InverseTransform();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WaveletInverseTransform256)->Unit(benchmark::kMicrosecond);

void BM_WaveletToBitmap256(benchmark::State& state) {
  Wavelet decoder(kSide, kSide);
  decoder.SetConsole(nullptr);
  decoder.DecompressFrame(Frame());
  decoder.InverseTransform();
  BitmapPtr image(FreeImage_Allocate(kSide, kSide, 32), FreeImage_Unload);
  for (auto _ : state) {
    decoder.ToBitmap(image.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WaveletToBitmap256)->Unit(benchmark::kMicrosecond);

// The encoder's side, for scale: transform, threshold and LZO1X-999 of one frame.
void BM_WaveletEncodeFrame256(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(MakeFrame());
}
BENCHMARK(BM_WaveletEncodeFrame256)->Unit(benchmark::kMillisecond);

}  // namespace

// Counts every heap allocation of the program (the decode loop is single-threaded).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
