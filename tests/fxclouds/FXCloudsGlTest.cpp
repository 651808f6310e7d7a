// The clouds on a real GL context: the texture it uploads, the state it sets, and frames
// rendered into an 800 x 600 window through a 2.35:1 scope, read back and compared with
// committed references (tests/fixtures/README.md, section fxclouds).
#include <FreeImage.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fxclouds/FXClouds.h"
#include "fxclouds/Noise.h"
#include "support/GlContext.h"
#include "support/ReferenceImage.h"
#include "timeline/Timeline.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
// The scope of an 800 x 600 window in aspect mode 3 (2.35:1): 800 x 340 at y = 130.
constexpr int kScopeY = 130, kScopeHeight = 340;
// References are the frame shrunk 4 times (4 x 4 box average, rounded down): 200 x 150. A
// reference pixel counts as different when a channel is off by more than 12, and a frame
// fails when more than 1% of its pixels differ.
const reftest::ReferenceCheck kCloudCheck = {4, 12, 0.01, reftest::Rounding::Down};

// Compares a frame with its committed reference, or writes the reference when
// ZEPH_UPDATE_REFERENCES=1.
void ExpectMatchesReference(const std::vector<std::uint8_t>& rgb, const std::string& name) {
  const reftest::Picture frame{kWidth, kHeight, rgb};
  EXPECT_TRUE(reftest::MatchesReference(frame, std::string(ZEPH_TEST_FIXTURES) + "/fxclouds/" + name + ".png",
                                        "/tmp/" + name + "-actual.png", kCloudCheck))
      << name;
}

class FXCloudsGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEPH_REQUIRE_GL(context);
    fx.Load(nullptr);
  }

  // One frame as the timeline draws a block: the window cleared to black, the letterboxed
  // scope, the state saved, SetStates and SetProjection, then the block drawn either first
  // (no blending) or over what is there with additive blending.
  std::vector<std::uint8_t> Frame(std::uint32_t t, bool firstBlock, float alpha = 1.0f) {
    return Frame(fx, t, firstBlock, alpha);
  }
  std::vector<std::uint8_t> Frame(FXClouds& effect, std::uint32_t t, bool firstBlock, float alpha = 1.0f) {
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, kScopeY, kWidth, kScopeHeight);
    glPushAttrib(kSavedStateMask);
    effect.SetStates();
    effect.SetProjection(kWidth, kScopeHeight);
    glClear(GL_DEPTH_BUFFER_BIT);
    if (firstBlock) {
      glDisable(GL_BLEND);
    } else {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    }
    effect.SetAlpha(alpha);
    effect.Render(t);
    glPopAttrib();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return context.Read(0, 0, kWidth, kHeight);
  }

  static gltest::Rgb At(const std::vector<std::uint8_t>& rgb, int x, int y) {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
    return {p[0], p[1], p[2]};
  }

  // Pixels of the scope that are not black, and of the bars that are not.
  static void Coverage(const std::vector<std::uint8_t>& rgb, double& scopeLit, int& barsLit) {
    int lit = 0;
    barsLit = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const gltest::Rgb c = At(rgb, x, y);
        const bool on = c.r + c.g + c.b > 6;
        if (y >= kScopeY && y < kScopeY + kScopeHeight)
          lit += on;
        else
          barsLit += on;
      }
    scopeLit = double(lit) / (kWidth * kScopeHeight);
  }

  gltest::GlContext context{kWidth, kHeight};
  FXClouds fx;
};

TEST_F(FXCloudsGlTest, LoadUploadsTheNoiseAndBuildsTheLayers) {
  ASSERT_NE(fx.GetTexture(), 0u);
  EXPECT_TRUE(glIsTexture(fx.GetTexture()));
  ASSERT_NE(fx.GetTextureImage(), nullptr);
  EXPECT_EQ(FreeImage_GetBPP(fx.GetTextureImage()), 24u);
  EXPECT_EQ(fx.GetInterpolation(), fxclouds::kCosineInterpolation);

  // The texture holds the noise picture as grey, row 0 first.
  glBindTexture(GL_TEXTURE_2D, fx.GetTexture());
  GLint w = 0, h = 0, wrapS = 0, wrapT = 0, minFilter = 0, envMode = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(wrapS, GL_REPEAT);
  EXPECT_EQ(wrapT, GL_REPEAT);
  EXPECT_EQ(minFilter, GL_LINEAR);
  EXPECT_EQ(envMode, GL_MODULATE);  // the upload's mode replaces the GL_BLEND set before it
  std::vector<std::uint8_t> texels(32 * 32 * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
  const fxclouds::NoiseImage noise = fxclouds::GenerateNoiseImage(fxclouds::kCosineInterpolation);
  for (std::size_t i = 0; i < noise.size(); ++i) {
    ASSERT_EQ(texels[i * 3], noise[i]) << i;
    ASSERT_EQ(texels[i * 3 + 1], noise[i]) << i;
    ASSERT_EQ(texels[i * 3 + 2], noise[i]) << i;
  }

  const std::uint32_t cells[4] = {1, 2, 4, 8};
  for (std::uint32_t b = 0; b < 4; ++b) {
    const HeightGrid* grid = fx.GetLayerGrid(b);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->cols, cells[b]);
    EXPECT_EQ(grid->rows, cells[b]);
    EXPECT_EQ(grid->VertexCount(), (cells[b] + 1) * (cells[b] + 1));
    EXPECT_EQ(fx.GetLayerU(b).size(), grid->VertexCount());
    for (float height : grid->heights) EXPECT_EQ(height, 0.0f);
  }
  EXPECT_EQ(fx.GetLayerGrid(2)->x1, 7.0f);
  ASSERT_NE(fx.GetColourTrack(), nullptr);
  EXPECT_EQ(fx.GetColourTrack()->GetFrameCount(), 320u);
}

TEST_F(FXCloudsGlTest, SetStatesAndProjection) {
  glPushAttrib(kSavedStateMask);
  fx.SetStates();
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  GLint polygonMode[2] = {};
  glGetIntegerv(GL_POLYGON_MODE, polygonMode);
  EXPECT_EQ(polygonMode[0], GL_FILL);
  fx.SetProjection(kWidth, kScopeHeight);
  GLdouble m[16];
  glGetDoublev(GL_PROJECTION_MATRIX, m);
  const double aspect = double(kWidth) / kScopeHeight;
  const double f = 1.0 / std::tan(70.0 / aspect / 2 * M_PI / 180);  // 70 / aspect degrees vertically
  EXPECT_NEAR(m[5], f, 1e-6);  // GL keeps the matrix in single precision
  EXPECT_NEAR(m[0], f / aspect, 1e-6);
  EXPECT_NEAR(m[10], -101.0 / 99.0, 1e-6);  // near 1, far 100
  GLint matrixMode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
  EXPECT_EQ(matrixMode, GL_MODELVIEW);
  glPopAttrib();
}

// As the first block the nearest layer covers the scope, textured with the noise and tinted
// by the colour cycle; the bars stay black.
TEST_F(FXCloudsGlTest, FirstBlockFramesAreTintedNoise) {
  struct Case {
    std::uint32_t t;
    const char* reference;
    // Tint of the track key at t: which channel dominates which.
    int order[3];  // channel indices from strongest to weakest
  };
  const Case cases[] = {
      {3000, "clouds_first_3000", {1, 2, 0}},   // key 60: (-0.625, 1.125, 0.875), green over blue, no red
      {7000, "clouds_first_7000", {0, 1, 2}},   // key 140: (0.6875, 0.5, 0.15625)
      {10500, "clouds_first_10500", {1, 0, 2}},  // key 210: (0.3125, 1.875, 0.1875)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    const std::vector<std::uint8_t> rgb = Frame(c.t, true);
    double scopeLit = 0;
    int barsLit = 0;
    Coverage(rgb, scopeLit, barsLit);
    EXPECT_EQ(barsLit, 0);
    EXPECT_GT(scopeLit, 0.95);

    // Channel sums over the scope follow the tint, and the noise gives many grey levels.
    double sum[3] = {};
    std::set<int> levels;
    for (int y = kScopeY; y < kScopeY + kScopeHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const gltest::Rgb p = At(rgb, x, y);
        sum[0] += p.r;
        sum[1] += p.g;
        sum[2] += p.b;
        levels.insert(c.order[0] == 0 ? p.r : p.g);
      }
    EXPECT_GT(sum[c.order[0]], sum[c.order[1]] * 1.1);
    EXPECT_GT(sum[c.order[1]], sum[c.order[2]] * 1.1);
    EXPECT_GT(levels.size(), 60u);
    ExpectMatchesReference(rgb, c.reference);
  }
}

TEST_F(FXCloudsGlTest, StartsBlackBecauseTheColourCycleDoes) {
  const std::vector<std::uint8_t> rgb = Frame(0, true);
  EXPECT_EQ(gltest::CountPixels(rgb, {0, 0, 0}, 0), kWidth * kHeight);
}

// Blended over black, every layer adds its share (alpha (b + 1) / 8), so the far, finely
// tiled layers show through the near ones; half the alpha gives about half the light.
TEST_F(FXCloudsGlTest, BlendedLayersAddUp) {
  const std::vector<std::uint8_t> full = Frame(7000, false, 1.0f);
  double scopeLit = 0;
  int barsLit = 0;
  Coverage(full, scopeLit, barsLit);
  EXPECT_EQ(barsLit, 0);
  EXPECT_GT(scopeLit, 0.95);
  ExpectMatchesReference(full, "clouds_blended_7000");

  const std::vector<std::uint8_t> half = Frame(7000, false, 0.5f);
  double sumFull = 0, sumHalf = 0;
  for (std::size_t i = 0; i < full.size(); ++i) {
    sumFull += full[i];
    sumHalf += half[i];
  }
  EXPECT_NEAR(sumHalf / sumFull, 0.5, 0.05);
}

// Where each layer lies, read from the depth buffer along the middle row of the scope: the
// near tile enters from the left at 0.5 units per second, the others follow slower and
// further back; keypad minus pushes them all away.
TEST_F(FXCloudsGlTest, LayersSlideAndRecedeAsComputed) {
  struct Span {
    int fromX, toX;  // window columns (inclusive)
    double z;        // eye-space depth of the frontmost layer there
  };
  struct Case {
    std::uint32_t t;
    int keypadMinus;
    std::vector<Span> spans;
  };
  // Column of world x at depth z: 400 + 400 x / (0.625 |z|) (horizontal half-field 0.625).
  const Case cases[] = {
      // Layer 0 (z -1) right edge at x -0.25 -> column 240; layer 1 (z -2) right edge at
      // 1.0417 -> column 733; layer 2 (z -3) beyond.
      {1500, 0, {{0, 237, -1.0}, {243, 730, -2.0}, {736, 799, -3.0}}},
      // Two presses: every layer 1 further away.
      {1500, 2, {{0, 317, -2.0}, {323, 619, -3.0}, {625, 799, -4.0}}},
      // At 0 the near tile is still off screen; layer 1 ends at 0.667 -> column 613.
      {0, 0, {{0, 610, -2.0}, {616, 799, -3.0}}},
      // After 10 s the near tile covers everything.
      {10000, 0, {{0, 799, -1.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("t " + std::to_string(c.t) + " presses " + std::to_string(c.keypadMinus));
    FXClouds moved;
    moved.Load(nullptr);
    for (int i = 0; i < c.keypadMinus; ++i) moved.OnKey(0x4A);
    Frame(moved, c.t, true);
    std::vector<float> depth(kWidth);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, kScopeY + kScopeHeight / 2, kWidth, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    for (const Span& span : c.spans) {
      for (int x = span.fromX; x <= span.toX; ++x) {
        // Window depth back to eye z for near 1, far 100: ndc = A + B / z.
        const double ndc = 2.0 * depth[x] - 1.0;
        const double z = (200.0 / 99.0) / (ndc - 101.0 / 99.0);
        ASSERT_NEAR(z, span.z, 0.05) << "column " << x;
      }
    }
  }
}

}  // namespace
