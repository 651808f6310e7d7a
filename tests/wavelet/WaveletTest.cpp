// The wavelet codec without a window: the transform, the decoder's streams and clamping, and
// encode -> decode round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <limits>
#include <string>
#include <vector>

#include "WaveletTestUtil.h"
#include "wavelet/Daw.h"
#include "wavelet/Encoder.h"
#include "wavelet/Wavelet.h"

using namespace wavelettest;

namespace {

// Decodes a frame into BGRA pixels (bottom row first) as the player does.
Bytes Decode(const DawFrame& frame, std::uint32_t width, std::uint32_t height) {
  Wavelet decoder(width, height);
  decoder.SetConsole(nullptr);
  decoder.DecompressFrame(frame);
  decoder.InverseTransform();
  Bytes bgra(static_cast<std::size_t>(width) * height * 4);
  decoder.ToPixels(bgra.data(), width * 4);
  return bgra;
}

// A frame whose three channels hold the given coefficients (each W * H values) exactly.
DawFrame RawFrame(const std::vector<float>& blue, const std::vector<float>& green, const std::vector<float>& red) {
  DawFrame frame;
  const std::vector<float>* channels[] = {&blue, &green, &red};
  for (int k = 0; k < 3; ++k) {
    std::vector<float> values = *channels[k];
    values.push_back(0.0f);
    frame.channels[k] = Stream(values);
  }
  return frame;
}

}  // namespace

TEST(WaveletRoundTrip, EveryChannelValueComesBackWithinOneStep) {
  const struct {
    std::uint32_t width, height;
  } sizes[] = {{4, 4}, {8, 8}, {16, 4}, {4, 16}, {32, 8}, {2, 64}, {64, 64}};
  unsigned seed = 1;
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const Bytes picture = RandomPicture(size.width, size.height, seed++);
    DawVideo video;
    video.width = size.width;
    video.height = size.height;
    video.frames.push_back(wavelet::EncodeFrame(picture.data(), size.width * 4, size.width, size.height));
    const Bytes file = WriteDAW(video);
    const DawVideo read = ParseDAW(file.data(), file.size());
    ASSERT_EQ(read.frameCount, 1u);
    const Bytes decoded = Decode(read.frames[0], size.width, size.height);
    ASSERT_EQ(decoded.size(), picture.size());
    int worst = 0;
    for (std::size_t i = 0; i < picture.size(); ++i) worst = std::max(worst, std::abs(decoded[i] - picture[i]));
    EXPECT_LE(worst, 1);
  }
}

TEST(WaveletRoundTrip, DroppingCoefficientsKeepsTheirFractionAndTheLargest) {
  std::vector<float> values;
  for (int i = 0; i < 16; ++i) values.push_back(static_cast<float>((i % 2 ? -1 : 1) * (i + 1)));
  std::vector<float> quarter = values;
  wavelet::KeepLargest(quarter.data(), quarter.size(), 0.25);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(quarter[i], i >= 12 ? values[i] : 0.0f) << i;
  std::vector<float> all = values;
  wavelet::KeepLargest(all.data(), all.size(), 1.0);
  EXPECT_EQ(all, values);

  // A smooth picture keeps its look with a tenth of its coefficients.
  const std::uint32_t side = 32;
  Bytes picture(side * side * 4);
  for (std::uint32_t y = 0; y < side; ++y)
    for (std::uint32_t x = 0; x < side; ++x)
      for (int k = 0; k < 4; ++k)
        picture[(y * side + x) * 4 + k] = static_cast<std::uint8_t>(k == 3 ? 255 : 4 * x + 2 * y);
  const Bytes decoded = Decode(wavelet::EncodeFrame(picture.data(), side * 4, side, side, 0.1), side, side);
  double error = 0;
  for (std::size_t i = 0; i < picture.size(); ++i) error += std::abs(decoded[i] - picture[i]);
  EXPECT_LT(error / static_cast<double>(picture.size()), 4.0);
}

TEST(WaveletTransform, InverseOfPureSmoothCoefficientsIsFlatAndEveryPixelIsFilled) {
  // Forward D4 of a constant c over 8 values: 2c in the two coarsest smooth values, zero
  // detail. Rows and columns both: 4c at positions (0,0), (1,0), (0,1), (1,1).
  const std::uint32_t w = 8, h = 8;
  std::vector<float> coefficients(w * h, 0.0f);
  for (int i : {0, 1, 8, 9}) coefficients[i] = 4.0f * 100.0f;
  const Bytes bgra = Decode(RawFrame(coefficients, coefficients, coefficients), w, h);
  for (std::size_t q = 0; q < w * h; ++q) {
    // Each is 100 up to rounding: truncation gives 99 or 100.
    EXPECT_GE(bgra[q * 4], 99) << q;
    EXPECT_LE(bgra[q * 4], 100) << q;
    EXPECT_EQ(bgra[q * 4 + 3], 255) << q;
  }
}

TEST(WaveletTransform, ADimensionOfFourIsLeftAlone) {
  // W = 4: the rows are not transformed, only the columns (H = 8); with H = 4 as well nothing is.
  std::vector<float> coefficients(4 * 8);
  for (std::size_t i = 0; i < coefficients.size(); ++i) coefficients[i] = static_cast<float>(i * 7 % 23) + 0.25f;

  Wavelet tall(4, 8);
  tall.SetConsole(nullptr);
  tall.DecompressFrame(RawFrame(coefficients, coefficients, coefficients));
  tall.InverseTransform();
  std::vector<double> w(8);
  for (std::uint32_t x = 0; x < 4; ++x) {
    float column[8];
    for (int y = 0; y < 8; ++y) column[y] = coefficients[x + 4 * y];
    wavelet::InverseLine(column, 8, w.data());
    for (int y = 0; y < 8; ++y) EXPECT_EQ(tall.Channel(1)[x + 4 * y], column[y]) << x << "," << y;
  }

  std::vector<float> square(coefficients.begin(), coefficients.begin() + 16);
  Wavelet small(4, 4);
  small.SetConsole(nullptr);
  small.DecompressFrame(RawFrame(square, square, square));
  small.InverseTransform();
  for (int q = 0; q < 16; ++q) EXPECT_EQ(small.Channel(2)[q], square[q]) << q;
}

TEST(WaveletTransform, TheDecoderGivesExactlyTheLineByLineTransform) {
  // The decoder runs all lines of a dimension at once; every value must be bit for bit what
  // one line at a time (rows, then columns) gives.
  const struct {
    std::uint32_t width, height;
  } sizes[] = {{8, 8}, {32, 16}, {16, 64}, {4, 32}, {64, 2}, {128, 128}};
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-300.0f, 300.0f);
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    std::vector<float> channels[3];
    for (auto& c : channels)
      for (std::uint32_t q = 0; q < size.width * size.height; ++q) c.push_back(value(random));
    Wavelet decoder(size.width, size.height);
    decoder.SetConsole(nullptr);
    decoder.DecompressFrame(RawFrame(channels[0], channels[1], channels[2]));
    decoder.InverseTransform();
    for (int k = 0; k < 3; ++k) {
      wavelet::InverseTransform(channels[k].data(), size.width, size.height);
      EXPECT_EQ(0, std::memcmp(decoder.Channel(k), channels[k].data(), channels[k].size() * sizeof(float))) << k;
    }
  }
}

TEST(WaveletTransform, AnnouncesTheSizeOnEveryCall) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  Wavelet decoder(8, 4);
  decoder.SetConsole(out);
  decoder.InverseTransform();
  decoder.InverseTransform();
  std::rewind(out);
  char text[64] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, out);
  std::fclose(out);
  EXPECT_EQ(std::string(text, n), "(8x4) (8x4) ");
}

TEST(WaveletPixels, SamplesAreClampedAsTheFormatSays) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float sample;
    int byte;
  } cases[] = {{-0.5f, 0},    {-inf, 0},     {0.0f, 0},      {0.99f, 0},   {127.7f, 127}, {254.99f, 254},
               {255.0f, 255}, {255.5f, 255}, {256.0f, 255},  {300.0f, 255}, {300.01f, 0}, {1e9f, 0},
               {inf, 0},      {nan, 0}};
  for (const auto& c : cases) EXPECT_EQ(wavelet::SampleToByte(c.sample), c.byte) << c.sample;

  // Through the decoder (4 x 4: nothing transformed): channel 0 is blue, 2 red, the first row
  // in memory is the file's first row, and the last pixel (top right) gets its value too.
  std::vector<float> blue(16, 10.0f), green(16, 280.0f), red(16, 301.0f);
  blue[15] = 77.0f;
  red[0] = nan;
  red[1] = 42.9f;
  const Bytes bgra = Decode(RawFrame(blue, green, red), 4, 4);
  EXPECT_EQ((Bytes{bgra.begin(), bgra.begin() + 8}), (Bytes{10, 255, 0, 255, 10, 255, 42, 255}));
  EXPECT_EQ((Bytes{bgra.end() - 4, bgra.end()}), (Bytes{77, 255, 0, 255}));
}

TEST(WaveletStreams, OnlyAStreamOfExactlyTheFrameSizeIsAccepted) {
  const std::vector<float> exact(4 * 4 + 1, 1.0f);
  const Bytes good = Stream(exact);
  const struct {
    const char* what;
    Bytes stream;
  } bad[] = {
      {"one value short", Stream(std::vector<float>(16, 1.0f))},
      {"one value long", Stream(std::vector<float>(18, 1.0f))},
      {"empty", Bytes()},
      {"not LZO", Bytes(40, 0xAB)},
      {"cut short", Bytes(good.begin(), good.end() - 3)},
  };
  for (const auto& c : bad)
    for (int channel = 0; channel < 3; ++channel) {
      SCOPED_TRACE(std::string(c.what) + ", channel " + std::to_string(channel));
      DawFrame frame;
      for (auto& s : frame.channels) s = good;
      frame.channels[channel] = c.stream;
      Wavelet decoder(4, 4);
      EXPECT_EQ(ErrorOf([&] { decoder.DecompressFrame(frame); }), "LZO: Error decompressing data.");
    }
}

TEST(WaveletPixels, APictureWithoutPixelsIsRefused) {
  Wavelet decoder(4, 4);
  EXPECT_EQ(ErrorOf([&] { decoder.ToBitmap(nullptr); }), "Wavelet: Error getting surface pointer.");
  EXPECT_EQ(ErrorOf([] { Wavelet(65536, 65536); }), "Wavelet: Picture size too large.");
}
