// The frame decoder of ".daw" videos: LZO1X streams -> D4 coefficients -> samples -> pixels.
//
// A Wavelet is made for one picture size and reused for every frame: DecompressFrame fills
// its three coefficient arrays (blue, green, red) from a frame's streams, InverseTransform
// turns them into sample values in place, ToBitmap writes them into a 32-bit picture. Nothing
// carries over from one frame to the next, and no call allocates but the constructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "wavelet/Daw.h"

struct FIBITMAP;

namespace wavelet {
// The D4 (Daubechies four-coefficient) filter.
constexpr double kC0 = 0.4829629131445341;
constexpr double kC1 = 0.8365163037378079;
constexpr double kC2 = 0.2241438680420134;
constexpr double kC3 = -0.1294095225512604;

// One sample as a pixel byte: below 0, above 300 and not-a-number give 0, 255 < v <= 300
// gives 255, anything else is truncated toward zero.
inline std::uint8_t SampleToByte(float v) {
  if (!(v >= 0.0f) || v > 300.0f) return 0;
  if (v > 255.0f) return 255;
  return static_cast<std::uint8_t>(v);
}

// The inverse D4 step on a[0 .. m-1] (m even, >= 4); w is scratch of m values.
void InverseStep(float* a, std::size_t m, double* w);
// The inverse pyramid on one line of length L (a power of two): steps m = 4, 8, ..., L;
// nothing for L <= 4.
void InverseLine(float* a, std::size_t length, double* w);
// The same pyramid on `lanes` lines at once, stored across: value k of lane c at
// a[k * lanes + c]. Every output value is computed exactly as InverseLine computes it; out is
// scratch of length * lanes values.
void InverseLanes(float* a, std::size_t length, std::size_t lanes, float* out);
}  // namespace wavelet

class Wavelet {
 public:
  // Raises "Wavelet: Picture size too large." for W * H above daw::kMaxPixels.
  Wavelet(std::uint32_t width, std::uint32_t height);

  // Clears the arrays, then inflates the three streams of the frame into them. Raises
  // "LZO: Compressor failed to initialize." when the library's self-check fails and "LZO:
  // Error decompressing data." for a stream that is damaged or does not inflate to exactly
  // 4 * (W * H + 1) bytes (the channels after a failing one are left alone).
  void DecompressFrame(const DawFrame& frame);
  // Writes "(WxH) " to the console (see SetConsole), then runs the inverse two-dimensional
  // transform on each channel: every row, then every column, each a dimension of length
  // above 4 (a dimension of 4 or less is left as it is).
  void InverseTransform();
  // Writes the samples into a 32-bit W x H FreeImage picture (its first scan line is the
  // bottom row): bytes blue, green, red, 255. Raises "Wavelet: Error getting surface
  // pointer." when the picture has no pixels (or no picture is given), and "Wavelet: Picture
  // does not fit." when it is not a 32-bit picture of at least W x H.
  void ToBitmap(FIBITMAP* image) const;
  // The same into BGRA memory: H rows of pitch bytes, the bottom row first.
  void ToPixels(std::uint8_t* bits, std::size_t pitch) const;

  // Where InverseTransform announces itself; null keeps it quiet. Standard output at first.
  void SetConsole(std::FILE* out) { console = out; }

  std::uint32_t GetWidth() const { return width; }
  std::uint32_t GetHeight() const { return height; }
  // Channel k's values at positions 1 .. W * H + 1 (index 0 is position 1).
  float* Channel(std::size_t k) { return channels[k].data(); }
  const float* Channel(std::size_t k) const { return channels[k].data(); }

 private:
  std::uint32_t width, height;
  std::size_t n;
  std::vector<float> channels[daw::kChannelCount];
  // Work memory of the transform, made once: a band of rows turned on its side, and the
  // output of a step.
  std::vector<float> turned;
  std::vector<float> stepOut;
  std::FILE* console = stdout;
};
