// The "Wobbler" effect on a real GL context: construction from a pack holding a generated
// picture, the mode switches whose state carries over between frames, the colour of each
// layer, and every mode drawn into an 800 x 600 window with the 2.35:1 scope as the
// timeline composes a first block, checked for colour, coverage, black bars and against a
// reference picture.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "base/Error.h"
#include "fxgrid/Deform.h"
#include "fxgrid/GridTestUtil.h"
#include "fxwobbler/FXWobbler.h"
#include "fxwobbler/Wobble.h"
#include "support/GlContext.h"
#include "timeline/Timeline.h"

namespace {

using gridtest::Census;
using gridtest::Picture;

constexpr int kWidth = 800, kHeight = 600;
constexpr int kScopeY0 = 130, kScopeY1 = 470;  // the 800 x 340 scope
const char* const kImageName = "C:\\Trabalho\\democode\\zephkit\\fxwobbler\\test.jpg";

// A neutral picture (white and grey squares crossed by dark rings), so the colour of the
// sheet is the colour of the track.
gridtest::Bytes NeutralPicture() {
  return gridtest::MakeJpeg([](int x, int y) {
    const double d = std::hypot(x - 128.0, y - 128.0);
    if (std::fmod(d, 24.0) < 4.0) return gridtest::Rgb8{40, 40, 40};
    const std::uint8_t v = ((x / 32) + (y / 32)) % 2 ? 255 : 150;
    return gridtest::Rgb8{v, v, v};
  });
}

GLfloat CurrentColour(int k) {
  GLfloat c[4];
  glGetFloatv(GL_CURRENT_COLOR, c);
  return c[k];
}

class WobblerFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEPH_REQUIRE_GL(gl);
    timeline.SetReleaseMode(true);
    timeline.SetScope(3, kWidth, kHeight);  // 800 x 340 at y = 130
    pack = gridtest::OpenPack({{kImageName, NeutralPicture()}});
  }
  void TearDown() override {
    if (pushed) {
      glMatrixMode(GL_MODELVIEW);
      glPopAttrib();
    }
  }

  std::unique_ptr<FXWobbler> NewEffect() {
    auto fx = std::make_unique<FXWobbler>("Wobbler", kImageName, pack.get());
    fx->Load(nullptr);
    MakeCurrent(*fx);
    return fx;
  }
  void MakeCurrent(FX& fx) {
    if (pushed) glPopAttrib();
    glPushAttrib(kSavedStateMask);
    pushed = true;
    fx.SetStates();
    fx.SetProjection(timeline.GetScopeWidth(), timeline.GetScopeHeight());
  }

  // One frame as the timeline draws a first block: whole window cleared, blending off.
  Picture Draw(FX& fx, std::uint32_t mode, std::uint32_t ms, float alpha = 1.0f) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_BLEND);
    if (mode != 0) fx.SetMode(mode);
    fx.SetAlpha(alpha);
    fx.Render(ms);
    Picture p;
    p.width = kWidth;
    p.height = kHeight;
    p.rgb = gl.Read(0, 0, kWidth, kHeight);
    return p;
  }

  gltest::GlContext gl{kWidth, kHeight};
  Timeline timeline;
  std::unique_ptr<Slacker> pack;
  bool pushed = false;
};

TEST_F(WobblerFrame, ConstructionReadsThePictureAndSetsNameLengthAndModes) {
  FXWobbler fx("Wobbler", kImageName, pack.get());
  EXPECT_STREQ(fx.GetName(), "Wobbler");
  EXPECT_STREQ(fx.GetParameter(), kImageName);
  EXPECT_EQ(fx.GetLength(), 180000);
  EXPECT_EQ(fx.GetModeCount(), 7u);
  EXPECT_EQ(fx.GetMode(), 4u);
  EXPECT_TRUE(fx.GetColourFlag());
  ASSERT_NE(fx.GetImage(), nullptr);
  EXPECT_EQ(fx.GetImage()->GetWidth(), 256u);
  EXPECT_EQ(fx.GetColourTrack(), nullptr);
  fx.Render(1000);  // before Load there is nothing to draw, and nothing breaks
  EXPECT_THROW(fx.SetMode(8), Error);

  try {
    FXWobbler missing("Wobbler", "C:\\Trabalho\\democode\\zephkit\\fxwobbler\\absent.jpg", pack.get());
    ADD_FAILURE() << "no error for a picture missing from the pack";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Map: File does not exist in memory.");
  }

  // A picture that does not decode is not an error: the sheet is drawn in its colour alone.
  auto broken = gridtest::OpenPack({{kImageName, gridtest::Bytes(100, 3)}});
  FXWobbler plain("Wobbler", kImageName, broken.get());
  EXPECT_EQ(plain.GetImage()->GetBitmap(), nullptr);
  plain.Load(nullptr);
  MakeCurrent(plain);
  const Census census = gridtest::Count(Draw(plain, 1, 3000), kScopeY0, kScopeY1);
  EXPECT_GT(census.litShare, 0.3);
}

TEST_F(WobblerFrame, LoadBuildsTheGridAndTheColourTrack) {
  auto fx = NewEffect();
  const HeightGrid* grid = fx->GetGrid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->cols, 31u);
  EXPECT_EQ(grid->rows, 31u);
  EXPECT_EQ(grid->y0, 10.0f);
  EXPECT_EQ(grid->y1, -10.0f);
  ASSERT_NE(fx->GetColourTrack(), nullptr);
  EXPECT_EQ(fx->GetColourTrack()->GetFrameCount(), 320u);
  EXPECT_GE(fx->GetU().size(), 32u * 32u);
}

// Mode 2 keeps its texture coordinates from frame to frame and moves only the heights;
// mode 3 keeps the heights (deformation 5 at time 0) and moves the coordinates.
TEST_F(WobblerFrame, WhatMovesInModesTwoAndThree) {
  auto fx = NewEffect();
  Draw(*fx, 2, 1000);
  const auto u1 = fx->GetU(), v1 = fx->GetV();
  const auto h1 = fx->GetGrid()->heights;
  Draw(*fx, 2, 5000);
  EXPECT_EQ(fx->GetU(), u1);
  EXPECT_EQ(fx->GetV(), v1);
  EXPECT_NE(fx->GetGrid()->heights, h1);

  Draw(*fx, 3, 1000);
  const auto u3 = fx->GetU();
  const auto h3 = fx->GetGrid()->heights;
  Draw(*fx, 3, 5000);
  EXPECT_NE(fx->GetU(), u3);
  EXPECT_EQ(fx->GetGrid()->heights, h3);
  HeightGrid expected(31, 31, -10.0f, 10.0f, 10.0f, -10.0f);
  Deform5(expected, 0.0);
  EXPECT_EQ(h3, expected.heights);
}

// The first layer's colour is picked with the flag of the previous frame: the first mode-7
// frame after mode 1 still takes the track's colour, the next ones are white. Mode 7 leaves
// texturing off and lines on, and mode 1 does not turn them back.
TEST_F(WobblerFrame, ModeSevenStateCarriesOverFrames) {
  auto fx = NewEffect();
  Draw(*fx, 1, 3000);  // frame 60 of the track: (-0.625, 1.125, 0.875)
  EXPECT_TRUE(fx->GetColourFlag());
  Draw(*fx, 7, 3000);
  EXPECT_FALSE(fx->GetColourFlag());
  EXPECT_NEAR(CurrentColour(1), 1.125f, 1e-4);  // the track's colour, not white
  EXPECT_NEAR(CurrentColour(2), 0.875f, 1e-4);
  Draw(*fx, 7, 3050);
  EXPECT_EQ(CurrentColour(0), 1.0f);
  EXPECT_EQ(CurrentColour(1), 1.0f);
  EXPECT_EQ(CurrentColour(2), 1.0f);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_FOG));

  Draw(*fx, 1, 3100);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  GLint polygonMode[2];
  glGetIntegerv(GL_POLYGON_MODE, polygonMode);
  EXPECT_EQ(polygonMode[0], GL_LINE);
  // Until SetStates runs again.
  MakeCurrent(*fx);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  glGetIntegerv(GL_POLYGON_MODE, polygonMode);
  EXPECT_EQ(polygonMode[0], GL_FILL);
}

TEST_F(WobblerFrame, SecondLayerColourAndRightShift) {
  auto fx = NewEffect();
  // With alpha 0.5 the second layer is drawn with alpha 0.175, 80 frames ahead: at 9000 ms
  // of mode 4 the first layer is at frame 40 and the second at frame 120.
  Draw(*fx, 4, 9000, 0.5f);
  const Vector& ahead = fx->GetColourTrack()->GetFrame(120).value;
  EXPECT_NEAR(CurrentColour(3), 0.175f, 1e-6);
  EXPECT_NEAR(CurrentColour(0), ahead.x, 1e-6);
  EXPECT_NEAR(CurrentColour(1), ahead.y, 1e-6);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_FOG));

  // Right Shift turns the flag off: the next frame's first layer is white (mode 1 has no
  // second layer, so that is the last colour set), and mode 1 then sets the flag again.
  fx->OnKey(0x36);
  EXPECT_FALSE(fx->GetColourFlag());
  Draw(*fx, 1, 3000);
  EXPECT_TRUE(fx->GetColourFlag());
  EXPECT_EQ(CurrentColour(0), 1.0f);
  EXPECT_EQ(CurrentColour(1), 1.0f);
  fx->OnKey(0x10);  // other keys change nothing
  EXPECT_TRUE(fx->GetColourFlag());
}

// Mode 0 has no shape of its own: the sheet lies flat and keeps the coordinates it finds,
// zero after Load (one texel over the whole sheet: a flat fill), else the last mode's.
TEST_F(WobblerFrame, ModeZeroKeepsTheCoordinatesItFinds) {
  auto fx = NewEffect();
  fx->SetMode(0);
  const Picture flat = Draw(*fx, 0, 1000);
  for (float h : fx->GetGrid()->heights) ASSERT_EQ(h, 0.0f);
  for (std::size_t i = 0; i < 32 * 32; ++i) ASSERT_EQ(fx->GetU()[i], 0.0f);
  EXPECT_GT(gridtest::Count(flat, kScopeY0, kScopeY1).litShare, 0.3);
  EXPECT_LE(gridtest::DistinctColours(flat), 3);  // black and the fill
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  Draw(*fx, 1, 2000);
  const auto u1 = fx->GetU();
  fx->SetMode(0);
  Draw(*fx, 0, 5000);
  EXPECT_EQ(fx->GetU(), u1);
  for (float h : fx->GetGrid()->heights) ASSERT_EQ(h, 0.0f);
  EXPECT_TRUE(fx->GetColourFlag());
}

// Render works on the projection matrix and leaves it current, restored.
TEST_F(WobblerFrame, RenderLeavesTheProjectionMatrixCurrentAndUnchanged) {
  auto fx = NewEffect();
  GLdouble before[16], after[16];
  glMatrixMode(GL_PROJECTION);
  glGetDoublev(GL_PROJECTION_MATRIX, before);
  glMatrixMode(GL_MODELVIEW);
  for (std::uint32_t mode = 1; mode <= 7; ++mode) {
    Draw(*fx, mode, 2000);
    GLint matrixMode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    EXPECT_EQ(matrixMode, GL_PROJECTION) << mode;
    glGetDoublev(GL_PROJECTION_MATRIX, after);
    for (int k = 0; k < 16; ++k) ASSERT_EQ(after[k], before[k]) << mode;
  }
}

// A picture whose sides are not powers of two (320 x 200) is drawn with its own design, not as
// a flat tint: green on the left, blue on the right, both kept by the track's colours here.
// The wobble runs the coordinates far outside 0 ... 1, so the picture must repeat: it goes up
// as a 2D texture resampled to powers of two. The decoded copy is dropped once uploaded.
TEST_F(WobblerFrame, APictureOfAnySizeShowsItsOwnDesign) {
  const char* const name = "C:\\Trabalho\\democode\\zephkit\\fxwobbler\\halves.jpg";
  pack = gridtest::OpenPack({{name, gridtest::MakeJpeg(
                                        [](int x, int) {
                                          return x < 160 ? gridtest::Rgb8{0, 255, 0} : gridtest::Rgb8{0, 0, 255};
                                        },
                                        320, 200)}});
  FXWobbler fx("Wobbler", name, pack.get());
  fx.Load(nullptr);
  EXPECT_EQ(fx.GetImage()->GetBitmap(), nullptr);
  EXPECT_EQ(fx.GetImage()->GetWidth(), 320u);
  EXPECT_EQ(fx.GetImage()->Target(), static_cast<std::uint32_t>(GL_TEXTURE_2D));
  MakeCurrent(fx);
  // Mode 1 at 3 s and mode 2 at 2.5 s are tinted (0, 1, 0.875) and (0, 0.96, 0.85) or so;
  // mode 6 adds a second layer.
  const struct {
    std::uint32_t mode, ms;
  } cases[] = {{1, 3000}, {2, 2500}, {6, 20000}};
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    Draw(fx, c.mode, c.ms);  // settle the colour flag of the mode
    const Picture frame = Draw(fx, c.mode, c.ms);
    int green = 0, blue = 0, scope = 0;
    for (int y = kScopeY0; y < kScopeY1; ++y)
      for (int x = 0; x < kWidth; ++x, ++scope) {
        const std::uint8_t* px = frame.At(x, y);
        green += px[1] > 60 && px[1] > 2 * px[2];
        blue += px[2] > 60 && px[2] > 2 * px[1];
      }
    EXPECT_GT(green, scope / 20) << green << " green, " << blue << " blue of " << scope;
    EXPECT_GT(blue, scope / 20) << green << " green, " << blue << " blue of " << scope;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

struct ModeCase {
  std::uint32_t mode;
  std::uint32_t times[3];
  double minLit, maxLit;  // share of lit scope pixels
};

// The expected tint of a frame: the first layer's track colour (clamped as GL clamps it)
// plus, in modes 3 to 6, the second layer's at 0.35.
void ExpectedTint(const Track& track, std::uint32_t mode, std::uint32_t ms, double tint[3]) {
  const double q = wobble::TimeBase(mode, ms);
  const Vector& a = track.GetFrame(wobble::ColourFrame(q, 0, 320)).value;
  const Vector& b = track.GetFrame(wobble::ColourFrame(q, 80, 320)).value;
  const double second = mode >= 3 && mode <= 6 ? 0.35 : 0.0;
  const float ca[3] = {a.x, a.y, a.z}, cb[3] = {b.x, b.y, b.z};
  for (int k = 0; k < 3; ++k) tint[k] = std::clamp(ca[k], 0.0f, 1.0f) + second * std::clamp(cb[k], 0.0f, 1.0f);
}

TEST_F(WobblerFrame, EveryModeDrawsTheTintedPictureInsideTheScope) {
  const ModeCase cases[] = {
      {1, {2000, 3000, 7000}, 0.3, 1.0},   {2, {2500, 7000, 10500}, 0.3, 1.0}, {3, {800, 1500, 3500}, 0.3, 1.0},
      {4, {9000, 20000, 40000}, 0.3, 1.0}, {5, {9000, 20000, 40000}, 0.3, 1.0}, {6, {20000, 40000, 54600}, 0.2, 1.0},
      {7, {500, 3000, 9000}, 0.02, 0.6},
  };
  for (const ModeCase& c : cases) {
    auto fx = NewEffect();
    Draw(*fx, c.mode, c.times[0]);  // settle the colour flag of the mode
    for (std::uint32_t ms : c.times) {
      const std::string name = "mode" + std::to_string(c.mode) + "_" + std::to_string(ms) + "ms";
      SCOPED_TRACE(name);
      const Picture frame = Draw(*fx, c.mode, ms);
      const Census census = gridtest::Count(frame, kScopeY0, kScopeY1);
      EXPECT_EQ(census.litOutside, 0) << "the bars above and below the scope stay black";
      EXPECT_GE(census.litShare, c.minLit);
      EXPECT_LE(census.litShare, c.maxLit);
      const double seen[3] = {census.r, census.g, census.b};
      if (c.mode == 7) {
        // White lines.
        EXPECT_NEAR(census.r, census.g, 10);
        EXPECT_NEAR(census.g, census.b, 10);
      } else {
        // The leading channel of the frame is the leading channel of the tint.
        double tint[3];
        ExpectedTint(*fx->GetColourTrack(), c.mode, ms, tint);
        const int want = static_cast<int>(std::max_element(tint, tint + 3) - tint);
        const int got = static_cast<int>(std::max_element(seen, seen + 3) - seen);
        EXPECT_EQ(got, want) << "tint " << tint[0] << " " << tint[1] << " " << tint[2] << ", frame " << seen[0]
                             << " " << seen[1] << " " << seen[2];
        EXPECT_GT(gridtest::DistinctColours(frame), 8) << "the picture's pattern shows";
      }
      EXPECT_TRUE(gridtest::MatchesReference(frame, "fxwobbler", name));
    }
  }
}

}  // namespace
