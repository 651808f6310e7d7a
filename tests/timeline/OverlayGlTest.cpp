// The status message and the console: their texts, the message's lifetime, and screenshots
// of both over a frame compared with the expected layout (boxes, positions and colours).
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/FakePlatform.h"
#include "support/GlContext.h"
#include "text/Text.h"
#include "timeline/GlSolidEffect.h"
#include "timeline/Overlay.h"
#include "timeline/Timeline.h"

namespace {

using gltest::GlContext;
using gltest::Rgb;

TEST(ConsoleText, LinesShowTimeProgressRateAndSwitches) {
  struct Case {
    ConsoleState state;
    std::array<std::string, 7> lines;
  };
  const Case cases[] = {
      {{65430, 180000, 59.94, false, true, false, true},
       {"01:05,43 (36%)", "FPS: 59.9", "-------------", "Textures off", "Lights on", "Fog off", "Blend on"}},
      {{0, 0, 0.0, true, false, true, false},  // an empty production shows 0 %
       {"00:00,00 (0%)", "FPS: 0.0", "-------------", "Textures on", "Lights off", "Fog on", "Blend off"}},
      {{3599990, 3600000, 120.0, false, false, false, false},
       {"59:59,99 (100%)", "FPS: 120.0", "-------------", "Textures off", "Lights off", "Fog off", "Blend off"}},
      {{6000000, 6000000, 30.0, false, false, false, false},  // minutes past 99 keep all digits
       {"100:00,00 (100%)", "FPS: 30.0", "-------------", "Textures off", "Lights off", "Fog off", "Blend off"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ConsoleLines(c.state), c.lines) << c.lines[0];
}

TEST(StatusMessage, LivesForOneSecondAndIsKeptAsStored) {
  FakePlatform platform;  // the message tick is the platform's; no GL context is needed here
  Timeline timeline;
  timeline.ShowMessage("Pause");
  const std::uint32_t t = platform.tick;
  EXPECT_EQ(timeline.GetMessageTick(), t);
  platform.tick = t + 1000;
  timeline.DrawMessage();
  ASSERT_NE(timeline.GetMessage(), nullptr);
  EXPECT_STREQ(timeline.GetMessage(), "Pause");
  platform.tick = t + 1001;
  timeline.DrawMessage();
  EXPECT_EQ(timeline.GetMessage(), nullptr);

  timeline.ShowMessageFormatted("Speed %d%%", 110);
  EXPECT_STREQ(timeline.GetMessage(), "Speed 110%");
  timeline.ShowMessage(nullptr);
  EXPECT_EQ(timeline.GetMessage(), nullptr);
}

// A frame of a grey effect in the 16:9 scope of an 800 x 600 window (800 x 450 at y = 75),
// with the overlays drawn over it.
class OverlayGl : public ::testing::Test {
 protected:
  static constexpr int kW = 800, kH = 600, kScopeY = 75, kScopeH = 450;
  static constexpr int kGrey = 153;          // the effect's colour, 0.6
  static constexpr int kShaded = 46;         // under a black backing of opacity 0.7
  static constexpr Rgb kGreen{0, 255, 0};    // message and first console line
  static constexpr Rgb kDarker{0, 204, 0};   // the other console lines

  void SetUp() override {
    if (!gl.Ok()) return;
    BuildFonts(&timeline.GetFonts());
    auto s = std::make_unique<gltest::StillStream>();
    stream = s.get();
    timeline.AttachStream(std::move(s));
    timeline.SetLength(180000);
    auto fx = std::make_unique<gltest::SolidEffect>("Grey", 0.6f, 0.6f, 0.6f);
    effect = fx.get();
    timeline.AddEffect(std::move(fx));
    timeline.AllocateBlocks(1);
    timeline.GetBlock(0)->Set(effect, 0, 0, 1, 0, 170000, 0, 0);
    timeline.SetScope(2, kW, kH);
    timeline.ShowMessage(nullptr);
  }
  void TearDown() override {
    if (gl.Ok()) DeleteFonts(&timeline.GetFonts());
  }

  void RenderAt(std::uint32_t t) {
    stream->position = t;
    timeline.Frame(kFrameRender);
  }

  struct Line {
    std::string text;
    int x, y;  // window pixels of the raster position
    Rgb colour;
  };
  // The lines drawn on black at the given window positions, read back.
  std::vector<std::uint8_t> Reference(const std::vector<Line>& lines) {
    glPushAttrib(GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_ENABLE_BIT);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glViewport(0, 0, kW, kH);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, kW, 0, kH, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SelectFont(0);
    for (const Line& l : lines) {
      glColor3ub(static_cast<GLubyte>(l.colour.r), static_cast<GLubyte>(l.colour.g), static_cast<GLubyte>(l.colour.b));
      glRasterPos2d(l.x + 0.5, l.y + 0.5);
      PrintSpan(l.text.c_str(), static_cast<std::uint32_t>(l.text.size()));
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    return gl.Read(0, 0, kW, kH);
  }

  static Rgb At(const std::vector<std::uint8_t>& rgb, int x, int y) {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kW + x) * 3];
    return {p[0], p[1], p[2]};
  }

  // The text pixels of each colour in [x0, x1) x [y0, y1) are the reference's, moved by at
  // most one pixel in each direction. Returns the shift found, or a note of the mismatch.
  static std::string SameText(const std::vector<std::uint8_t>& shot, const std::vector<std::uint8_t>& ref,
                              std::vector<Rgb> colours, int x0, int y0, int x1, int y1) {
    int glyphPixels = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        bool same = true;
        glyphPixels = 0;
        for (int y = y0; y < y1 && same; ++y)
          for (int x = x0; x < x1 && same; ++x)
            for (const Rgb& c : colours) {
              const bool inShot = At(shot, x, y) == c;
              const int rx = x - dx, ry = y - dy;
              const bool inRef = rx >= 0 && ry >= 0 && rx < kW && ry < kH && At(ref, rx, ry) == c;
              glyphPixels += inRef;
              if (inShot != inRef) same = false;
            }
        if (same && glyphPixels > 0) return "same";
      }
    return "different (" + std::to_string(glyphPixels) + " reference pixels)";
  }

  // The console panel's width: 115 pixels, or its widest line and 8 pixels on each side.
  static int PanelWidth(const std::vector<std::string>& lines) {
    SelectFont(0);
    int width = 115;
    for (const std::string& line : lines) width = std::max(width, static_cast<int>(TextWidth(line.c_str()) + 16));
    return width;
  }

  // The extent of shaded pixels along a row or a column, up to a limit.
  static std::pair<int, int> ShadedRun(const std::vector<std::uint8_t>& rgb, int fixed, bool row, int limit = 0) {
    int first = -1, last = -1;
    const int n = limit ? limit : row ? kW : kH;
    for (int i = 0; i < n; ++i) {
      const Rgb p = row ? At(rgb, i, fixed) : At(rgb, fixed, i);
      if (gltest::Near(p, {kShaded, kShaded, kShaded}, 2)) {
        if (first < 0) first = i;
        last = i;
      }
    }
    return {first, last};
  }

  GlContext gl{kW, kH};
  Timeline timeline;
  gltest::StillStream* stream = nullptr;
  gltest::SolidEffect* effect = nullptr;
};

TEST_F(OverlayGl, ConsoleAndMessageOverAFrame) {
  ZEPH_REQUIRE_GL(gl);
  effect->leaveOn = {GL_LIGHTING, GL_BLEND};
  RenderAt(65430);
  timeline.DrawOverlay();
  timeline.ShowMessage("Pause");
  timeline.DrawMessage();
  const std::vector<std::uint8_t> shot = gl.Read(0, 0, kW, kH);
  gl.Shot("overlay-console-message");

  EXPECT_EQ(At(shot, 400, 300), (Rgb{kGrey, kGrey, kGrey}));  // the frame itself
  EXPECT_EQ(At(shot, 400, 20), (Rgb{0, 0, 0}));              // the bar below the scope

  // Console panel: 96 high, its top right corner 15 pixels from the scope's top and right; 115
  // wide, or wider when its longest line (the time) needs it to fit with 8 pixels each side.
  const int panelWidth =
      PanelWidth({"01:05,43 (36%)", "FPS: 0.0", "-------------", "Textures off", "Lights on", "Fog off", "Blend on"});
  const auto panelRow = ShadedRun(shot, kScopeY + kScopeH - 15 - 90, true);
  EXPECT_NEAR(panelRow.first, kW - 15 - panelWidth, 1);
  EXPECT_NEAR(panelRow.second, kW - 15 - 1, 1);
  const auto panelColumn = ShadedRun(shot, kW - 15 - panelWidth + 3, false);
  EXPECT_NEAR(panelColumn.first, kScopeY + kScopeH - 15 - 96, 1);
  EXPECT_NEAR(panelColumn.second, kScopeY + kScopeH - 15 - 1, 1);

  // Message box of "Pause": 9 x 5 + 25 = 70 wide, 24 high, 10 pixels from the scope's right
  // and bottom edges.
  const auto boxRow = ShadedRun(shot, kScopeY + 12, true);
  EXPECT_NEAR(boxRow.first, kW - 10 - 70, 1);
  EXPECT_NEAR(boxRow.second, kW - 10 - 1, 1);
  const auto boxColumn = ShadedRun(shot, kW - 10 - 68, false, kH / 2);  // below the console
  EXPECT_NEAR(boxColumn.first, kScopeY + 10, 1);
  EXPECT_NEAR(boxColumn.second, kScopeY + 10 + 24 - 1, 1);

  // The texts, where the layout puts their raster positions: the console's lines 8 pixels
  // into the panel from 31 pixels below the scope's top, 12 apart; the message 5 pixels into
  // its box and 18 above the scope's bottom.
  const int lineX = kW - 15 - panelWidth + 8, firstLineY = kScopeY + kScopeH - 31;
  const std::vector<Line> console = {
      {"01:05,43 (36%)", lineX, firstLineY, kGreen},    {"FPS: 0.0", lineX, firstLineY - 12, kDarker},
      {"-------------", lineX, firstLineY - 24, kDarker}, {"Textures off", lineX, firstLineY - 36, kDarker},
      {"Lights on", lineX, firstLineY - 48, kDarker},     {"Fog off", lineX, firstLineY - 60, kDarker},
      {"Blend on", lineX, firstLineY - 72, kDarker},
  };
  EXPECT_EQ(SameText(shot, Reference(console), {kGreen, kDarker}, lineX - 4, firstLineY - 80, kW, firstLineY + 16),
            "same");
  const std::vector<Line> message = {{"Pause", kW - 10 - 70 + 5, kScopeY + 18, kGreen}};
  EXPECT_EQ(SameText(shot, Reference(message), {kGreen}, kW - 90, kScopeY, kW, kScopeY + 40), "same");
}

TEST_F(OverlayGl, ConsoleReportsTheSwitchesTheEffectLeftOn) {
  ZEPH_REQUIRE_GL(gl);
  struct Case {
    std::vector<GLenum> leaveOn;
    const char* lines[4];
  };
  const Case cases[] = {
      {{}, {"Textures off", "Lights off", "Fog off", "Blend off"}},
      {{0x84F5, GL_FOG}, {"Textures on", "Lights off", "Fog on", "Blend off"}},
      {{GL_TEXTURE_2D, GL_LIGHTING, GL_BLEND}, {"Textures on", "Lights on", "Fog off", "Blend on"}},
  };
  for (const Case& c : cases) {
    const int panelWidth =
        PanelWidth({"00:01,00 (1%)", "FPS: 0.0", "-------------", c.lines[0], c.lines[1], c.lines[2], c.lines[3]});
    const int lineX = kW - 15 - panelWidth + 8, fourthLineY = kScopeY + kScopeH - 31 - 36;
    SCOPED_TRACE(c.lines[0] + std::string(", ") + c.lines[1] + ", " + c.lines[2] + ", " + c.lines[3]);
    effect->leaveOn = c.leaveOn;
    RenderAt(1000);
    timeline.DrawOverlay();
    const std::vector<std::uint8_t> shot = gl.Read(0, 0, kW, kH);
    std::vector<Line> lines;
    for (int i = 0; i < 4; ++i) lines.push_back({c.lines[i], lineX, fourthLineY - 12 * i, kDarker});
    EXPECT_EQ(SameText(shot, Reference(lines), {kDarker}, lineX - 4, fourthLineY - 44, kW, fourthLineY + 10), "same");
    for (GLenum cap : c.leaveOn) glDisable(cap);
  }
}

TEST_F(OverlayGl, MessageIsDrawnAsStoredInABoxSizedToIt) {
  ZEPH_REQUIRE_GL(gl);
  struct Case {
    const char* text;
    int boxWidth;
  };
  const Case cases[] = {{"Pause", 70}, {"Speed 110%", 115}, {"2.35:1 (35mm), Scope: (800x340)", 304}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RenderAt(1000);
    timeline.ShowMessage(c.text);
    timeline.DrawMessage();
    const std::vector<std::uint8_t> shot = gl.Read(0, 0, kW, kH);
    const auto row = ShadedRun(shot, kScopeY + 11, true);
    EXPECT_NEAR(row.first, kW - 10 - c.boxWidth, 1);
    EXPECT_NEAR(row.second, kW - 10 - 1, 1);
    const int left = kW - 10 - c.boxWidth;
    EXPECT_EQ(SameText(shot, Reference({{c.text, left + 5, kScopeY + 18, kGreen}}), {kGreen}, left - 20, kScopeY,
                       kW, kScopeY + 40),
              "same");
  }
}

}  // namespace
