// The production's texts are readable at the launcher's window sizes: every subtitle fits the
// scope it is printed in, and the lines of every Story chat stand apart. Each text is drawn by
// its effect into a window wider than the scope (bitmap text is not cut at the viewport, so a
// line that runs past the scope's right edge shows there) and read back.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Data.h"
#include "fx/EffectHost.h"
#include "fxstory/Chat.h"
#include "fxstory/FXStory.h"
#include "fxsubtitler/FXSubtitler.h"
#include "support/GlContext.h"
#include "support/TempPack.h"
#include "text/Text.h"
#include "timeline/Timeline.h"

namespace {

// Room to the right of the scope for text that runs past it.
constexpr int kSpare = 400;

struct WindowSize {
  int width, height;
};
// The launcher's smallest window sizes, where text is tightest.
constexpr WindowSize kSizes[] = {{640, 480}, {800, 600}, {1024, 768}};
constexpr std::uint32_t kAspects[] = {1, 2, 3};

class SizedHost : public EffectHost {
 public:
  SizedHost(int w, int h, std::uint32_t sw, std::uint32_t sh) : w(w), h(h), sw(sw), sh(sh) {}
  int GetWidth() const override { return w; }
  int GetHeight() const override { return h; }
  std::uint32_t GetScopeWidth() const override { return sw; }
  std::uint32_t GetScopeHeight() const override { return sh; }
  void RestoreScopeViewport() override {}
  std::uint32_t GetTime() const override { return 0; }
  void ShowMessage(const char*) override {}

 private:
  int w, h;
  std::uint32_t sw, sh;
};

// The lit pixels of a frame: where they are, in window pixels (rows from the bottom).
struct Ink {
  int left = 1 << 30, right = -1, bottom = 1 << 30, top = -1;
  std::vector<bool> rows;  // rows holding any lit pixel
  bool Any() const { return right >= 0; }
};

Ink FindInk(const std::vector<std::uint8_t>& rgb, int width, int height) {
  Ink ink;
  ink.rows.assign(static_cast<std::size_t>(height), false);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      if (p[0] + p[1] + p[2] < 96) continue;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.bottom = std::min(ink.bottom, y);
      ink.top = std::max(ink.top, y);
      ink.rows[static_cast<std::size_t>(y)] = true;
    }
  return ink;
}

// Runs of consecutive lit rows: one per line of text that stands apart from the others.
int Bands(const Ink& ink) {
  int bands = 0;
  for (std::size_t y = 0; y < ink.rows.size(); ++y)
    if (ink.rows[y] && (y == 0 || !ink.rows[y - 1])) ++bands;
  return bands;
}

class ProductionText : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEPH_REQUIRE_GL(gl);
    BuildFonts(&fonts);
    fontsBuilt = true;
  }
  void TearDown() override {
    if (fontsBuilt) DeleteFonts(&fonts);
  }

  // The window's scope for a launcher size and aspect, as the timeline sets it; the viewport
  // is left on it.
  void Scope(const WindowSize& size, std::uint32_t aspect) {
    timeline.SetReleaseMode(true);
    timeline.SetScope(aspect, static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height));
    scopeWidth = static_cast<int>(timeline.GetScopeWidth());
    scopeHeight = static_cast<int>(timeline.GetScopeHeight());
    scopeY = (size.height - scopeHeight) / 2;
    glViewport(0, 0, gl.Width(), gl.Height());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, scopeY, scopeWidth, scopeHeight);
  }

  Ink Read() const { return FindInk(gl.Read(0, 0, gl.Width(), gl.Height()), gl.Width(), gl.Height()); }

  // Runs draw(size, aspect, host) for every window size and aspect, the scope set and the GL
  // state saved around it.
  template <class Draw>
  void EveryScope(Draw draw) {
    for (const WindowSize& size : kSizes)
      for (std::uint32_t aspect : kAspects) {
        glPushAttrib(kSavedStateMask);
        Scope(size, aspect);
        SizedHost host(size.width, size.height, static_cast<std::uint32_t>(scopeWidth),
                       static_cast<std::uint32_t>(scopeHeight));
        draw(size, aspect, host);
        glPopAttrib();
      }
  }

  static std::string Where(const WindowSize& size, std::uint32_t aspect) {
    return std::to_string(size.width) + "x" + std::to_string(size.height) + " aspect " + std::to_string(aspect);
  }

  gltest::GlContext gl{1024 + kSpare, 768};
  TimelineFonts fonts;
  bool fontsBuilt = false;
  Timeline timeline;
  int scopeWidth = 0, scopeHeight = 0, scopeY = 0;
};

TEST_F(ProductionText, EverySubtitleFitsItsScope) {
  const std::string list = content::SubtitleList(content::Subtitles());
  const auto pack = OpenTempPack({{FXSubtitler::kListName, std::vector<std::uint8_t>(list.begin(), list.end())}});
  ASSERT_NE(pack, nullptr);
  EveryScope([&](const WindowSize& size, std::uint32_t aspect, SizedHost& host) {
    FXSubtitler fx(&host, pack.get());
    fx.Load(nullptr);
    fx.SetStates();
    fx.SetProjection(static_cast<std::uint32_t>(scopeWidth), static_cast<std::uint32_t>(scopeHeight));
    for (const content::SubtitleLine& line : content::Subtitles()) {
      SCOPED_TRACE(Where(size, aspect) + ": \"" + line.text + "\"");
      Scope(size, aspect);
      fx.Render((line.startMs + line.endMs) / 2);
      const Ink ink = Read();
      ASSERT_TRUE(ink.Any());
      EXPECT_GE(ink.left, 0);
      EXPECT_LT(ink.right, scopeWidth) << "the line ends " << ink.right - scopeWidth + 1 << " px past the scope";
      EXPECT_GE(ink.bottom, scopeY);
      EXPECT_LT(ink.top, scopeY + scopeHeight);
    }
  });
}

TEST_F(ProductionText, ChatLinesStandApartInsideTheScope) {
  EveryScope([&](const WindowSize& size, std::uint32_t aspect, SizedHost& host) {
    FXStory fx(&host, nullptr);  // a chat needs no pictures
    fx.SetStates();
    fx.SetProjection(static_cast<std::uint32_t>(scopeWidth), static_cast<std::uint32_t>(scopeHeight));
    for (std::uint32_t mode = 2; mode <= 4; ++mode) {
      const story::ChatScript& script = *story::ScriptForMode(mode);
      fx.SetMode(mode);
      // Each line just before its period ends: its message typed in full, every earlier line above it.
      for (std::size_t i = 0; i < script.lines.size(); ++i) {
        SCOPED_TRACE(Where(size, aspect) + ", mode " + std::to_string(mode) + ", line " + std::to_string(i));
        Scope(size, aspect);
        fx.Render(static_cast<std::uint32_t>((i + 1) * script.period - 1));
        const Ink ink = Read();
        ASSERT_TRUE(ink.Any());
        EXPECT_EQ(Bands(ink), static_cast<int>(i + 1)) << "lines printed over each other";
        EXPECT_GE(ink.left, 0);
        EXPECT_LT(ink.right, scopeWidth);
        EXPECT_GE(ink.bottom, scopeY);
        EXPECT_LT(ink.top, scopeY + scopeHeight);
      }
    }
  });
}

}  // namespace
