// Frame composition on a real GL context, read back from the window: the letterboxed scope
// of every aspect mode, fades and the black veil of the first block, blending by track, and
// the clear colour when no block is active.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "support/GlContext.h"
#include "timeline/GlSolidEffect.h"
#include "timeline/Timeline.h"

namespace {

using gltest::GlContext;
using gltest::Rgb;
using gltest::SolidEffect;

// Draws short sequences of single-colour blocks in a real window and compares the pixels with
// colours worked out by hand. Each test opens a GL context, describes its blocks as rows of specs,
// and has the fixture copy them into the timeline. The scope is then set for the window's size and
// a frame is rendered at a time dictated by the still stream, after which the pixels can be read.
// Cases of one test share the timeline and its effects, so each case sets again whatever it
// varies.
struct BlockSpec {
  SolidEffect* effect;
  std::int32_t track;
  // Both are times in milliseconds, so end is not a length: a block from 1000 to 5000 lasts 4000.
  std::uint32_t start, end;
  std::uint32_t fadeIn = 0, fadeOut = 0;
  double level = 1.0;
};

class CompositionGl : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_unique<gltest::StillStream>();
    // The pointer is taken before the timeline gets ownership; RenderAt sets the clock through it.
    stream = s.get();
    timeline.AttachStream(std::move(s));
    timeline.SetReleaseMode(true);
  }
  SolidEffect* Effect(float r, float g, float b) {
    auto fx = std::make_unique<SolidEffect>("Solid", r, g, b);
    SolidEffect* p = fx.get();
    timeline.AddEffect(std::move(fx));
    return p;
  }
  void SetBlocks(const std::vector<BlockSpec>& specs) {
    timeline.AllocateBlocks(static_cast<std::uint32_t>(specs.size()));
    for (std::uint32_t i = 0; i < specs.size(); ++i) {
      const BlockSpec& s = specs[i];
      TimelineBlock* b = timeline.GetBlock(i);
      b->Set(s.effect, 0, 0, s.track, s.start, s.end, 0, 0);
      b->fadeIn = s.fadeIn;
      b->fadeOut = s.fadeOut;
      b->level = s.level;
    }
  }
  void RenderAt(std::uint32_t t) {
    stream->position = t;
    timeline.Frame(kFrameRender);
    // A failed ASSERT_EQ leaves only this helper; the calling test goes on and reads its pixels
    // anyway.
    ASSERT_EQ(timeline.GetNow(), t);
  }

  Timeline timeline;
  gltest::StillStream* stream = nullptr;
};

TEST_F(CompositionGl, ScopeOfEveryAspectModeSitsBetweenBlackBars) {
  struct Case {
    int w, h;
    std::uint32_t mode;
    int scopeY, scopeHeight;
  };
  // The scope's height follows from the width, and the rest is split evenly: 800 wide in mode 2
  // gives 450, leaving (600 - 450) / 2 = 75 rows on either side. 1600 wide in mode 1 gives 1200,
  // more than the window's 1024, and the scope then starts at 0.
  const Case cases[] = {
      {800, 600, 1, 0, 600},    {800, 600, 2, 75, 450},    {800, 600, 3, 130, 340},
      {1600, 1024, 1, 0, 1200}, {1600, 1024, 2, 62, 900}, {1600, 1024, 3, 172, 680},
  };
  SetBlocks({{Effect(1, 0, 0), 1, 0, 10000}});
  std::unique_ptr<GlContext> gl;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " mode " + std::to_string(c.mode));
    if (!gl || gl->Width() != c.w) {
      // Assignment alone would create the new window before the old one is destroyed.
      gl.reset();  // one window at a time
      gl = std::make_unique<GlContext>(c.w, c.h);
      ZEPH_REQUIRE_GL(*gl);
    }
    timeline.SetScope(c.mode, c.w, c.h);
    EXPECT_EQ(timeline.GetScopeHeight(), static_cast<std::uint32_t>(c.scopeHeight));
    RenderAt(1000);

    const std::vector<std::uint8_t> rgb = gl->Read(0, 0, c.w, c.h);
    // A scope taller than the window ends at its edge: min(1024, 0 + 1200) = 1024.
    const int top = std::min(c.h, c.scopeY + c.scopeHeight);
    int wrongRows = 0;
    for (int y = 0; y < c.h; ++y) {
      const Rgb want = (y >= c.scopeY && y < top) ? Rgb{255, 0, 0} : Rgb{0, 0, 0};
      // Both edges and the middle stand for the row, and the break counts a bad row once. The
      // pixel count after the loop covers the columns between.
      for (int x : {0, c.w / 2, c.w - 1}) {
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * c.w + x) * 3];
        if (!(Rgb{p[0], p[1], p[2]} == want)) {
          ++wrongRows;
          break;
        }
      }
    }
    EXPECT_EQ(wrongRows, 0);
    EXPECT_EQ(gltest::CountPixels(rgb, {255, 0, 0}, 0), c.w * (top - c.scopeY));
  }
}

TEST_F(CompositionGl, FirstBlockFadesThroughBlack) {
  GlContext gl(320, 240);
  ZEPH_REQUIRE_GL(gl);
  struct Case {
    std::uint32_t fadeIn, fadeOut;
    double level;
    std::uint32_t now;
    int grey;  // the scope's colour: white at the block's opacity over black
  };
  // With the block from 1000 to 5000, time 1500 is 500 / 1000 into the fade-in, so 0.5 * 255 gives
  // 128; at 4750 the fade-out has 250 / 1000 left, which gives 64. Under two fades of 4000, time
  // 2000 gives 1000 / 4000 = 0.25 by the fade-in, where the fade-out would give 0.75.
  const Case cases[] = {
      {1000, 1000, 1.0, 1000, 0},   {1000, 1000, 1.0, 1500, 128}, {1000, 1000, 1.0, 3000, 255},
      {1000, 1000, 1.0, 4750, 64},  {1000, 1000, 1.0, 5000, 0},
      {4000, 4000, 1.0, 2000, 64},  // both fades cover the block: the fade-in wins
      {0, 0, 0.5, 3000, 255},       // not fading: no veil, and the first block is not blended
  };
  SolidEffect* white = Effect(1, 1, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE("now " + std::to_string(c.now) + " fade-in " + std::to_string(c.fadeIn));
    SetBlocks({{white, 1, 1000, 5000, c.fadeIn, c.fadeOut, c.level}});
    timeline.SetScope(1, 320, 240);
    RenderAt(c.now);
    const Rgb p = gl.Pixel(160, 120);
    EXPECT_TRUE(gltest::Near(p, {c.grey, c.grey, c.grey})) << gltest::ToString(p);
  }
}

TEST_F(CompositionGl, LaterBlocksBlendByTrackWithoutTheVeil) {
  GlContext gl(320, 240);
  ZEPH_REQUIRE_GL(gl);
  SolidEffect* blue = Effect(0, 0, 1);
  SolidEffect* red = Effect(1, 0, 0);
  SolidEffect* green = Effect(0, 1, 0);
  struct Case {
    const char* what;
    std::vector<BlockSpec> blocks;
    Rgb want;
  };
  // Alpha at 0.5 halves the blue below, while adding leaves it at 255. In the third case red is
  // added to give 128, 0, 255; green shares red's track, so it halves that and brings 128 of its
  // own.
  const Case cases[] = {
      {"same track: alpha", {{blue, 1, 0, 9000}, {red, 1, 0, 9000, 0, 0, 0.5}}, {128, 0, 128}},
      {"other track: added", {{blue, 1, 0, 9000}, {red, 2, 0, 9000, 0, 0, 0.5}}, {128, 0, 255}},
      {"the previous block's track decides",
       {{blue, 1, 0, 9000}, {red, 2, 0, 9000, 0, 0, 0.5}, {green, 2, 0, 9000, 0, 0, 0.5}},
       {64, 128, 128}},
      // A later fading block fades by its own opacity alone: half of it at half its fade-in.
      {"later fade without veil", {{blue, 1, 0, 9000}, {red, 1, 1000, 9000, 2000, 0, 1.0}}, {128, 0, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetBlocks(c.blocks);
    timeline.SetScope(1, 320, 240);
    RenderAt(2000);
    const Rgb p = gl.Pixel(100, 100);
    EXPECT_TRUE(gltest::Near(p, c.want)) << gltest::ToString(p);
  }
}

TEST_F(CompositionGl, NoActiveBlockShowsTheClearColourEverywhere) {
  GlContext gl(400, 300);
  ZEPH_REQUIRE_GL(gl);
  SetBlocks({{Effect(1, 0, 0), 1, 1000, 2000}});
  timeline.SetScope(3, 400, 300);
  RenderAt(1500);
  EXPECT_EQ(gl.Pixel(200, 150), (Rgb{255, 0, 0}));
  // Row 5 lies in a bar: at the first test's proportions a width of 400 gives a scope of 170 rows,
  // from 65 to 235.
  EXPECT_EQ(gl.Pixel(200, 5), (Rgb{0, 0, 0}));

  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  // One millisecond past the block's end. The colour set above becomes 0.2 * 255 = 51, 102 and
  // 153.
  RenderAt(2001);
  const std::vector<std::uint8_t> rgb = gl.Read(0, 0, 400, 300);
  EXPECT_EQ(gltest::CountPixels(rgb, {51, 102, 153}, 1), 400 * 300);  // bars included
}

}  // namespace
