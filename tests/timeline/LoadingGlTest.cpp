// Loading the effects: the loading picture revealed step by step (read back from a GL
// context), the end of loading, and the progress panel of the path without a picture.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "resources/Map.h"
#include "resources/MapTestUtil.h"
#include "support/FakePlatform.h"
#include "support/GlContext.h"
#include "text/Text.h"
#include "timeline/GlSolidEffect.h"
#include "timeline/Loading.h"
#include "timeline/Timeline.h"

namespace {

using gltest::GlContext;
using gltest::Rgb;
using gltest::SolidEffect;

std::vector<SolidEffect*> AddEffects(Timeline& timeline, int n) {
  std::vector<SolidEffect*> effects;
  for (int i = 0; i < n; ++i) {
    auto fx = std::make_unique<SolidEffect>("Solid", 1, 1, 1);
    effects.push_back(fx.get());
    timeline.AddEffect(std::move(fx));
  }
  return effects;
}

TEST(LoadingText, PanelLineNamesTheEffectItsParameterAndMode) {
  SolidEffect film("Film", 1, 1, 1);  // the film effect's parameter is a single space
  film.SetMode(1);
  EXPECT_EQ(LoadingLine(film), "FX Film   mode 1\n");
  SolidEffect player("Player", 1, 1, 1);
  player.SetParameter("scene.ase");
  EXPECT_EQ(LoadingLine(player), "FX Player scene.ase mode 0\n");
}

TEST(LoadingSteps, WithoutAPictureEveryEffectLoadsAtOnce) {
  FakePlatform platform;  // no GL context: the panel draws nothing here
  Timeline timeline;
  const std::vector<SolidEffect*> effects = AddEffects(timeline, 3);
  maptest::TestPack pack({{"a.txt", maptest::Bytes{1, 2, 3}}});
  timeline.SetPack(pack.get());
  for (int i = 0; i < 5; ++i) platform.posted.push_back(MSG{nullptr, WM_MOUSEMOVE, 0, 0});
  platform.tick = 4242;

  EXPECT_TRUE(timeline.LoadNextStep());  // no loading picture: nothing to do frame by frame
  timeline.LoadAllWithDialog();
  for (SolidEffect* fx : effects) EXPECT_EQ(fx->loads, 1);
  EXPECT_EQ(platform.posted.size(), 2u);  // one waiting message taken per effect
  EXPECT_EQ(pack->GetEntryCount(), 0u);   // the pack is released
  EXPECT_EQ(timeline.GetStartTick(), 4242u);
}

TEST(LoadingSteps, PictureMissingFromThePackRaises) {
  Timeline timeline;
  maptest::TestPack pack({{"a.png", maptest::Encode(maptest::Pattern(4, 4).get(), FIF_PNG)}});
  timeline.SetPack(pack.get());
  EXPECT_EQ(timeline.LoadLoadingScreen(), 0);  // no name: no picture
  EXPECT_EQ(timeline.GetLoadingScreen(), nullptr);
  timeline.SetLoadingScreenName("missing.png");
  try {
    timeline.LoadLoadingScreen();
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Map: File does not exist in memory.");
  }
}

// The loading picture: top half white, bottom half green, tinted orange through GL_MODULATE.
class LoadingScreenGl : public ::testing::Test {
 protected:
  static constexpr int kW = 800, kH = 600, kScopeY = 75, kScopeH = 450;
  static constexpr Rgb kTintedWhite{230, 179, 0};
  static constexpr Rgb kTintedGreen{0, 179, 0};

  static maptest::Bytes Picture(unsigned w, unsigned h) {
    maptest::Bitmap dib = maptest::Solid(w, h, {0, 255, 0});
    for (unsigned y = h / 2; y < h; ++y) {  // FreeImage rows count from the bottom
      BYTE* row = FreeImage_GetScanLine(dib.get(), static_cast<int>(y));
      for (unsigned x = 0; x < w * 3; ++x) row[x] = 255;
    }
    return maptest::Encode(dib.get(), FIF_PNG);
  }

  // The first black pixel from the left along a row of the scope, or kW.
  int CoverEdge(const std::vector<std::uint8_t>& rgb, int y) const {
    for (int x = 0; x < kW; ++x) {
      const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kW + x) * 3];
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) return x;
    }
    return kW;
  }

  GlContext gl{kW, kH};
};

TEST_F(LoadingScreenGl, PictureIsRevealedFromLeftToRightAsEffectsLoad) {
  ZEPH_REQUIRE_GL(gl);
  struct Case {
    unsigned w, h;  // 256 x 128 is a 2D texture, 320 x 200 a rectangle one addressed in pixels
    int effects;
    std::vector<int> edges;  // the cover's left edge after each step, in scope pixels
  };
  const Case cases[] = {{256, 128, 4, {200, 400, 600, 800}}, {320, 200, 4, {200, 400, 600, 800}},
                        {320, 200, 3, {264, 528, 800}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + ", " + std::to_string(c.effects) + " effects");
    Timeline timeline;
    maptest::TestPack pack({{"C:\\Production\\Loading.png", Picture(c.w, c.h)}});
    timeline.SetPack(pack.get());
    timeline.SetLoadingScreenName("c:\\production\\loading.png");
    const std::vector<SolidEffect*> effects = AddEffects(timeline, c.effects);
    timeline.SetScope(2, kW, kH);
    ASSERT_EQ(timeline.LoadLoadingScreen(), 0);
    ASSERT_NE(timeline.GetLoadingScreen(), nullptr);
    ASSERT_NE(timeline.GetLoadingScreen()->GetBitmap(), nullptr);

    for (std::size_t step = 0; step < c.edges.size(); ++step) {
      ASSERT_FALSE(timeline.LoadNextStep());
      EXPECT_EQ(effects[step]->loads, 1);
      const std::vector<std::uint8_t> rgb = gl.Read(0, 0, kW, kH);
      const int edge = c.edges[step];
      EXPECT_NEAR(CoverEdge(rgb, kScopeY + kScopeH / 4), edge, 1) << "step " << step + 1;
      EXPECT_NEAR(CoverEdge(rgb, kScopeY + 3 * kScopeH / 4), edge, 1) << "step " << step + 1;
      // Upright and filling the scope: the picture's top half at the top of the scope.
      const Rgb top = gl.Pixel(edge / 2, kScopeY + kScopeH - 3), bottom = gl.Pixel(edge / 2, kScopeY + 2);
      EXPECT_TRUE(gltest::Near(top, kTintedWhite)) << gltest::ToString(top);
      EXPECT_TRUE(gltest::Near(bottom, kTintedGreen)) << gltest::ToString(bottom);
      EXPECT_EQ(gl.Pixel(kW / 2, kScopeY / 2), (Rgb{0, 0, 0}));  // the bar below the scope
      if (step == 1 && c.effects == 4 && c.w == 320) gl.Shot("loading-half");
    }
    // The step after the last effect draws nothing, releases the pack and starts the clock.
    EXPECT_TRUE(timeline.LoadNextStep());
    EXPECT_EQ(pack->GetEntryCount(), 0u);
    for (SolidEffect* fx : effects) EXPECT_EQ(fx->loads, 1);
  }
}

TEST_F(LoadingScreenGl, WithoutEffectsTheFirstStepFinishes) {
  ZEPH_REQUIRE_GL(gl);
  Timeline timeline;
  maptest::TestPack pack({{"loading.png", Picture(64, 64)}});
  timeline.SetPack(pack.get());
  timeline.SetLoadingScreenName("loading.png");
  timeline.LoadLoadingScreen();
  EXPECT_TRUE(timeline.LoadNextStep());
  EXPECT_EQ(pack->GetEntryCount(), 0u);
}

// The progress panel: grey, centred in the viewport, the line in black above a bar.
class LoadingPanelGl : public ::testing::Test {
 protected:
  static constexpr int kW = 640, kH = 480;
  static constexpr int kLeft = (kW - loadingpanel::kWidth) / 2, kBottom = (kH - loadingpanel::kHeight) / 2;
  static constexpr int kBarX = kLeft + loadingpanel::kMargin, kBarY = kBottom + loadingpanel::kBarBottom;
  static constexpr Rgb kPanel{212, 209, 199}, kTrack{255, 255, 255}, kFill{0, 84, 204};

  void SetUp() override {
    if (gl.Ok()) BuildFonts(&timeline.GetFonts());
  }
  void TearDown() override {
    if (gl.Ok()) DeleteFonts(&timeline.GetFonts());
  }
  // The first pixel along the bar's middle row that is not the fill colour.
  int FillEnd(const std::vector<std::uint8_t>& rgb) const {
    const int y = kBarY + loadingpanel::kBarHeight / 2;
    for (int x = kBarX; x < kW; ++x) {
      const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kW + x) * 3];
      if (!gltest::Near({p[0], p[1], p[2]}, kFill)) return x;
    }
    return kW;
  }
  // Black pixels of the panel's text area.
  std::vector<bool> TextPixels(const std::vector<std::uint8_t>& rgb) const {
    std::vector<bool> mask;
    for (int y = kBottom + loadingpanel::kBarBottom + loadingpanel::kBarHeight + 1; y < kBottom + loadingpanel::kHeight; ++y)
      for (int x = kLeft; x < kLeft + loadingpanel::kWidth; ++x) {
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kW + x) * 3];
        mask.push_back(p[0] == 0 && p[1] == 0 && p[2] == 0);
      }
    return mask;
  }

  GlContext gl{kW, kH};
  Timeline timeline;
};

TEST_F(LoadingPanelGl, BarFollowsThePercentageAndTheLineIsWrittenOnThePanel) {
  ZEPH_REQUIRE_GL(gl);
  struct Case {
    int percent, fillEnd;
  };
  const Case cases[] = {{0, kBarX}, {33, kBarX + 97}, {50, kBarX + 148}, {100, kBarX + loadingpanel::kBarWidth}};
  std::vector<bool> firstText;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    DrawLoadingPanel("FX Film   mode 1\n", c.percent);
    const std::vector<std::uint8_t> rgb = gl.Read(0, 0, kW, kH);
    EXPECT_EQ(gl.Pixel(5, 5), (Rgb{0, 0, 0}));
    EXPECT_TRUE(gltest::Near(gl.Pixel(kLeft + 2, kBottom + 2), kPanel));
    EXPECT_TRUE(gltest::Near(gl.Pixel(kLeft + loadingpanel::kWidth - 3, kBottom + loadingpanel::kHeight - 3), kPanel));
    EXPECT_EQ(gl.Pixel(kLeft - 2, kBottom + 2), (Rgb{0, 0, 0}));
    EXPECT_NEAR(FillEnd(rgb), c.fillEnd, 1);
    EXPECT_TRUE(gltest::Near(gl.Pixel(kBarX + loadingpanel::kBarWidth - 2, kBarY + 2), c.percent == 100 ? kFill : kTrack));
    const std::vector<bool> text = TextPixels(rgb);
    int black = 0;
    for (bool b : text) black += b;
    EXPECT_GT(black, 40);  // "FX Film mode 1" in black
    if (firstText.empty()) firstText = text;
    EXPECT_EQ(text, firstText);  // the bar does not move the text
  }
  DrawLoadingPanel("FX Player scene.ase mode 2\n", 10);
  gl.Shot("loading-panel");
  EXPECT_NE(TextPixels(gl.Read(0, 0, kW, kH)), firstText);
}

TEST_F(LoadingPanelGl, LoadingAllDrawsThePanelForEachEffect) {
  ZEPH_REQUIRE_GL(gl);
  std::vector<SolidEffect*> effects = AddEffects(timeline, 2);
  effects[1]->SetParameter("last");
  timeline.LoadAllWithDialog();
  for (SolidEffect* fx : effects) EXPECT_EQ(fx->loads, 1);
  // The last panel names the last effect with the whole bar done.
  const std::vector<std::uint8_t> shown = gl.Read(0, 0, kW, kH);
  EXPECT_NEAR(FillEnd(shown), kBarX + loadingpanel::kBarWidth, 1);
  DrawLoadingPanel(LoadingLine(*effects[1]), 100);
  EXPECT_EQ(TextPixels(gl.Read(0, 0, kW, kH)), TextPixels(shown));
}

}  // namespace
