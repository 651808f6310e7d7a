// Developer commands that read the OpenGL picture or driver: screenshots of the scope (the
// saved JPEG decoded and compared with the frame read back) and their numbered names, and the
// OpenGL capabilities report.
#include <FreeImage.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fx/FX.h"
#include "glext/GLExtension.h"
#include "host/DevCommands.h"
#include "host/MenuModel.h"
#include "host/Screenshot.h"
#include "host/System.h"
#include "support/FakePlatform.h"
#include "support/GlContext.h"
#include "support/ScratchFiles.h"
#include "timeline/Timeline.h"

namespace {

// Fills the scope with a four-colour gradient: red bottom left, green bottom right, blue top
// right, yellow top left, so a flipped, shifted or channel-swapped copy does not match.
class GradientEffect : public FX {
 public:
  GradientEffect() {
    SetName("Gradient");
    SetLength(10.0);
  }
  void Load(const char*) override {}
  void SetStates() override {}
  void SetProjection(std::uint32_t, std::uint32_t) override {}
  void Render(std::uint32_t) override {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glShadeModel(GL_SMOOTH);
    glBegin(GL_QUADS);
    glColor3ub(255, 0, 0);
    glVertex2f(0, 0);
    glColor3ub(0, 255, 0);
    glVertex2f(1, 0);
    glColor3ub(0, 0, 255);
    glVertex2f(1, 1);
    glColor3ub(255, 255, 0);
    glVertex2f(0, 1);
    glEnd();
  }
};

// Answers the menu with `choice` and records everything else like the fake it is.
class ChoosingPlatform : public FakePlatform {
 public:
  int choice = 0;
  int TrackPopupMenu(HWND, const std::vector<MenuItem>&, int, int, const std::function<void()>&) override {
    return choice;
  }
};

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.Ok()) GTEST_SKIP() << gl.Why();
    auto fx = std::make_unique<GradientEffect>();
    FX* effect = fx.get();
    timeline.AddEffect(std::move(fx));
    timeline.AllocateBlocks(1);
    timeline.GetBlock(0)->Set(effect, 0, 0, 1, 0, 60000, 0, 60000);
    timeline.SetLength(60000);
    timeline.SetScope(2, 320, 240);  // 16:9: a 320 x 180 scope 30 rows above the bottom
  }

  gltest::GlContext gl{320, 240};
  zephtest::ScratchDir dir;
  zephtest::ChangeDir cd{dir.path};
  ChoosingPlatform platform;  // installed after the GL window: the context stays current
  Timeline timeline;
  System system{"zephview", 320, 240, 32, false, &timeline};
};

TEST_F(ScreenshotTest, TheSavedPictureIsTheScopeAsReadBack) {
  system.TakeScreenshot();
  ASSERT_TRUE(std::filesystem::exists(dir.path / "zephview-01.jpg"));
  EXPECT_STREQ(timeline.GetMessage(), "Screenshot: zephview-01.jpg");
  EXPECT_EQ(platform.CountCalls("MessageBox"), 0);

  const std::vector<std::uint8_t> scope = gl.Read(0, 30, 320, 180);  // RGB, bottom row first
  FIBITMAP* image = FreeImage_Load(FIF_JPEG, "zephview-01.jpg", 0);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(FreeImage_GetWidth(image), 320u);
  ASSERT_EQ(FreeImage_GetHeight(image), 180u);
  ASSERT_EQ(FreeImage_GetBPP(image), 24u);
  long total = 0;
  int worst = 0;
  gltest::Rgb bottomLeft, topRight;
  for (unsigned y = 0; y < 180; ++y) {
    const BYTE* row = FreeImage_GetScanLine(image, static_cast<int>(y));  // bottom row first too
    for (unsigned x = 0; x < 320; ++x) {
      const std::uint8_t* want = &scope[(y * 320 + x) * 3];
      const int got[3] = {row[x * 3 + FI_RGBA_RED], row[x * 3 + FI_RGBA_GREEN], row[x * 3 + FI_RGBA_BLUE]};
      if (x == 1 && y == 1) bottomLeft = gltest::Rgb{got[0], got[1], got[2]};
      if (x == 318 && y == 178) topRight = gltest::Rgb{got[0], got[1], got[2]};
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(got[c] - want[c]);
        total += d;
        worst = std::max(worst, d);
      }
    }
  }
  FreeImage_Unload(image);
  const double mean = static_cast<double>(total) / (320.0 * 180.0 * 3.0);
  EXPECT_LT(mean, 2.0);
  EXPECT_LE(worst, 32);
  // The gradient's corners in the file: red at the bottom left, blue at the top right.
  EXPECT_TRUE(gltest::Near(bottomLeft, gltest::Rgb{252, 3, 0}, 12)) << gltest::ToString(bottomLeft);
  EXPECT_TRUE(gltest::Near(topRight, gltest::Rgb{0, 3, 252}, 12)) << gltest::ToString(topRight);
}

TEST_F(ScreenshotTest, NamesFillTheFirstGapAndTheMenuSavesOneToo) {
  zephtest::WriteText("zephview-01.jpg", "x");
  zephtest::WriteText("zephview-03.jpg", "x");
  system.TakeScreenshot();
  EXPECT_STREQ(timeline.GetMessage(), "Screenshot: zephview-02.jpg");
  EXPECT_GT(std::filesystem::file_size("zephview-02.jpg"), 100u);
  platform.choice = kMenuScreenshot;
  system.ShowMenu(0, 0);
  EXPECT_STREQ(timeline.GetMessage(), "Screenshot: zephview-04.jpg");
  EXPECT_TRUE(std::filesystem::exists("zephview-04.jpg"));
  EXPECT_FALSE(timeline.IsPaused());
  EXPECT_EQ(platform.CountCalls("MessageBox"), 0);
}

TEST(ScreenshotName, CountsOnPastNinetyNineWithThreeDigits) {
  zephtest::ScratchDir dir;
  zephtest::ChangeDir cd(dir.path);
  EXPECT_EQ(ScreenshotName("zephview"), "zephview-01.jpg");
  for (int n = 1; n <= 99; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "zephview-%02d.jpg", n);
    zephtest::WriteText(name, "");
  }
  EXPECT_EQ(ScreenshotName("zephview"), "zephview-100.jpg");
  EXPECT_EQ(ScreenshotName("other"), "other-01.jpg");
}

TEST_F(ScreenshotTest, CapabilitiesListTheDriverTwoExtensionsALineAndTheDescriptors) {
  std::string text;
  ASSERT_TRUE(GetGLCapabilities(&text));
  const std::string vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
  const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::string list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  int spaces = 0;
  for (char& c : list)
    if (c == ' ') c = (spaces++ % 2 == 0) ? '\t' : '\n';
  const std::string head = "--- Vendor ---\n" + vendor + "\n\n--- Renderer ---\n" + renderer +
                           "\n\n--- Extensions ---\n" + list + "\n";
  ASSERT_EQ(text.substr(0, head.size()), head);
  // A few of the driver's names, for a list that is not just empty.
  EXPECT_GT(spaces, 10);
  if (const ExtensionRegistry* registry = RegisteredExtensions()) {
    EXPECT_NE(text.find("\n--- Extension descriptors ---\n", head.size()), std::string::npos);
    for (const auto& entry : *registry) EXPECT_NE(text.find("\n" + entry.first + "\t"), std::string::npos);
  }

  // The menu item shows it in a box and leaves the timeline paused (it was playing).
  platform.choice = kMenuGLCapabilities;
  system.ShowMenu(0, 0);
  EXPECT_EQ(platform.CountCalls("MessageBox OpenGL capabilities: --- Vendor ---"), 1);
  EXPECT_TRUE(timeline.IsPaused());
}

}  // namespace
