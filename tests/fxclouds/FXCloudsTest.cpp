// The clouds effect without a window: construction, keys, the noise picture it fills, the
// colour cycle and where each layer sits over time.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "base/Error.h"
#include "fxclouds/CloudLayers.h"
#include "fxclouds/FXClouds.h"
#include "fxclouds/Noise.h"

using namespace fxclouds;

namespace {

TEST(FXCloudsTest, ConstructedAsRegistered) {
  FXClouds fx;
  EXPECT_STREQ(fx.GetName(), "Clouds");
  EXPECT_EQ(fx.GetLength(), 25000);
  EXPECT_EQ(fx.GetModeCount(), 0u);
  EXPECT_EQ(fx.GetMode(), 0u);
  EXPECT_EQ(fx.GetOffsetY(), -2.0f);
  EXPECT_EQ(fx.GetOffsetZ(), -1.0f);
  EXPECT_EQ(fx.GetColourTrack(), nullptr);
  EXPECT_EQ(fx.GetLayerGrid(0), nullptr);
  EXPECT_THROW(fx.SetMode(1), Error);
  // Nothing is drawn before Load (and no GL call is made).
  fx.Render(1000);

  // The empty noise picture: 32 x 32, 8 bits, grey palette.
  FIBITMAP* image = fx.GetNoiseImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(image), 32u);
  EXPECT_EQ(FreeImage_GetHeight(image), 32u);
  EXPECT_EQ(FreeImage_GetBPP(image), 8u);
  const RGBQUAD* palette = FreeImage_GetPalette(image);
  for (int i : {0, 1, 128, 254, 255}) {
    EXPECT_EQ(palette[i].rgbRed, i);
    EXPECT_EQ(palette[i].rgbGreen, i);
    EXPECT_EQ(palette[i].rgbBlue, i);
  }
}

TEST(FXCloudsTest, GenerateNoiseImageFillsStoredRowsInOrder) {
  FXClouds fx;
  fx.GenerateNoiseImage(kLinearInterpolation);
  EXPECT_EQ(fx.GetInterpolation(), kLinearInterpolation);
  fx.GenerateNoiseImage(kCosineInterpolation);
  EXPECT_EQ(fx.GetInterpolation(), kCosineInterpolation);
  const NoiseImage expected = GenerateNoiseImage(kCosineInterpolation);
  FIBITMAP* image = fx.GetNoiseImage();
  // Byte j * 32 + k of the pixel data: the first stored row is row 0.
  const BYTE* bits = FreeImage_GetBits(image);
  ASSERT_EQ(FreeImage_GetPitch(image), 32u);
  for (int i = 0; i < 32 * 32; ++i) ASSERT_EQ(bits[i], expected[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ(FreeImage_GetScanLine(image, 0)[3], 0);  // pixel (3, 0) is saturated black
}

TEST(FXCloudsTest, KeypadMovesLayersAlongZ) {
  struct Case {
    std::uint8_t keys[4];
    float offsetZ;
  };
  const Case cases[] = {
      {{0x4A, 0x4A, 0, 0}, -2.0f},     // keypad minus twice: the nearest layer at z = -2
      {{0x4E, 0, 0, 0}, -0.5f},        // keypad plus
      {{0x4E, 0x4A, 0x4E, 0x4E}, 0.0f},
      {{0x21, 0x36, 0x01, 0x4B}, -1.0f},  // other keys ignored
  };
  for (const Case& c : cases) {
    FXClouds fx;
    for (std::uint8_t key : c.keys)
      if (key) fx.OnKey(key);
    EXPECT_EQ(fx.GetOffsetZ(), c.offsetZ) << int(c.keys[0]);
    EXPECT_EQ(fx.GetOffsetY(), -2.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(LayerTranslation(0, 0, fx.GetOffsetY(), fx.GetOffsetZ()).z), c.offsetZ);
  }
}

TEST(FXCloudsTest, ColourTrackAtItsKeyFrames) {
  const auto track = CreateColourTrack();
  EXPECT_EQ(track->GetFrameCount(), 320u);
  EXPECT_EQ(track->GetKeyCount(), 5u);
  struct Key {
    std::uint32_t frame;
    float r, g, b;
  };
  const Key keys[] = {
      {0, 0.0f, 0.0f, 0.0f},        {60, -0.625f, 1.125f, 0.875f}, {140, 0.6875f, 0.5f, 0.15625f},
      {210, 0.3125f, 1.875f, 0.1875f}, {319, 0.0f, 0.0f, 0.0f},
  };
  for (const Key& k : keys) {
    const Vector& v = track->GetFrame(k.frame).value;
    EXPECT_FLOAT_EQ(v.x, k.r) << k.frame;
    EXPECT_FLOAT_EQ(v.y, k.g) << k.frame;
    EXPECT_FLOAT_EQ(v.z, k.b) << k.frame;
  }
  // Between keys the colour moves on a spline: frame 30 lies strictly between black and the
  // second key in green.
  const Vector& mid = track->GetFrame(30).value;
  EXPECT_GT(mid.y, 0.1f);
  EXPECT_LT(mid.y, 1.125f);
}

TEST(FXCloudsTest, ColourFrameRunsAtTwentyPerSecondAndWraps) {
  struct Case {
    std::uint32_t t, frame;
  };
  const Case cases[] = {
      {0, 0},       {49, 0},     {50, 1},       {3000, 60},    {7000, 140},  {10500, 210},
      {15950, 319}, {16000, 0},  {19000, 60},   {0xFFFFFFFFu, 85899345u % 320u},
  };
  for (const Case& c : cases) EXPECT_EQ(ColourFrame(c.t, 320), c.frame) << c.t;
}

TEST(FXCloudsTest, LayersSlideAtTheirOwnSpeedAndFadeWithDepth) {
  struct Case {
    std::uint32_t t, b;
    double x;
  };
  const Case cases[] = {
      {0, 0, -1.0},     {0, 3, -1.0},   {10000, 0, 4.0},  {10000, 1, 1.5},
      {10000, 2, 0.6665},  // 10000 div 3 = 3333 (integer division)
      {10000, 3, 0.25}, {3, 3, -1.0},   {7, 3, -0.9995},
  };
  for (const Case& c : cases) {
    const LayerPosition p = LayerTranslation(c.t, c.b, -2.0f, -1.0f);
    EXPECT_NEAR(p.x, c.x, 1e-12) << "t " << c.t << " layer " << c.b;
    EXPECT_EQ(p.y, -2.0);
    EXPECT_EQ(p.z, -1.0 - c.b);
  }
  const float alphas[4] = {0.125f, 0.25f, 0.375f, 0.5f};
  for (std::uint32_t b = 0; b < kLayerCount; ++b) {
    EXPECT_FLOAT_EQ(LayerAlpha(1.0f, b), alphas[b]);
    EXPECT_FLOAT_EQ(LayerAlpha(0.5f, b), alphas[b] / 2);
  }
}

TEST(FXCloudsTest, LayerCoordinatesRepeatOncePerTile) {
  for (const LayerShape& shape : kLayerShapes) {
    std::vector<float> u, v;
    FillLayerCoordinates(shape.cells, u, v);
    const std::uint32_t side = shape.cells + 1;
    ASSERT_EQ(u.size(), side * side);
    ASSERT_EQ(v.size(), side * side);
    EXPECT_EQ(u[side * side - 1], static_cast<float>(shape.cells));
    EXPECT_EQ(v[side * side - 1], static_cast<float>(shape.cells));
    EXPECT_EQ(u[1], 1.0f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(u[side], 0.0f);
    EXPECT_EQ(v[side], 1.0f);
  }
  EXPECT_EQ(kLayerShapes[2].x1, 7.0f);  // the third layer reaches further right
}

}  // namespace
