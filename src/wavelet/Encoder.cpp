/*
 * Turns BGRA pictures into compressed channel streams that Wavelet::DecompressFrame can inflate.
 * EncodeFrame takes blue, green and red in turn through one float buffer: load the samples,
 * transform them in place, zero the small coefficients, compress. The order matters, since the
 * threshold has to act on coefficients rather than samples, and the zeros it leaves are what LZO
 * packs well.
 */
#include "wavelet/Encoder.h"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Error.h"
#include "wavelet/Wavelet.h"

namespace wavelet {

void ForwardStep(float* a, std::size_t m, double* w) {
  const std::size_t h = m / 2;
  for (std::size_t i = 0; i < h; ++i) {
    const std::size_t j = 2 * i;
    // The last pair wraps to the start: with m = 4 and i = 1 it reads a[2], a[3], a[0], a[1]. The
    // results therefore go to w first, as writing into a would destroy a[0] and a[1] before that
    // read.
    const double a0 = a[j], a1 = a[j + 1], a2 = a[(j + 2) % m], a3 = a[(j + 3) % m];
    w[i] = kC0 * a0 + kC1 * a1 + kC2 * a2 + kC3 * a3;
    w[i + h] = kC3 * a0 - kC2 * a1 + kC1 * a2 - kC0 * a3;
  }
  for (std::size_t k = 0; k < m; ++k) a[k] = static_cast<float>(w[k]);
}

void ForwardLine(float* a, std::size_t length, double* w) {
  if (length <= 4) return;
  // A length of 8 runs m = 8, then m = 4 on the smooth half alone; InverseLine undoes them in the
  // opposite order, 4 then 8.
  for (std::size_t m = length; m >= 4; m /= 2) ForwardStep(a, m, w);
}

namespace {

// Runs lineOp on every row, then on every column, of a W x H raster.
template <class LineOp>
void EachLine(float* data, std::uint32_t width, std::uint32_t height, LineOp lineOp) {
  std::vector<double> w(std::max(width, height));
  std::vector<float> line(height);
  for (std::uint32_t y = 0; y < height; ++y) lineOp(data + static_cast<std::size_t>(y) * width, width, w.data());
  for (std::uint32_t x = 0; x < width; ++x) {
    // Column values lie width apart, while lineOp needs them adjacent, hence the copy out and
    // back.
    for (std::uint32_t y = 0; y < height; ++y) line[y] = data[x + static_cast<std::size_t>(y) * width];
    lineOp(line.data(), height, w.data());
    for (std::uint32_t y = 0; y < height; ++y) data[x + static_cast<std::size_t>(y) * width] = line[y];
  }
}

}  // namespace

void ForwardTransform(float* data, std::uint32_t width, std::uint32_t height) {
  EachLine(data, width, height, ForwardLine);
}

void InverseTransform(float* data, std::uint32_t width, std::uint32_t height) {
  EachLine(data, width, height, InverseLine);
}

void KeepLargest(float* data, std::size_t count, double keep) {
  if (count == 0 || !(keep < 1.0)) return;
  // Rounds up: keep 0.5 of 5 values gives 3.
  const std::size_t kept = keep <= 0.0 ? 0 : static_cast<std::size_t>(std::ceil(keep * static_cast<double>(count)));
  if (kept >= count) return;
  std::vector<float> magnitudes(count);
  for (std::size_t i = 0; i < count; ++i) magnitudes[i] = std::fabs(data[i]);
  // The threshold is the kept-th largest magnitude; everything below it goes.
  float threshold = INFINITY;
  if (kept > 0) {
    // nth_element reorders its input, so it works on the copied magnitudes.
    std::nth_element(magnitudes.begin(), magnitudes.begin() + static_cast<std::ptrdiff_t>(kept - 1), magnitudes.end(),
                     std::greater<float>());
    threshold = magnitudes[kept - 1];
  }
  // Ties with the threshold survive, so more than kept values can remain: 3, -1, 1, 1 with kept =
  // 2 loses nothing.
  for (std::size_t i = 0; i < count; ++i)
    if (!(std::fabs(data[i]) >= threshold)) data[i] = 0.0f;
}

std::vector<std::uint8_t> CompressChannel(const float* values, std::size_t count) {
  if (lzo_init() != LZO_E_OK) throw Error("LZO: Compressor failed to initialize.");
  std::vector<float> stream(values, values + count);
  // The decoder rejects a stream that does not inflate to exactly count + 1 floats.
  stream.push_back(0.0f);  // the value past the picture, never read
  const lzo_uint size = stream.size() * sizeof(float);
  // LZO's worst case: the input grows by a sixteenth and a few bytes.
  std::vector<std::uint8_t> out(size + size / 16 + 64 + 3);
  std::vector<std::uint8_t> work(LZO1X_999_MEM_COMPRESS);
  lzo_uint produced = out.size();
  if (lzo1x_999_compress(reinterpret_cast<const lzo_bytep>(stream.data()), size, out.data(), &produced,
                         work.data()) != LZO_E_OK)
    throw Error("LZO: Error compressing data.");
  out.resize(produced);
  return out;
}

DawFrame EncodeFrame(const std::uint8_t* bgra, std::size_t pitch, std::uint32_t width, std::uint32_t height,
                     double keep) {
  const std::size_t n = static_cast<std::size_t>(width) * height;
  DawFrame frame;
  std::vector<float> samples(n);
  for (std::size_t k = 0; k < daw::kChannelCount; ++k) {
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::uint8_t* p = bgra + y * pitch;
      // Refills the whole buffer, which still holds the previous channel's coefficients; byte 3 of
      // the pixel is skipped.
      for (std::uint32_t x = 0; x < width; ++x) samples[x + static_cast<std::size_t>(y) * width] = p[4 * x + k] + 0.5f;
    }
    ForwardTransform(samples.data(), width, height);
    KeepLargest(samples.data(), n, keep);
    frame.channels[k] = CompressChannel(samples.data(), n);
  }
  return frame;
}

}  // namespace wavelet
