// The subtitler on a real GL context: frames drawn into an 800 x 600 window through a 2.35:1
// scope with the fonts built, read back and measured, one compared with a committed reference
// (tests/fixtures/README.md, section fxsubtitler).
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fx/EffectHost.h"
#include "fxsubtitler/FXSubtitler.h"
#include "support/GlContext.h"
#include "support/ReferenceImage.h"
#include "support/TempPack.h"
#include "text/Text.h"
#include "timeline/Timeline.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
// The scope of an 800 x 600 window in aspect mode 3 (2.35:1): 800 x 340 at y = 130.
constexpr int kScopeY = 130, kScopeHeight = 340;

class ScopeHost : public EffectHost {
 public:
  int GetWidth() const override { return kWidth; }
  int GetHeight() const override { return kHeight; }
  std::uint32_t GetScopeWidth() const override { return kWidth; }
  std::uint32_t GetScopeHeight() const override { return kScopeHeight; }
  void RestoreScopeViewport() override {}
  std::uint32_t GetTime() const override { return 0; }
  void ShowMessage(const char*) override {}
};

std::string Entry(int number, const std::string& frames, const std::string& text) {
  return "\n" + std::to_string(number) + "\n  time: 00:00:01,000 -> 00:00:02,000\nframes: " + frames +
         "\n  text: " + text + "\n";
}

const std::string kLongLine(255, 'W');

class SubtitlerFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEPH_REQUIRE_GL(context);
    BuildFonts(&fonts);
    built = true;
    const std::string list = Entry(1, "25 -> 50", "HELLO") + Entry(2, "60 -> 80", "Where are you going?") +
                             Entry(3, "100 -> 120", kLongLine);
    pack = OpenTempPack({{FXSubtitler::kListName, std::vector<std::uint8_t>(list.begin(), list.end())}});
    ASSERT_NE(pack, nullptr);
    fx = std::make_unique<FXSubtitler>(&host, pack.get());
    fx->Load(nullptr);
    ASSERT_EQ(fx->GetSubtitles().size(), 3u);
  }
  void TearDown() override {
    if (built) DeleteFonts(&fonts);
  }

  // One frame as the timeline draws a block: the window cleared to black, the letterboxed
  // scope, the state saved, SetStates and SetProjection, then the block drawn either first
  // (no blending) or over what is there with alpha blending.
  std::vector<std::uint8_t> Frame(std::uint32_t t, bool firstBlock = true, float alpha = 1.0f) {
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, kScopeY, kWidth, kScopeHeight);
    glPushAttrib(kSavedStateMask);
    fx->SetStates();
    fx->SetProjection(kWidth, kScopeHeight);
    if (firstBlock) {
      glDisable(GL_BLEND);
    } else {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    fx->SetAlpha(alpha);
    fx->Render(t);
    glPopAttrib();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return context.Read(0, 0, kWidth, kHeight);
  }

  // Where the lit pixels are, and the brightest channel value among them.
  struct Box {
    int count = 0, minX = kWidth, maxX = -1, minY = kHeight, maxY = -1, brightest = 0;
    bool grey = true;  // every lit pixel has equal channels
  };
  static Box Measure(const std::vector<std::uint8_t>& rgb) {
    Box b;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
        if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
        ++b.count;
        b.minX = std::min(b.minX, x);
        b.maxX = std::max(b.maxX, x);
        b.minY = std::min(b.minY, y);
        b.maxY = std::max(b.maxY, y);
        b.brightest = std::max<int>(b.brightest, p[0]);
        b.grey = b.grey && p[0] == p[1] && p[1] == p[2];
      }
    return b;
  }

  gltest::GlContext context{kWidth, kHeight};
  TimelineFonts fonts;
  bool built = false;
  ScopeHost host;
  std::unique_ptr<Slacker> pack;
  std::unique_ptr<FXSubtitler> fx;
};

// "HELLO" at frame 25: white, in font 1, from x = 0.475 of the scope on the baseline at 0.1.
TEST_F(SubtitlerFrame, TheSubtitleOfTheFrameIsWhiteTextNearTheBottomOfTheScope) {
  const std::vector<std::uint8_t> frame = Frame(1000);
  const Box box = Measure(frame);
  ASSERT_GT(box.count, 300);
  EXPECT_TRUE(box.grey);
  EXPECT_EQ(box.brightest, 255);
  EXPECT_GE(box.minX, 380);  // 0.475 x 800, plus the H's left bearing
  EXPECT_LE(box.minX, 384);
  EXPECT_EQ(box.minY, kScopeY + 34);  // capitals sit on the baseline, 0.1 x 340 up the scope
  EXPECT_GE(box.maxY - box.minY + 1, 22);  // the 36-pixel font, not the 14-pixel one
  EXPECT_LE(box.maxY - box.minY + 1, 30);
  EXPECT_GT(box.maxX, 400);  // five capitals
  EXPECT_LT(box.maxX, 380 + 5 * 36);
  const reftest::Picture picture{kWidth, kHeight, frame};
  EXPECT_TRUE(reftest::MatchesReference(picture, std::string(ZEPH_TEST_FIXTURES) + "/fxsubtitler/hello_1000ms.png",
                                        "/tmp/fxsubtitler-hello_1000ms-actual.png"));
  context.Shot("fxsubtitler-hello_1000ms");

  // The last frame of the range shows the same; the next one nothing.
  EXPECT_EQ(Frame(2039), frame);
  EXPECT_EQ(Measure(Frame(2040)).count, 0);
  EXPECT_EQ(Measure(Frame(999)).count, 0);
}

TEST_F(SubtitlerFrame, AWholeLineOfWordsIsDrawnFromItsOwnLeftEdge) {
  const Box box = Measure(Frame(2400));  // frame 60: "Where are you going?", 20 characters
  ASSERT_GT(box.count, 600);
  EXPECT_GE(box.minX, 320);  // 0.4 x 800
  EXPECT_LE(box.minX, 326);
  EXPECT_GT(box.maxX - box.minX, 250);  // every word, not the first alone
  EXPECT_LT(box.maxX, kWidth);

  // A line longer than the scope starts at its left edge instead of vanishing.
  const Box longLine = Measure(Frame(4000));
  ASSERT_GT(longLine.count, 600);
  EXPECT_LE(longLine.minX, 4);
  EXPECT_GE(longLine.minY, kScopeY);
}

TEST_F(SubtitlerFrame, TheEffectsAlphaFadesTheText) {
  const Box faded = Measure(Frame(1000, false, 0.5f));
  ASSERT_GT(faded.count, 300);
  EXPECT_TRUE(faded.grey);
  EXPECT_GE(faded.brightest, 126);
  EXPECT_LE(faded.brightest, 129);
}

}  // namespace
