// The clouds' value noise against values computed independently from its definition
// (tests/fixtures/fxclouds/noise_reference.py prints them).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>

#include "base/Error.h"
#include "fxclouds/Noise.h"

using namespace fxclouds;

namespace {

TEST(CloudNoiseTest, HashVariantsMatchReference) {
  struct Case {
    std::int32_t x, y;
    std::uint32_t f;
    double expected;
  };
  // The first wrap-around case works out as x + 57 y = 58 * (2^31 - 1) = 29 * 2^32 - 58, which
  // leaves -58 in 32 bits, just as -1 + 57 * -1 does.
  const Case cases[] = {
      {0, 0, 0, -0.2817909838631749},  // 1 - 1376312589 / 2^30
      {1, 0, 0, -0.22637305129319429},
      {0, 1, 0, 0.20434398483484983},
      {-1, -1, 0, -0.9739830968901515},
      {0, 0, 1, 0.99012999143451452},
      {5, 7, 1, 0.53682308550924063},
      {0, 0, 2, -0.2817909838631749},  // same addend as variant 0, n = 0
      {5, 7, 2, 0.93348275776952505},  // n multiplied once, not squared
      {0, 0, 3, 0.99038040358573198},
      {5, 7, 3, -0.97550692316144705},
      // 32-bit wrap-around: x + 57 y wraps to the same n as (-1, -1).
      {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(), 0,
       -0.9739830968901515},
      {std::numeric_limits<std::int32_t>::min(), 3, 1, -0.40333965700119734},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(Noise(c.x, c.y, c.f), c.expected) << c.x << "," << c.y << " variant " << c.f;
  // Dividing by 2^30 and subtracting from 1 are both exact in a double, so this compares with
  // plain equality instead of the few units in the last place EXPECT_DOUBLE_EQ allows.
  EXPECT_EQ(Noise(0, 0, 0), 1.0 - 1376312589.0 / 1073741824.0);
}

TEST(CloudNoiseTest, HashStaysInRangeAndRepeats) {
  for (std::uint32_t f = 0; f < 4; ++f) {
    for (std::int32_t y = -40; y < 40; y += 3) {
      for (std::int32_t x = -40; x < 40; x += 7) {
        const double n = Noise(x, y, f);
        // The bounds differ on purpose: 1 - v / 2^30 with v from 0 to 2^31 - 1 reaches 1 at v = 0
        // but stops 2^-30 short of -1.
        EXPECT_GT(n, -1.0);
        EXPECT_LE(n, 1.0);
        EXPECT_EQ(n, Noise(x, y, f));
      }
    }
  }
}

TEST(CloudNoiseTest, VariantAboveThreeRaises) {
  // Covers the first number past the valid 0 to 3, and the largest one, which is what -1 becomes
  // when passed as unsigned.
  for (std::uint32_t f : {4u, 17u, 0xFFFFFFFFu}) {
    try {
      Noise(0, 0, f);
      ADD_FAILURE() << "variant " << f << " accepted";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "FXClouds: Wrong noise function number.");
    }
  }
  // SmoothNoise hands its variant on to the hash, so the error has to come through it to the
  // caller.
  EXPECT_THROW(SmoothNoise(1.0f, 1.0f, 4), Error);
}

TEST(CloudNoiseTest, SmoothNoiseMatchesReference) {
  struct Case {
    float x, y;
    std::uint32_t f;
    float expected;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0, 0.00742983073f},
      {3.0f, 4.0f, 1, 0.238743469f},
      // Neighbours truncated toward zero: x - 1 = -1.5 -> -1, x = -0.5 -> 0, x + 1 = 0.5 -> 0.
      {-0.5f, 2.5f, 2, 0.40571636f},
      {10.0f, 20.0f, 3, -0.0980170071f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(SmoothNoise(c.x, c.y, c.f), c.expected) << c.x << "," << c.y;
  // The same blend written out for one point.
  const double expected = (Noise(2, 2, 1) + Noise(4, 2, 1) + Noise(2, 4, 1) + Noise(4, 4, 1)) / 16 +
                          (Noise(2, 3, 1) + Noise(4, 3, 1) + Noise(3, 2, 1) + Noise(3, 4, 1)) / 8 + Noise(3, 3, 1) / 4;
  // The weights add up to 4/16 + 4/8 + 1/4 = 1, so smoothing keeps the hash's range. The tolerance
  // leaves room for single-precision rounding against a sum made in double.
  EXPECT_NEAR(SmoothNoise(3.0f, 3.0f, 1), expected, 1e-6);
}

TEST(CloudNoiseTest, InterpolateLinearCosineAndUnknown) {
  struct Case {
    float a, b, w;
    std::int32_t interpolation;
    float expected;
  };
  // Both schemes agree at w = 0, 0.5 and 1, so only the w = 0.25 rows tell them apart: linear
  // gives 2 + 4 * 0.25 = 3, while cosine moves just 0.146 of the way. An unknown scheme number
  // yields 0 and does not throw, unlike an unknown hash variant.
  const Case cases[] = {
      {2.0f, 6.0f, 0.0f, kLinearInterpolation, 2.0f},  {2.0f, 6.0f, 0.25f, kLinearInterpolation, 3.0f},
      {2.0f, 6.0f, 1.0f, kLinearInterpolation, 6.0f},  {2.0f, 6.0f, 0.0f, kCosineInterpolation, 2.0f},
      {2.0f, 6.0f, 0.5f, kCosineInterpolation, 4.0f},  {-1.0f, 3.0f, 0.5f, kCosineInterpolation, 1.0f},
      {2.0f, 6.0f, 1.0f, kCosineInterpolation, 6.0f},
      // cos(pi / 4): k = (1 - 0.70710678) / 2 = 0.14644661
      {0.0f, 1.0f, 0.25f, kCosineInterpolation, 0.146446609f},
      {2.0f, 6.0f, 0.5f, 2, 0.0f},                     {2.0f, 6.0f, 0.5f, -1, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Interpolate(c.a, c.b, c.w, c.interpolation), c.expected, 1e-6)
        << c.a << " " << c.b << " w " << c.w << " interpolation " << c.interpolation;
}

TEST(CloudNoiseTest, InterpolatedAndPerlinNoiseMatchReference) {
  EXPECT_FLOAT_EQ(InterpolatedNoise(0.25f, 0.75f, 0, kLinearInterpolation), 0.0611127019f);
  EXPECT_FLOAT_EQ(InterpolatedNoise(0.25f, 0.75f, 0, kCosineInterpolation), 0.0914896503f);
  // At x = 3.5 the weight is 0.5 under both schemes, so this result and the linear one below
  // differ only through the y weight, 0.25 against 0.146.
  EXPECT_FLOAT_EQ(InterpolatedNoise(3.5f, 1.25f, 2, kCosineInterpolation), -0.00508338679f);
  EXPECT_FLOAT_EQ(InterpolatedNoise(3.5f, 1.25f, 2, kLinearInterpolation), -0.0189210027f);
  // On a lattice point the interpolation weights are 0: the smoothed noise itself.
  for (std::int32_t interpolation : {kLinearInterpolation, kCosineInterpolation})
    EXPECT_EQ(InterpolatedNoise(6.0f, 9.0f, 1, interpolation), SmoothNoise(6.0f, 9.0f, 1));

  // With p = 1.8 the later octaves weigh more: 1 + 1.8 + 3.24 = 6.04 in total. Results can
  // therefore leave -1 to 1, as here, and the byte mapping has to saturate.
  EXPECT_FLOAT_EQ(PerlinNoise(0.0f, 0.0f, 1.8f, kCosineInterpolation), 1.12222075f);
  EXPECT_FLOAT_EQ(PerlinNoise(7.0f, 3.0f, 1.8f, kCosineInterpolation), 0.629528761f);
  // Only octave 0 interpolates at this point; doubling moves the next two to (5, 1) and (10, 2),
  // which are lattice points.
  EXPECT_FLOAT_EQ(PerlinNoise(2.5f, 0.5f, 1.8f, kCosineInterpolation), -0.814768314f);
  // Octave i uses hash variant i at 2^i times the coordinates, weighted by p^i.
  const float p = 0.5f;
  const float expected = SmoothNoise(3, 5, 0) + SmoothNoise(6, 10, 1) * 0.5f + SmoothNoise(12, 20, 2) * 0.25f;
  EXPECT_FLOAT_EQ(PerlinNoise(3.0f, 5.0f, p, kLinearInterpolation), expected);
}

TEST(CloudNoiseTest, PixelMappingSaturates) {
  struct Case {
    float value;
    int expected;
  };
  // The values in range follow 128 + 64 * value with the fraction dropped: 1.98 gives 254.72, so
  // 254, and -0.0078125 gives 127.5, so 127. NaN needs a defined result of its own, since
  // converting it to an integer is undefined in C++.
  const Case cases[] = {
      {0.0f, 128},      {1.0f, 192},   {1.98f, 254},  {1.984375f, 255}, {6.0f, 255}, {-1.98f, 1},
      {-1.99f, 0},      {-2.0f, 0},    {-6.0f, 0},    {0.0078125f, 128}, {-0.0078125f, 127},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(NoiseToByte(c.value), c.expected) << c.value;
}

TEST(CloudNoiseTest, NoiseImageMatchesReference) {
  const NoiseImage image = GenerateNoiseImage(kCosineInterpolation);
  EXPECT_EQ(crc32(0L, image.data(), static_cast<uInt>(image.size())), 0xA8E033F3u);
  // The sum ignores order while the checksum does not, so a checksum that fails alone hints at
  // moved pixels rather than changed values.
  EXPECT_EQ(std::accumulate(image.begin(), image.end(), 0), 129223);
  struct Pixel {
    int k, j, value;
  };
  // The corners (31, 0) and (0, 31) hold different values, 167 and 110, so swapping rows and
  // columns would show here.
  const Pixel pixels[] = {{0, 0, 199}, {1, 0, 68}, {3, 0, 0}, {31, 0, 167}, {0, 31, 110}, {31, 31, 75}, {17, 9, 96}};
  for (const Pixel& p : pixels) EXPECT_EQ(image[p.j * 32 + p.k], p.value) << p.k << "," << p.j;
  // The mapping saturates at both ends for a few pixels.
  EXPECT_EQ(std::count(image.begin(), image.end(), 255), 6);
  EXPECT_EQ(std::count(image.begin(), image.end(), 0), 7);
  // Every sample lies on a lattice point, so the interpolation scheme changes nothing, and
  // there is no seed: the picture is the same every time.
  EXPECT_EQ(GenerateNoiseImage(kLinearInterpolation), image);
  EXPECT_EQ(GenerateNoiseImage(kCosineInterpolation), image);
}

}  // namespace
