// The "Wavelet" effect: its frame rule and length, where it reads its video, and frames drawn
// on a real GL context and read back.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../resources/PackTestUtil.h"
#include "../wavelet/WaveletTestUtil.h"
#include "fxwavelet/FXWavelet.h"
#include "sequence/Registry.h"
#include "support/GlContext.h"
#include "support/TempPack.h"
#include "timeline/Timeline.h"
#include "wavelet/Encoder.h"

using wavelettest::Bytes;
using wavelettest::ErrorOf;

namespace {

// Serves both as the name of the pack entry and as the effect's parameter; the two must match for
// Load to find the video.
const char kEntry[] = "C:\\Trabalho\\democode\\zephkit\\fxwavelet\\clip.daw";

struct Colour {
  std::uint8_t r, g, b;
};

// A W x H frame: the bottom half (rows 0 .. H/2-1 of the file) `bottom`, the top half `top`.
DawFrame TwoBandFrame(std::uint32_t w, std::uint32_t h, Colour bottom, Colour top) {
  // The cast comes first so that the size is computed in size_t, not in 32 bits.
  Bytes bgra(static_cast<std::size_t>(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const Colour& c = y < h / 2 ? bottom : top;
      std::uint8_t* p = &bgra[(y * w + x) * 4];
      // The encoder is given bytes in blue, green, red, alpha order, the reverse of the colour
      // fields.
      p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
    }
  // Rows are packed without padding, so the stride is exactly four bytes per pixel.
  return wavelet::EncodeFrame(bgra.data(), w * 4, w, h);
}

// A video of one flat colour per frame.
Bytes FlatVideo(std::uint32_t w, std::uint32_t h, const std::vector<Colour>& frames) {
  DawVideo video;
  std::memcpy(video.tag, "flat", 4);
  video.width = w;
  video.height = h;
  // Giving both bands the same colour makes the frame flat. An empty list gives a video with no
  // frames, which the load failure test relies on.
  for (const Colour& c : frames) video.frames.push_back(TwoBandFrame(w, h, c, c));
  return WriteDAW(video);
}

}  // namespace

TEST(FXWaveletFrames, FrameRuleAndLength) {
  // The frame is the time at 29.95 frames a second, truncated, then wrapped by the frame count. So
  // 1000 ms is 29.95, frame 29, while 1002 ms is 30.01, which wraps to 0 in a video of 30 frames.
  // Likewise 33 ms is 0.99 and 34 ms is 1.02, on either side of frame 1.
  const struct {
    std::uint32_t t, frames, expected;
  } cases[] = {
      {0, 30, 0},     {1000, 30, 29}, {1002, 30, 0},       {1000, 100, 29},     {33, 100, 0},
      {34, 100, 1},   {5000, 1, 0},   {4000000000u, 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fxwavelet::FrameAt(c.t, c.frames), c.expected) << c.t << " ms, " << c.frames << " frames";
  // 1 / 29.95 s per frame in single precision: 30 frames last 1001 ms.
  EXPECT_NEAR(fxwavelet::VideoSeconds(30), 1.0016695, 1e-6);
}

TEST(FXWaveletFrames, RegisteredWithItsParameterAndDefaults) {
  // Null host and pack are enough here because the effect is only constructed, not loaded or
  // drawn.
  const std::unique_ptr<FX> fx = CreateEffect("Wavelet", kEntry, nullptr, nullptr);
  ASSERT_NE(fx, nullptr);
  EXPECT_NE(dynamic_cast<FXWavelet*>(fx.get()), nullptr);
  EXPECT_STREQ(fx->GetName(), "Wavelet");
  EXPECT_STREQ(fx->GetParameter(), kEntry);
  EXPECT_EQ(fx->GetModeCount(), 1u);
  EXPECT_EQ(fx->GetMode(), 1u);
  // This is the length before Load, which replaces it with the length of the video.
  EXPECT_EQ(fx->GetLength(), 5000);
}

// Gives each test its own small GL context, and helpers that draw one frame and sample its pixels.
// Effects are locals of the test bodies, so they are destroyed while the context member still
// exists.
class FXWaveletGl : public ::testing::Test {
 protected:
  static constexpr int kSide = 64;

  void SetUp() override { ZEPH_REQUIRE_GL(context); }

  // One frame as the timeline draws a first block over the whole window.
  std::vector<std::uint8_t> Frame(FXWavelet& fx, std::uint32_t t) {
    glViewport(0, 0, kSide, kSide);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Saved and restored around the drawing so that the effect's states do not carry over into the
    // next frame, which may belong to another effect.
    glPushAttrib(kSavedStateMask);
    fx.SetStates();
    fx.SetProjection(kSide, kSide);
    // Comes after SetStates so that blending is off whatever that call set, and the colours read
    // back are the video's own.
    glDisable(GL_BLEND);
    fx.Render(t);
    glPopAttrib();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return context.Read(0, 0, kSide, kSide);
  }
  static gltest::Rgb At(const std::vector<std::uint8_t>& rgb, int x, int y) {
    // Three bytes per pixel, with row 0 at the bottom of the window: pixel (32, 32) starts at byte
    // (32 x 64 + 32) x 3 = 6240.
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kSide + x) * 3];
    return {p[0], p[1], p[2]};
  }

  gltest::GlContext context{kSide, kSide};
};

TEST_F(FXWaveletGl, ShowsTheFrameOfTheTimeFromThePackEntryBottomRowAtTheBottom) {
  DawVideo video;
  std::memcpy(video.tag, "band", 4);
  video.width = 16;
  video.height = 16;
  // The first two frames have unlike halves, so a picture drawn upside down would fail. The third
  // is flat and differs from both.
  video.frames.push_back(TwoBandFrame(16, 16, {255, 255, 255}, {0, 0, 0}));
  video.frames.push_back(TwoBandFrame(16, 16, {200, 0, 0}, {0, 0, 200}));
  video.frames.push_back(TwoBandFrame(16, 16, {0, 150, 0}, {0, 150, 0}));
  auto pack = OpenTempPack({{kEntry, WriteDAW(video)}});
  ASSERT_TRUE(pack);
  FXWavelet fx("Wavelet", kEntry, pack.get());
  fx.Load(nullptr);
  EXPECT_EQ(fx.GetLength(), 100);  // 3 frames of 1 / 29.95 s
  EXPECT_STREQ(fx.GetVideo().tag, "band");

  // Every frame shown announces its size.
  std::FILE* console = std::tmpfile();
  ASSERT_NE(console, nullptr);
  FXWavelet::SetConsole(console);
  Frame(fx, 0);
  // The same time again, to show that a repeated frame is announced too.
  Frame(fx, 0);
  // Detached before the file is closed, because the frames drawn further down would otherwise
  // announce themselves to a closed stream.
  FXWavelet::SetConsole(nullptr);
  std::rewind(console);
  char text[32] = {};
  const std::size_t read = std::fread(text, 1, sizeof text - 1, console);
  std::fclose(console);
  EXPECT_EQ(std::string(text, read), "(16x16) (16x16) ");

  const struct {
    std::uint32_t t;
    gltest::Rgb bottom, top;
  } cases[] = {
      {0, {255, 255, 255}, {0, 0, 0}},    // frame 0
      {40, {200, 0, 0}, {0, 0, 200}},     // 1.198 frames: frame 1
      {1000, {0, 150, 0}, {0, 150, 0}},   // frame 29, 29 mod 3 = 2
  };
  // The samples sit at rows 8 and 56, well away from the seam at row 32, where filtering could mix
  // the two bands.
  for (const auto& c : cases) {
    const auto rgb = Frame(fx, c.t);
    EXPECT_TRUE(gltest::Near(At(rgb, kSide / 2, kSide / 8), c.bottom, 3))
        << c.t << " ms, bottom " << gltest::ToString(At(rgb, kSide / 2, kSide / 8));
    EXPECT_TRUE(gltest::Near(At(rgb, kSide / 2, kSide - kSide / 8), c.top, 3))
        << c.t << " ms, top " << gltest::ToString(At(rgb, kSide / 2, kSide - kSide / 8));
  }
}

TEST_F(FXWaveletGl, ThirtyFramesLoopAtTheThirtiethAndTwoEffectsShareOneTexture) {
  // Only the first and last frames differ from the blue filler, so being one frame off at either
  // end of the loop shows blue.
  std::vector<Colour> thirty(30, Colour{0, 0, 90});
  thirty[0] = {90, 0, 0};
  thirty[29] = {0, 90, 0};
  packtest::ScratchDir dir;
  const std::string path = dir / "thirty.daw";
  packtest::WriteFile(path, FlatVideo(8, 8, thirty));
  FXWavelet first("Wavelet", path.c_str());  // no pack: from the file system
  first.Load(nullptr);
  // 30 / 29.95 s is 1001.67 ms, cut to whole milliseconds.
  EXPECT_EQ(first.GetLength(), 1001);
  EXPECT_TRUE(gltest::Near(At(Frame(first, 1000), 32, 32), {0, 90, 0}, 3));
  EXPECT_TRUE(gltest::Near(At(Frame(first, 1002), 32, 32), {90, 0, 0}, 3));

  // A second effect with a video of another size takes the texture slot over; both keep
  // showing their own frames.
  const std::uint32_t before = FXWavelet::SharedTexture();
  auto pack = OpenTempPack({{kEntry, FlatVideo(32, 16, {{250, 250, 0}})}});
  FXWavelet second("Wavelet", kEntry, pack.get());
  second.Load(nullptr);
  EXPECT_NE(FXWavelet::SharedTexture(), before);
  // Drawing second, first, then second again makes each effect take the texture back after the
  // other used it at a different size. Time 99999 still gives frame 0, as this video has only one.
  EXPECT_TRUE(gltest::Near(At(Frame(second, 7), 10, 10), {250, 250, 0}, 3));
  EXPECT_TRUE(gltest::Near(At(Frame(first, 0), 10, 10), {90, 0, 0}, 3));
  EXPECT_TRUE(gltest::Near(At(Frame(second, 99999), 60, 60), {250, 250, 0}, 3));
}

TEST_F(FXWaveletGl, LoadFailuresLeaveNothingHalfDone) {
  packtest::ScratchDir dir;
  // The name lies in a new scratch directory where nothing was written, so the file cannot exist.
  FXWavelet missing("Wavelet", (dir / "none.daw").c_str());
  EXPECT_EQ(ErrorOf([&] { missing.Load(nullptr); }), "LoadDAW: File not found.");
  missing.Render(0);  // nothing loaded: draws nothing

  auto pack = OpenTempPack({{kEntry, FlatVideo(8, 8, {})}});
  FXWavelet empty("Wavelet", kEntry, pack.get());
  // The entry itself is found and read; it is the length of zero, from no frames, that is refused.
  // The null decoder below shows that the failed Load left none behind.
  EXPECT_EQ(ErrorOf([&] { empty.Load(nullptr); }), "FX: Invalid length range.");
  EXPECT_EQ(empty.GetDecoder(), nullptr);

  // A frame whose stream is damaged fails when it is shown.
  DawVideo video;
  video.width = video.height = 8;
  video.frames.push_back(TwoBandFrame(8, 8, {1, 2, 3}, {4, 5, 6}));
  // Dropping the last byte cuts one channel's compressed stream short. Load still accepts the
  // video, so the error can come only from decoding the frame in Render.
  video.frames[0].channels[1].pop_back();
  auto damaged = OpenTempPack({{kEntry, WriteDAW(video)}});
  FXWavelet broken("Wavelet", kEntry, damaged.get());
  broken.Load(nullptr);
  // Render is called directly because, inside Frame, the exception would skip glPopAttrib and
  // leave the saved state on the stack.
  EXPECT_EQ(ErrorOf([&] { broken.Render(0); }), "LZO: Error decompressing data.");
}
