// The "Particles" effect drawn into an 800 x 600 window with the 2.35:1 scope, as the
// timeline composes a frame: every formation at a few times, checked for its colour, its
// coverage, black bars, and against a reference picture.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ParticlesTestUtil.h"
#include "fxparticles/FXParticles.h"
#include "host/System.h"
#include "resources/Map.h"
#include "resources/Slacker.h"
#include "support/GlContext.h"
#include "timeline/Timeline.h"

namespace {

using particletest::Picture;

constexpr int kWidth = 800, kHeight = 600;

// Window, timeline, host and pack; the effect is created and loaded per test.
class ParticlesFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEPH_REQUIRE_GL(gl);
    timeline.SetReleaseMode(true);
    timeline.SetScope(3, kWidth, kHeight);  // 800 x 340 at y = 130
    pack = particletest::FlarePack();
    glPushAttrib(kSavedStateMask);
  }

  std::unique_ptr<FXParticles> NewEffect() {
    auto fx = std::make_unique<FXParticles>(&host, pack.get());
    fx->Load(nullptr);
    // The state of the previous effect goes, as when the timeline switches effects.
    glPopAttrib();
    glPushAttrib(kSavedStateMask);
    fx->SetStates();
    fx->SetProjection(timeline.GetScopeWidth(), timeline.GetScopeHeight());
    return fx;
  }
  void TearDown() override {
    if (gl.Ok()) glPopAttrib();
  }

  // One frame as the timeline draws a first block: whole window cleared, blending off.
  Picture Draw(FXParticles& fx, std::uint32_t mode, std::uint32_t ms, float alpha = 1.0f) {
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
  System host{"particles test", kWidth, kHeight, 32, false, &timeline};
  std::unique_ptr<Slacker> pack;
};

// Colour sums of the tinted pixels (the glow and overlapping sprites wash the rest out to
// white), lit share over the scope rows, and lit pixels outside them.
struct Census {
  double r = 0, g = 0, b = 0;  // over pixels whose channels differ by more than 24
  double litShare = 0;  // share of scope pixels brighter than a faint threshold
  int litOutside = 0;
};

Census Count(const Picture& p) {
  Census c;
  const int y0 = (kHeight - 340) / 2, y1 = y0 + 340;
  int lit = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* px = p.At(x, y);
      const bool on = std::max({px[0], px[1], px[2]}) > 12;
      if (y < y0 || y >= y1) {
        c.litOutside += on;
        continue;
      }
      lit += on;
      if (std::max({px[0], px[1], px[2]}) - std::min({px[0], px[1], px[2]}) <= 24) continue;
      c.r += px[0];
      c.g += px[1];
      c.b += px[2];
    }
  c.litShare = lit / double(kWidth * 340);
  return c;
}

// Which channel leads, by the formation's colour: "rgb" orders the channels from the
// strongest down (">" at least 5 % more, "=" within 15 % of each other).
bool ChannelsOrdered(const Census& c, const std::string& order) {
  const auto value = [&](char ch) { return ch == 'r' ? c.r : ch == 'g' ? c.g : c.b; };
  for (std::size_t k = 0; k + 2 < order.size(); k += 2) {
    const double a = value(order[k]), b = value(order[k + 2]);
    if (order[k + 1] == '>' && !(a > b * 1.05)) return false;
    if (order[k + 1] == '=' && std::abs(a - b) > 0.15 * std::max(a, b)) return false;
  }
  return true;
}

struct RenderCase {
  std::uint32_t mode;
  std::uint32_t times[3];
  const char* order;  // channel order of the formation's colour
  double minLit, maxLit;  // share of lit scope pixels at every time
};

TEST_F(ParticlesFrame, EveryFormationDrawsItsColourAndShapeInsideTheScope) {
  const RenderCase cases[] = {
      {1, {0, 2500, 9000}, "b>g>r", 0.05, 0.9},
      {2, {0, 2500, 9000}, "r>b>g", 0.05, 0.9},
      {3, {0, 2500, 9000}, "b>g>r", 0.05, 0.9},
      {4, {0, 2500, 9000}, "r=g>b", 0.05, 0.9},
      {5, {0, 2500, 9000}, "g>b>r", 0.05, 0.9},
      {6, {0, 2500, 9000}, "r>b>g", 0.05, 0.9},
      {7, {0, 2500, 9000}, "b>g>r", 0.001, 0.9},
  };
  for (const RenderCase& c : cases) {
    auto fx = NewEffect();
    for (std::uint32_t ms : c.times) {
      const std::string name = "mode" + std::to_string(c.mode) + "_" + std::to_string(ms) + "ms";
      SCOPED_TRACE(name);
      const Picture frame = Draw(*fx, c.mode, ms);
      const Census census = Count(frame);
      EXPECT_EQ(census.litOutside, 0) << "the bars above and below the scope stay black";
      EXPECT_GE(census.litShare, c.minLit);
      EXPECT_LE(census.litShare, c.maxLit);
      EXPECT_TRUE(ChannelsOrdered(census, c.order))
          << "sums r " << census.r << " g " << census.g << " b " << census.b << ", expected " << c.order;
      EXPECT_TRUE(particletest::MatchesReference(frame, name));
    }
  }
}

// A sprite picture whose sides are not powers of two goes up as a rectangle texture, addressed
// in pixels: the committed flare shrunk to 48 x 40 draws the frame the 64 x 64 flare draws
// (glow overlay included), not a flat square or the glow capture in its place.
TEST_F(ParticlesFrame, ASpritePictureOfAnySizeDrawsLikeThePowerOfTwoOne) {
  const particletest::Bytes flare = particletest::ReadFile(particletest::Fixture("flare_64x64.jpg"));
  FIMEMORY* in = FreeImage_OpenMemory(const_cast<BYTE*>(flare.data()), static_cast<DWORD>(flare.size()));
  FIBITMAP* square = FreeImage_LoadFromMemory(FIF_JPEG, in, 0);
  FreeImage_CloseMemory(in);
  ASSERT_NE(square, nullptr);
  FIBITMAP* odd = FreeImage_Rescale(square, 48, 40, FILTER_BILINEAR);
  FIMEMORY* out = FreeImage_OpenMemory();
  FreeImage_SaveToMemory(FIF_JPEG, odd, out, JPEG_QUALITYSUPERB);
  BYTE* data = nullptr;
  DWORD size = 0;
  FreeImage_AcquireMemory(out, &data, &size);
  const particletest::Bytes oddFlare(data, data + size);
  FreeImage_CloseMemory(out);
  FreeImage_Unload(odd);
  FreeImage_Unload(square);

  const Picture expected = Draw(*NewEffect(), 6, 2500);
  pack = particletest::OpenPack({{FXParticles::kFlareName, oddFlare}});
  auto fx = NewEffect();
  ASSERT_EQ(fx->GetFlare()->Target(), 0x84F5u);
  EXPECT_EQ(fx->GetFlare()->GetBitmap(), nullptr) << "the decoded copy goes once uploaded";
  const Picture frame = Draw(*fx, 6, 2500);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << "2D texturing is back after the sprites";
  const Census want = Count(expected), got = Count(frame);
  EXPECT_NEAR(got.litShare, want.litShare, want.litShare * 0.1);
  EXPECT_NEAR(got.r, want.r, want.r * 0.15);
  EXPECT_NEAR(got.b, want.b, want.b * 0.15);
  // Pixel by pixel, downscaled, the two frames agree almost everywhere.
  const Picture a = reftest::Downscale(expected, 4), b = reftest::Downscale(frame, 4);
  int differing = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) differing += std::abs(a.rgb[i] - b.rgb[i]) > 32;
  EXPECT_LT(differing, static_cast<int>(a.rgb.size() / 50));
}

// Mode 0 moves no particle: a fresh effect draws all of them stacked at the origin, and after
// a frame of formation 1 they stay where it put them; green either way.
TEST_F(ParticlesFrame, ModeZeroDrawsTheParticlesWhereTheLastFormationLeftThem) {
  auto fx = NewEffect();
  fx->SetMode(0);
  const Picture fresh = Draw(*fx, 0, 2500);
  const Census stacked = Count(fresh);
  EXPECT_GT(stacked.litShare, 0.0);
  EXPECT_LT(stacked.litShare, 0.03) << "one spot at the origin";
  EXPECT_TRUE(ChannelsOrdered(stacked, "g>b>r")) << stacked.r << " " << stacked.g << " " << stacked.b;
  EXPECT_TRUE(particletest::MatchesReference(fresh, "mode0_fresh"));

  Draw(*fx, 1, 2500);
  fx->SetMode(0);
  const Picture kept = Draw(*fx, 0, 2500);
  const Census left = Count(kept);
  EXPECT_GT(left.litShare, 0.05) << "spread out as formation 1 left them";
  EXPECT_TRUE(ChannelsOrdered(left, "g>b>r")) << left.r << " " << left.g << " " << left.b;
  EXPECT_TRUE(particletest::MatchesReference(kept, "mode0_after_mode1"));
}

// The glow pass keeps a luminance copy of the particles drawn into the 128 x 128 corner, then
// clears the whole window before its full-size pass: whatever earlier blocks drew in the
// same frame is gone.
TEST_F(ParticlesFrame, TheGlowPassCapturesTheCornerAndClearsWhatWasDrawnBeneath) {
  auto fx = NewEffect();
  Draw(*fx, 6, 2500);
  glBindTexture(GL_TEXTURE_2D, fx->GetGlowTexture());
  GLint w = 0, format = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  EXPECT_EQ(w, 128);
  EXPECT_TRUE(format == GL_LUMINANCE || format == GL_LUMINANCE8) << format;
  std::vector<std::uint8_t> lum(128 * 128);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, lum.data());
  const long lit = std::count_if(lum.begin(), lum.end(), [](std::uint8_t v) { return v > 16; });
  EXPECT_GT(lit, 128 * 128 / 50) << "the small pass was captured";
  EXPECT_LT(lit, 128 * 128 * 9 / 10);

  glClearColor(1, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  fx->Render(2500);
  const std::vector<std::uint8_t> rgb = gl.Read(0, 0, kWidth, kHeight);
  EXPECT_EQ(gltest::CountPixels(rgb, {255, 0, 255}, 40), 0);
  EXPECT_GT(kWidth * kHeight - gltest::CountPixels(rgb, {0, 0, 0}, 0), 1000) << "the particles are drawn";
}

}  // namespace
