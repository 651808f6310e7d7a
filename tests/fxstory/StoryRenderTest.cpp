// The "Story" effect on a real GL context: construction, the pictures it loads from a pack,
// the title layers of mode 1 and the chats of modes 2 to 4 drawn into an 800 x 600 window
// with the 2.35:1 scope as the timeline composes a first block, read back and checked for
// the speakers' colours, the rows of text, the black bars and against reference pictures.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "base/Error.h"
#include "fxgrid/GridTestUtil.h"
#include "fxstory/Chat.h"
#include "fxstory/FXStory.h"
#include "sequence/Registry.h"
#include "support/GlContext.h"
#include "text/Text.h"
#include "timeline/Timeline.h"

namespace {

using gridtest::Bytes;
using gridtest::Picture;

constexpr int kWidth = 800, kHeight = 600;
constexpr int kScopeY0 = 130, kScopeY1 = 470;  // the 800 x 340 scope

// The title: a bright ring on a dark blue ground, with a red bar across its top.
Bytes TitlePicture(int w, int h) {
  return gridtest::MakeJpeg(
      [w, h](int x, int y) {
        if (y < h / 8) return gridtest::Rgb8{200, 20, 20};
        const double dx = x - w / 2.0, dy = y - h / 2.0, r = std::sqrt(dx * dx + dy * dy);
        if (std::abs(r - h / 4.0) < h / 32.0) return gridtest::Rgb8{230, 230, 180};
        return gridtest::Rgb8{10, 20, 60};
      },
      w, h);
}

PackEntries StoryPictures(int titleW = 256, int titleH = 128) {
  PackEntries entries;
  const auto magenta = [](int, int) { return gridtest::Rgb8{255, 0, 255}; };
  for (std::size_t k = 0; k < story::kPictureCount; ++k)
    entries.emplace_back(story::kPictureNames[k],
                         k == story::kTitle ? TitlePicture(titleW, titleH) : gridtest::MakeJpeg(magenta, 64));
  return entries;
}

TEST(StoryConstruction, NameLengthModesAndPeriod) {
  std::unique_ptr<FX> fx = CreateEffect("Story", " ", nullptr, nullptr);
  ASSERT_NE(fx, nullptr);
  EXPECT_STREQ(fx->GetName(), "Story");
  EXPECT_EQ(fx->GetLength(), 25000);
  EXPECT_EQ(fx->GetModeCount(), 4u);
  EXPECT_EQ(fx->GetMode(), 1u);
  auto& story = static_cast<FXStory&>(*fx);
  EXPECT_EQ(story.GetLinePeriod(), 1000u);
  story.SetMode(3);
  story.Render(2500);  // a chat needs no pictures: the period and deadline are set
  EXPECT_EQ(story.GetLinePeriod(), 2000u);
  EXPECT_EQ(story.GetLineDeadline(), 4500u);
  story.Reset();
  EXPECT_EQ(story.GetLinePeriod(), 1000u);
}

class StoryFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEPH_REQUIRE_GL(gl);
    BuildFonts(&fonts);
    fontsBuilt = true;
    timeline.SetReleaseMode(true);
    timeline.SetScope(3, kWidth, kHeight);  // 800 x 340 at y = 130
    glPushAttrib(kSavedStateMask);
    pushed = true;
  }
  void TearDown() override {
    if (pushed) {
      glMatrixMode(GL_MODELVIEW);
      glPopAttrib();
    }
    if (fontsBuilt) DeleteFonts(&fonts);
  }

  std::unique_ptr<FXStory> NewEffect(const PackEntries& entries) {
    pack = OpenTempPack(entries);
    auto fx = std::make_unique<FXStory>(nullptr, pack.get());
    fx->Load(nullptr);
    fx->SetStates();
    fx->SetProjection(timeline.GetScopeWidth(), timeline.GetScopeHeight());
    return fx;
  }

  // One frame as the timeline draws a first block: whole window cleared, blending off.
  Picture Draw(FX& fx, std::uint32_t mode, std::uint32_t ms, float alpha = 1.0f) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_BLEND);
    fx.SetMode(mode);
    fx.SetAlpha(alpha);
    fx.Render(ms);
    Picture p;
    p.width = kWidth;
    p.height = kHeight;
    p.rgb = gl.Read(0, 0, kWidth, kHeight);
    return p;
  }

  gltest::GlContext gl{kWidth, kHeight};
  TimelineFonts fonts;
  bool fontsBuilt = false;
  Timeline timeline;
  std::unique_ptr<Slacker> pack;
  bool pushed = false;
};

TEST_F(StoryFrame, PicturesTheIntroRefuses) {
  const struct {
    const char* what;
    std::size_t index;
    bool remove;
    Bytes bytes;
    const char* error;
  } cases[] = {
      {"missing title", story::kTitle, true, {}, "Map: File does not exist in memory."},
      {"first not a picture", 0, false, Bytes(100, 1), "FXStory: Error loading some textures."},
      {"an unused one empty", 3, false, {}, "FXStory: Error loading some textures."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PackEntries entries = StoryPictures();
    if (c.remove)
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(c.index));
    else
      entries[c.index].second = c.bytes;
    pack = OpenTempPack(entries);
    FXStory fx(nullptr, pack.get());
    try {
      fx.Load(nullptr);
      ADD_FAILURE() << "loaded";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    Draw(fx, 1, 1000);  // no title to draw, and nothing breaks
  }
}

// Rows of the window holding pixels of a colour (within tolerance), bottom first.
std::set<int> RowsOf(const Picture& p, gltest::Rgb colour, int tolerance = 40) {
  std::set<int> rows;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* px = p.At(x, y);
      if (std::abs(px[0] - colour.r) <= tolerance && std::abs(px[1] - colour.g) <= tolerance &&
          std::abs(px[2] - colour.b) <= tolerance) {
        rows.insert(y);
        break;
      }
    }
  return rows;
}
// Lit pixels: a rough measure of how much text is drawn.
int Lit(const Picture& p) {
  int n = 0;
  for (std::size_t i = 0; i < p.rgb.size(); i += 3) n += std::max({p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]}) > 40;
  return n;
}

const gltest::Rgb kGreen{0, 255, 0}, kBlue{0, 178, 255};

// Mode 2: at 0 ms the first line's handle alone, green (speaker B); at 1500 ms the whole line;
// at 3000 ms the second line starts where the first was and the first has moved up a step.
TEST_F(StoryFrame, ChatLinesTypeOutAndScrollUp) {
  auto fx = NewEffect(StoryPictures());
  const Picture handleOnly = Draw(*fx, 2, 0);
  const Picture firstLine = Draw(*fx, 2, 1500);
  const Picture secondStarts = Draw(*fx, 2, 3000);
  const Picture third = Draw(*fx, 2, 8999);  // line 2 complete, speaker A

  EXPECT_GT(Lit(handleOnly), 20);
  EXPECT_GT(Lit(firstLine), 2 * Lit(handleOnly)) << "the message is typed after the handle";
  EXPECT_TRUE(RowsOf(handleOnly, kBlue, 30).empty());
  const std::set<int> rows0 = RowsOf(firstLine, kGreen);
  ASSERT_FALSE(rows0.empty());
  for (int y : rows0) {
    EXPECT_GT(y, kScopeY0) << "inside the scope";
    EXPECT_LT(y, kScopeY0 + 60) << "near its bottom";
  }
  // 3/109 of the view's height at depth 1 (2 tan 22.5 degrees) would be 11.3 of the scope's 340
  // rows, less than a line of the 14-pixel font: the step is the font's line height instead.
  const std::set<int> rows1 = RowsOf(secondStarts, kGreen);
  const int moved = *rows1.rbegin() - *rows0.rbegin();
  ASSERT_GT(FontLineHeight(0), 12);
  EXPECT_GE(moved, FontLineHeight(0) - 1) << "the first line moved up one line of text";
  EXPECT_LE(moved, FontLineHeight(0) + 1) << "the first line moved up one line of text";
  // Both lines are speaker B's: the new one shows the handle alone where the first one did.
  const std::set<int> handleRows = RowsOf(handleOnly, kGreen);
  EXPECT_EQ(*rows1.begin(), *handleRows.begin()) << "the new line's handle stands where the first line was";

  const std::set<int> blue = RowsOf(third, kBlue, 30);
  ASSERT_FALSE(blue.empty()) << "speaker A's line is blue";
  EXPECT_LE(std::abs(*blue.begin() - *rows0.begin()), 3);
  EXPECT_EQ(gridtest::Count(third, kScopeY0, kScopeY1).litOutside, 0);
}

// The chats end: mode 4 is over at 2500 ms, mode 3 at 8000 ms, mode 2 at 27000 ms.
TEST_F(StoryFrame, FinishedChatsShowNothing) {
  auto fx = NewEffect(StoryPictures());
  const struct {
    std::uint32_t mode, last;
  } cases[] = {{2, 26999}, {3, 7999}, {4, 2499}};
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    EXPECT_GT(Lit(Draw(*fx, c.mode, c.last)), 100);
    EXPECT_EQ(Lit(Draw(*fx, c.mode, c.last + 1)), 0);
    EXPECT_EQ(Lit(Draw(*fx, c.mode, 60000)), 0);
  }
}

// The title left texturing on; the chat after it is drawn in its own colours, not the
// picture's, and with the effect's alpha.
TEST_F(StoryFrame, ChatAfterTheTitleKeepsItsColours) {
  auto fx = NewEffect(StoryPictures());
  Draw(*fx, 1, 1000);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  const Picture p = Draw(*fx, 2, 2000);
  EXPECT_FALSE(RowsOf(p, kGreen, 4).empty());
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  fx->SetAlpha(0.5f);
  glClear(GL_COLOR_BUFFER_BIT);
  fx->Render(2000);
  Picture half;
  half.width = kWidth;
  half.height = kHeight;
  half.rgb = gl.Read(0, 0, kWidth, kHeight);
  EXPECT_FALSE(RowsOf(half, gltest::Rgb{0, 128, 0}, 4).empty());
  EXPECT_TRUE(RowsOf(half, kGreen, 20).empty());
}

// Mode 1: the title three times over, added, filling the scope; a title of any size shows
// its own design (a rectangle texture is addressed in pixels).
TEST_F(StoryFrame, TitleLayersFillTheScope) {
  for (const auto& size : {std::pair<int, int>{256, 128}, {300, 150}}) {
    SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
    auto fx = NewEffect(StoryPictures(size.first, size.second));
    const Picture p = Draw(*fx, 1, 1000);
    const gridtest::Census census = gridtest::Count(p, kScopeY0, kScopeY1);
    EXPECT_EQ(census.litOutside, 0);
    EXPECT_GT(census.litShare, 0.95);
    EXPECT_GT(gridtest::DistinctColours(p), 8) << "the picture's design shows";
    EXPECT_FALSE(RowsOf(p, gltest::Rgb{255, 255, 255}, 30).empty()) << "the ring, added three times";
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(StoryFrame, EveryModeMatchesItsReferences) {
  auto fx = NewEffect(StoryPictures());
  const struct {
    std::uint32_t mode;
    std::uint32_t times[3];
  } cases[] = {
      {1, {0, 1000, 4000}}, {2, {1500, 10000, 26000}}, {3, {1000, 5000, 7999}}, {4, {200, 1300, 2400}},
  };
  for (const auto& c : cases)
    for (std::uint32_t ms : c.times) {
      const std::string name = "mode" + std::to_string(c.mode) + "_" + std::to_string(ms) + "ms";
      SCOPED_TRACE(name);
      const Picture frame = Draw(*fx, c.mode, ms);
      EXPECT_EQ(gridtest::Count(frame, kScopeY0, kScopeY1).litOutside, 0);
      EXPECT_TRUE(gridtest::MatchesReference(frame, "fxstory", name));
    }
}

}  // namespace
