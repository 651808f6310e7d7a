/*
 * Builds a small greyscale picture by summing three noise octaves for each pixel and turning the
 * sum into a byte. Each octave blends four smoothed lattice values, and each of those averages
 * nine hashes, so one pixel costs 3 x 4 x 9 = 108 calls of Noise. Nothing is stored between calls,
 * so pixels can be computed in any order.
 */
#include "fxclouds/Noise.h"

#include <cmath>
#include <limits>

#include "base/Error.h"

namespace fxclouds {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr float kPersistence = 1.8f;

// Truncation toward zero of a real to a 32-bit integer. Values outside the integer range
// saturate (and NaN gives 0) instead of being undefined.
std::int32_t TruncateToInt(double v) {
  // NaN fails both range tests below and would reach the cast, so it has to be caught first.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace

double Noise(std::int32_t x, std::int32_t y, std::uint32_t f) {
  // Unsigned arithmetic: the wrap-around of the 32-bit hash is well defined and bit for bit
  // that of two's-complement integers.
  const std::uint32_t ux = static_cast<std::uint32_t>(x);
  const std::uint32_t uy = static_cast<std::uint32_t>(y);
  std::uint32_t n = 0;
  std::uint32_t m = 0;
  switch (f) {
    case 0:
      n = ux + 57u * uy;
      n = (n << 13) ^ n;
      m = n * (n * n * 15731u + 789221u) + 1376312589u;
      break;
    case 1:
      n = 83u * ux - uy;
      n = (n << 17) ^ n;
      m = n * (n * n * 12781u + 789221u) + 10597841u;
      break;
    case 2:
      // This variant multiplies by n once, not by n squared.
      n = 17u * ux + uy;
      n = (n << 11) ^ n;
      m = n * (n * 15731u + 789221u) + 1376312589u;
      break;
    case 3:
      n = 97u * (ux + uy);
      n = (n << 7) ^ n;
      m = n * (n * n * 19069u + 33191u) + 10328963u;
      break;
    default:
      throw Error("FXClouds: Wrong noise function number.");
  }
  // Clearing the top bit leaves 0 to 2^31 - 1, so the quotient stays below 2. At (0, 0) with
  // variant 0, n is 0 and m is 1376312589, giving 1 - 1.2818 = -0.2818.
  m &= 0x7FFFFFFFu;
  return 1.0 - static_cast<double>(m) / 1073741824.0;
}

float SmoothNoise(float x, float y, std::uint32_t f) {
  // The steps of 1 are taken in double because in float 16777216 + 1 rounds back to 16777216, and
  // the centre would become its own neighbour.
  const double rx = x;
  const double ry = y;
  const std::int32_t xm = TruncateToInt(rx - 1.0), xc = TruncateToInt(rx), xp = TruncateToInt(rx + 1.0);
  const std::int32_t ym = TruncateToInt(ry - 1.0), yc = TruncateToInt(ry), yp = TruncateToInt(ry + 1.0);
  const float corners = static_cast<float>((Noise(xm, ym, f) + Noise(xp, ym, f) + Noise(xm, yp, f) + Noise(xp, yp, f)) / 16.0);
  const float sides = static_cast<float>((Noise(xm, yc, f) + Noise(xp, yc, f) + Noise(xc, ym, f) + Noise(xc, yp, f)) / 8.0);
  const float centre = static_cast<float>(Noise(xc, yc, f) / 4.0);
  return corners + sides + centre;
}

float Interpolate(float a, float b, float w, std::int32_t interpolation) {
  switch (interpolation) {
    case kLinearInterpolation:
      return a * (1.0f - w) + b * w;
    case kCosineInterpolation: {
      // k runs from 0 to 1 with zero slope at both ends, so neighbouring cells meet without a
      // crease; w = 0.25 gives k = 0.146.
      const double k = (1.0 - std::cos(static_cast<double>(w) * kPi)) * 0.5;
      return static_cast<float>(a * (1.0 - k) + b * k);
    }
    default:
      return 0.0f;
  }
}

float InterpolatedNoise(float x, float y, std::uint32_t f, std::int32_t interpolation) {
  const std::int32_t ix = TruncateToInt(x);
  const std::int32_t iy = TruncateToInt(y);
  const float fx = x - static_cast<float>(ix);
  const float fy = y - static_cast<float>(iy);
  // Adding 1.0 makes the sum a double, so ix at the 32-bit maximum does not overflow.
  const float x0 = static_cast<float>(ix), x1 = static_cast<float>(ix + 1.0);
  const float y0 = static_cast<float>(iy), y1 = static_cast<float>(iy + 1.0);
  const float i1 = Interpolate(SmoothNoise(x0, y0, f), SmoothNoise(x1, y0, f), fx, interpolation);
  const float i2 = Interpolate(SmoothNoise(x0, y1, f), SmoothNoise(x1, y1, f), fx, interpolation);
  return Interpolate(i1, i2, fy, interpolation);
}

float PerlinNoise(float x, float y, float p, std::int32_t interpolation) {
  float total = 0.0f;
  for (std::uint32_t i = 0; i < 3; ++i) {
    const float frequency = static_cast<float>(std::pow(2.0, static_cast<double>(i)));
    // With p = 1.8 the weights are 1, 1.8 and 3.24: the finest octave counts most, and the sum
    // stays within about 6.04 either way.
    const float amplitude = static_cast<float>(std::pow(static_cast<double>(p), static_cast<double>(i)));
    total += InterpolatedNoise(x * frequency, y * frequency, i, interpolation) * amplitude;
  }
  return total;
}

std::uint8_t NoiseToByte(float value) {
  double v = static_cast<double>(value) * 64.0 + 128.0;
  if (v > 255.0) v = 255.0;
  if (!(v >= 0.0)) v = 0.0;  // below 0, and NaN
  return static_cast<std::uint8_t>(v);
}

NoiseImage GenerateNoiseImage(std::int32_t interpolation) {
  NoiseImage image{};
  for (int j = 0; j < kNoiseImageSize; ++j) {
    for (int k = 0; k < kNoiseImageSize; ++k) {
      // Whole pixel coordinates stay whole at frequencies 1, 2 and 4, so the blend weights are 0
      // and both schemes give the same picture. An unknown scheme gives 0 everywhere, hence a
      // uniform 128.
      const float value = PerlinNoise(static_cast<float>(k), static_cast<float>(j), kPersistence, interpolation);
      image[static_cast<std::size_t>(j * kNoiseImageSize + k)] = NoiseToByte(value);
    }
  }
  return image;
}

}  // namespace fxclouds
