// Bitmap-font text output: formatting, the fonts' display lists, and what the printing
// operations draw, read back from a GL context.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Fonts.h"
#include "support/GlContext.h"
#include "text/Text.h"

namespace {

using gltest::GlContext;

// The 300-character argument checks the cut at 255, and a null format gives an empty string.
TEST(TextFormat, FormatsLikePrintfIntoAtMost255Characters) {
  EXPECT_EQ(FormatText("FPS: %2.1f", 59.94), "FPS: 59.9");
  EXPECT_EQ(FormatText("%02d:%02d", 1, 5), "01:05");
  EXPECT_EQ(FormatText(nullptr), "");
  EXPECT_EQ(FormatText("%s", std::string(300, 'x').c_str()), std::string(255, 'x'));
}

// The result is the smaller of the count and the text's length: 20 asked of ten characters gives
// 10. Null counts as an empty text.
TEST(TextFormat, SpanLengthIsTheCountBoundedByTheText) {
  struct Case {
    const char* text;
    std::uint32_t count, drawn;
  };
  const Case cases[] = {{"0123456789", 3, 3},  {"0123456789", 20, 10}, {"0123456789", 10, 10},
                        {"0123456789", 0, 0},  {"", 5, 0},             {nullptr, 5, 0}};
  for (const Case& c : cases) EXPECT_EQ(SpanLength(c.text, c.count), c.drawn) << (c.text ? c.text : "null") << " " << c.count;
}

// Which face is found depends on the fonts installed, so each family has a list of accepted names.
// A face without a file ends the test before its name is compared.
TEST(TextFaces, TheFontsFaceIsTheFamilyOrItsMetricTwin) {
  struct Case {
    const char* family;
    std::vector<std::string> accepted;
  };
  const Case cases[] = {{"Verdana", {"Verdana", "DejaVu Sans"}},
                        {"Palatino Linotype", {"Palatino Linotype", "P052", "URW Palladio L", "TeX Gyre Pagella"}}};
  for (const Case& c : cases) {
    const FontFace face = FindFontFace(c.family, true);
    ASSERT_FALSE(face.file.empty()) << c.family;
    EXPECT_NE(std::find(c.accepted.begin(), c.accepted.end(), face.family), c.accepted.end())
        << c.family << " -> " << face.family;
    EXPECT_TRUE(face.bold) << c.family;
  }
}

// Text drawn in green on black in a small window, measured from the pixels.
class TextGl : public ::testing::Test {
 protected:
  static constexpr int kW = 240, kH = 80;
  // Without a context this returns before any GL call, and the test body then skips itself. The
  // projection maps one unit to one pixel, so the tests can give positions in pixels.
  void SetUp() override {
    if (!gl.Ok()) return;
    BuildFonts(&fonts);
    built = true;
    glViewport(0, 0, kW, kH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kW, 0, kH, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  void TearDown() override {
    // Not run when the fonts were never built, or when a test has already deleted them and cleared
    // the flag.
    if (built) DeleteFonts(&fonts);
  }
  // Clears, puts the raster position at pixel (x, y) in green and runs draw.
  template <class F>
  std::vector<bool> Draw(F draw, int x = 10, int y = 30) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The colour has to be set before the raster position: GL stores the current colour with that
    // position and draws bitmaps in the stored one.
    glColor3f(0, 1, 0);
    // The added half aims at the pixel's centre, so (10, 30) becomes (10.5, 30.5) and does not lie
    // on a border between pixels.
    glRasterPos2d(x + 0.5, y + 0.5);
    draw();
    const std::vector<std::uint8_t> rgb = gl.Read(0, 0, kW, kH);
    std::vector<bool> mask(kW * kH);
    for (int i = 0; i < kW * kH; ++i) {
      const bool green = rgb[i * 3] == 0 && rgb[i * 3 + 1] == 255 && rgb[i * 3 + 2] == 0;
      const bool black = rgb[i * 3] == 0 && rgb[i * 3 + 1] == 0 && rgb[i * 3 + 2] == 0;
      EXPECT_TRUE(green || black) << "pixel " << i % kW << "," << i / kW;  // one bit per pixel
      // Stops at the first pixel of another colour, which would otherwise report up to 240 x 80
      // failures; the rest of the mask stays false.
      if (!green && !black) break;
      mask[i] = green;
    }
    return mask;
  }
  struct Box {
    // The minimums start past the picture and the maximums before it, so the first set pixel
    // replaces all four. An empty mask leaves them so, with count 0.
    int count = 0, minX = kW, maxX = -1, minY = kH, maxY = -1;
  };
  static Box Measure(const std::vector<bool>& mask) {
    Box b;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (mask[y * kW + x]) {
          ++b.count;
          b.minX = std::min(b.minX, x);
          b.maxX = std::max(b.maxX, x);
          b.minY = std::min(b.minY, y);
          b.maxY = std::max(b.maxY, y);
        }
    return b;
  }

  // Declared as a member, the context exists before SetUp and outlives TearDown, so the fonts are
  // built and deleted while it is there.
  GlContext gl{kW, kH};
  TimelineFonts fonts;
  bool built = false;
};

TEST_F(TextGl, BothFontsAre96DisplayListsDeletedWithTheFonts) {
  ZEPH_REQUIRE_GL(gl);
  ASSERT_TRUE(fonts.handles[0]);
  ASSERT_TRUE(fonts.handles[1]);
  const GLuint a = fonts.listBases[0], b = fonts.listBases[1];
  // The two ranges of 96 lists must not overlap, whichever was allocated first.
  EXPECT_TRUE(a + 96 <= b || b + 96 <= a);
  for (GLuint base : {a, b})
    for (GLuint i = 0; i < 96; ++i) ASSERT_TRUE(glIsList(base + i)) << base << "+" << i;
  DeleteFonts(&fonts);
  // Keeps TearDown from deleting the same fonts a second time.
  built = false;
  EXPECT_FALSE(fonts.handles[0]);
  EXPECT_FALSE(glIsList(a));
  EXPECT_FALSE(glIsList(b + 95));
}

TEST_F(TextGl, PrintTextDrawsGreenGlyphsFromTheRasterPositionOnwards) {
  ZEPH_REQUIRE_GL(gl);
  SelectFont(0);
  const std::vector<bool> hello = Draw([] { PrintText("Hello"); });
  const Box box = Measure(hello);
  EXPECT_GT(box.count, 40);
  EXPECT_GE(box.minX, 10);  // starts at the raster position (H has no left overhang)
  EXPECT_LE(box.minX, 12);
  EXPECT_EQ(box.minY, 30);  // sits on the baseline
  EXPECT_LE(box.maxY, 30 + 14);
  // Five characters of at most 14 pixels each, starting at x = 10, have to end before x = 80.
  EXPECT_LT(box.maxX, 10 + 5 * 14);

  // Each character moves the raster position on by its advance.
  GLfloat before[4], after[4];
  // Draw has left the raster position behind its text, so it is set again, to the same point that
  // Draw uses by default.
  glRasterPos2d(10.5, 30.5);
  glGetFloatv(GL_CURRENT_RASTER_POSITION, before);
  PrintText("%s", "Hello");
  glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
  // The advances together must cover at least the drawn width, measured from the start at x = 10.
  EXPECT_GE(after[0] - before[0], box.maxX - 10);
  EXPECT_EQ(after[1], before[1]);
  // The space draws nothing but moves on as well.
  glRasterPos2d(10.5, 30.5);
  PrintText(" ");
  glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
  EXPECT_GE(after[0] - before[0], 3.0f);
  EXPECT_EQ(Measure(Draw([] { PrintText(" "); })).count, 0);
  // The space must push the B to the right by more than 2 pixels compared with the same letters
  // set side by side.
  EXPECT_GT(Measure(Draw([] { PrintText("A B"); })).maxX, Measure(Draw([] { PrintText("AB"); })).maxX + 2);

  // The formatted text is what is drawn.
  EXPECT_EQ(Draw([] { PrintText("FPS: %2.1f", 59.94); }), Draw([] { PrintText("FPS: 59.9"); }));
  // One changed digit must change the picture, which shows that the equality above can tell texts
  // apart.
  EXPECT_NE(Draw([] { PrintText("FPS: 59.9"); }), Draw([] { PrintText("FPS: 59.4"); }));
}

TEST_F(TextGl, PrintSpanDrawsTheFirstCountCharacters) {
  ZEPH_REQUIRE_GL(gl);
  SelectFont(0);
  const char* text = "Hello Demo";
  EXPECT_EQ(Measure(Draw([&] { PrintSpan(text, 0); })).count, 0);
  EXPECT_EQ(Draw([&] { PrintSpan(text, 3); }), Draw([] { PrintText("Hel"); }));
  EXPECT_EQ(Draw([&] { PrintSpan(text, 20); }), Draw([] { PrintText("Hello Demo"); }));
  // PrintSpan takes the percent sign literally, while PrintText needs it doubled to draw a single
  // one.
  EXPECT_EQ(Draw([&] { PrintSpan("50%", 3); }), Draw([] { PrintText("50%%"); }));  // no formatting
  EXPECT_EQ(Measure(Draw([] { PrintText(nullptr); })).count, 0);
}

TEST_F(TextGl, SelectFontSwitchesSizesAndIgnoresOtherIndexes) {
  ZEPH_REQUIRE_GL(gl);
  // Measures the drawn height of an H in whichever font is selected; the 1 is added because both
  // end rows belong to the letter.
  auto capHeight = [&] {
    const Box b = Measure(Draw([] { PrintText("H"); }, 10, 10));
    return b.maxY - b.minY + 1;
  };
  SelectFont(0);
  const int small = capHeight();
  SelectFont(1);
  const int large = capHeight();
  EXPECT_GE(small, 9);  // 14-pixel characters
  EXPECT_LE(small, 12);
  EXPECT_GE(large, 22);  // 36-pixel characters
  EXPECT_LE(large, 30);
  // Font 1 is still selected here, so an index past the end and then a negative one must both
  // leave the large height and its list base in place.
  SelectFont(2);
  EXPECT_EQ(capHeight(), large);
  SelectFont(-1);
  EXPECT_EQ(capHeight(), large);
  EXPECT_EQ(fonts.currentListBase, fonts.listBases[1]);
}

}  // namespace
