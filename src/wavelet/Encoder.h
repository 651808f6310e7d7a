// The encoding side of ".daw" videos, the mirror of the decoder: the forward D4 transform,
// the threshold that drops the smallest coefficients, and LZO1X-999 compression per channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wavelet/Daw.h"

namespace wavelet {

// The forward D4 step on a[0 .. m-1] (m even, >= 4): smooth half first, detail half after,
// indices past the end wrapping round; w is scratch of m values.
void ForwardStep(float* a, std::size_t m, double* w);
// The forward pyramid on one line of length L (a power of two): steps m = L, L/2, ..., 4;
// nothing for L <= 4, as the decoder leaves such a dimension alone.
void ForwardLine(float* a, std::size_t length, double* w);
// The forward two-dimensional transform of W x H samples in raster order: every row, then
// every column.
void ForwardTransform(float* data, std::uint32_t width, std::uint32_t height);
// The inverse, as the decoder runs it on one channel (without the console line).
void InverseTransform(float* data, std::uint32_t width, std::uint32_t height);

// Sets to zero every coefficient whose magnitude is below the threshold that keeps the
// fraction `keep` (0 ... 1) of the count; keep >= 1 leaves them all.
void KeepLargest(float* data, std::size_t count, double keep);

// One channel stream: the count values followed by the unused last value (0), as
// little-endian floats compressed with LZO1X-999. Raises "LZO: Error compressing data."
std::vector<std::uint8_t> CompressChannel(const float* values, std::size_t count);

// A frame from a BGRA picture (H rows of pitch bytes, bottom row first): per channel the
// sample of a pixel byte b is b + 0.5 (so the decoder's truncation gives b back), then the
// forward transform, the threshold and the compression.
DawFrame EncodeFrame(const std::uint8_t* bgra, std::size_t pitch, std::uint32_t width, std::uint32_t height,
                     double keep = 1.0);

// True for 1, 2, 4, 8, ...
inline bool IsPowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace wavelet
