#include "wavelet/Wavelet.h"

#include <FreeImage.h>
#include <lzo/lzo1x.h>

#include <algorithm>
#include <cstring>

#include "base/Error.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the streams hold little-endian floats, inflated straight into the arrays"
#endif

namespace wavelet {

void InverseStep(float* a, std::size_t m, double* w) {
  // Positions 1 .. m of the transform are a[0 .. m-1]; h = m / 2.
  const std::size_t h = m / 2;
  w[0] = kC2 * a[h - 1] + kC1 * a[m - 1] + kC0 * a[0] + kC3 * a[h];
  w[1] = kC3 * a[h - 1] - kC0 * a[m - 1] + kC1 * a[0] - kC2 * a[h];
  for (std::size_t i = 0; i + 1 < h; ++i) {
    const double s0 = a[i], d0 = a[i + h], s1 = a[i + 1], d1 = a[i + h + 1];
    w[2 * i + 2] = kC2 * s0 + kC1 * d0 + kC0 * s1 + kC3 * d1;
    w[2 * i + 3] = kC3 * s0 - kC0 * d0 + kC1 * s1 - kC2 * d1;
  }
  for (std::size_t k = 0; k < m; ++k) a[k] = static_cast<float>(w[k]);
}

void InverseLine(float* a, std::size_t length, double* w) {
  if (length <= 4) return;
  for (std::size_t m = 4; m <= length; m *= 2) InverseStep(a, m, w);
}

void InverseLanes(float* a, std::size_t length, std::size_t lanes, float* out) {
  if (length <= 4) return;
  for (std::size_t m = 4; m <= length; m *= 2) {
    const std::size_t h = m / 2;
    // Rows of the step: positions of the smooth (s) and detail (d) values in, and of the pair
    // of values out. Each lane's sums are formed in the order InverseStep forms them.
    auto pair = [&](std::size_t s0, std::size_t d0, std::size_t s1, std::size_t d1, std::size_t o) {
      const float* S0 = a + s0 * lanes;
      const float* D0 = a + d0 * lanes;
      const float* S1 = a + s1 * lanes;
      const float* D1 = a + d1 * lanes;
      float* even = out + o * lanes;
      float* odd = even + lanes;
      for (std::size_t c = 0; c < lanes; ++c) {
        const double vs0 = S0[c], vd0 = D0[c], vs1 = S1[c], vd1 = D1[c];
        even[c] = static_cast<float>(kC2 * vs0 + kC1 * vd0 + kC0 * vs1 + kC3 * vd1);
        odd[c] = static_cast<float>(kC3 * vs0 - kC0 * vd0 + kC1 * vs1 - kC2 * vd1);
      }
    };
    pair(h - 1, m - 1, 0, h, 0);
    for (std::size_t i = 0; i + 1 < h; ++i) pair(i, i + h, i + 1, i + h + 1, 2 * i + 2);
    std::memcpy(a, out, m * lanes * sizeof(float));
  }
}

}  // namespace wavelet

namespace {

// Rows turned on their side together by the transform of the rows.
constexpr std::uint32_t kBand = 16;

// to[x * height + y] = from[y * width + x], in tiles that stay in the cache.
void Transpose(const float* from, float* to, std::size_t width, std::size_t height) {
  constexpr std::size_t kTile = 32;
  for (std::size_t y0 = 0; y0 < height; y0 += kTile)
    for (std::size_t x0 = 0; x0 < width; x0 += kTile) {
      const std::size_t y1 = std::min(height, y0 + kTile), x1 = std::min(width, x0 + kTile);
      for (std::size_t y = y0; y < y1; ++y)
        for (std::size_t x = x0; x < x1; ++x) to[x * height + y] = from[y * width + x];
    }
}

}  // namespace

Wavelet::Wavelet(std::uint32_t w, std::uint32_t h) : width(w), height(h) {
  if (static_cast<std::uint64_t>(w) * h > daw::kMaxPixels) throw Error("Wavelet: Picture size too large.");
  n = static_cast<std::size_t>(w) * h;
  for (std::vector<float>& channel : channels) channel.assign(n + 1, 0.0f);
  turned.resize(static_cast<std::size_t>(w) * std::min(h, kBand));
  stepOut.resize(n);
}

void Wavelet::DecompressFrame(const DawFrame& frame) {
  for (std::vector<float>& channel : channels) std::fill(channel.begin(), channel.end(), 0.0f);
  if (lzo_init() != LZO_E_OK) throw Error("LZO: Compressor failed to initialize.");
  const lzo_uint expected = (n + 1) * sizeof(float);
  for (std::size_t k = 0; k < daw::kChannelCount; ++k) {
    const std::vector<std::uint8_t>& stream = frame.channels[k];
    // The bounded decompressor never writes past the given room; a stream that wants more
    // reports an overrun, one that gives less leaves the length short.
    lzo_uint produced = expected;
    const int result = lzo1x_decompress_safe(stream.data(), stream.size(),
                                             reinterpret_cast<lzo_bytep>(channels[k].data()), &produced, nullptr);
    if (result != LZO_E_OK || produced != expected) throw Error("LZO: Error decompressing data.");
  }
}

void Wavelet::InverseTransform() {
  if (console) std::fprintf(console, "(%ux%u) ", width, height);
  for (std::vector<float>& channel : channels) {
    float* data = channel.data();
    // Each dimension runs on many lines at once, the lines side by side in memory so every
    // step is a sweep over consecutive values. The rows (x) first, a band of kBand rows at a
    // time turned on its side (small enough to stay in the cache), then turned back.
    if (width > 4)
      for (std::uint32_t y0 = 0; y0 < height; y0 += kBand) {
        const std::size_t rows = std::min<std::size_t>(kBand, height - y0);
        float* band = data + static_cast<std::size_t>(y0) * width;
        Transpose(band, turned.data(), width, rows);
        wavelet::InverseLanes(turned.data(), width, rows, stepOut.data());
        Transpose(turned.data(), band, rows, width);
      }
    // The columns (y): the rows of the channel are already side by side.
    if (height > 4) wavelet::InverseLanes(data, height, width, stepOut.data());
  }
}

void Wavelet::ToPixels(std::uint8_t* bits, std::size_t pitch) const {
  const float* b = channels[0].data();
  const float* g = channels[1].data();
  const float* r = channels[2].data();
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* p = bits + y * pitch;
    const std::size_t row = static_cast<std::size_t>(y) * width;
    for (std::uint32_t x = 0; x < width; ++x, p += 4) {
      const std::size_t q = row + x;
      p[0] = wavelet::SampleToByte(b[q]);
      p[1] = wavelet::SampleToByte(g[q]);
      p[2] = wavelet::SampleToByte(r[q]);
      p[3] = 255;
    }
  }
}

void Wavelet::ToBitmap(FIBITMAP* image) const {
  BYTE* bits = image ? FreeImage_GetBits(image) : nullptr;
  if (!bits) throw Error("Wavelet: Error getting surface pointer.");
  if (FreeImage_GetBPP(image) != 32 || FreeImage_GetWidth(image) < width || FreeImage_GetHeight(image) < height)
    throw Error("Wavelet: Picture does not fit.");
  ToPixels(bits, FreeImage_GetPitch(image));
}
