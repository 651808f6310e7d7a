// Scenes drawn as the modelling package shows them, by pictures of the Player effect on a GL
// context (tests/fixtures/fxplayer/modeller, written by its make.py as exporters write files):
// frame 0 of an animated file is the picture of the same file without its TM_ANIMATION blocks;
// a later frame is the picture of that frame's pose written without animation (children move
// with their parents: a still child of a moving turned parent, a child moved by its own keys
// under a turned parent, a child turned and moved under a moving parent, a mesh under a moving
// dummy); a still and a swinging camera look from their eye to their target with the world's
// up; two cameras of different fov each project with their own; a group holding only a light
// draws nothing and stops nothing.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fxplayer/FXPlayer.h"
#include "support/GlContext.h"
#include "support/ScratchFiles.h"

namespace {

constexpr int kSize = 200;
constexpr double kPi = 3.14159265358979323846;

std::string Fixture(const std::string& name) {
  return std::string(ZEPH_TEST_FIXTURES) + "/fxplayer/modeller/" + name;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text without its TM_ANIMATION blocks (each from its opening line to the "}" that
// closes it).
std::string WithoutAnimation(const std::string& text) {
  std::istringstream in(text);
  std::string out, line;
  int depth = 0;  // inside a TM_ANIMATION block: its nesting
  while (std::getline(in, line)) {
    if (depth == 0 && line.find("*TM_ANIMATION") != std::string::npos) depth = 1;
    else if (depth > 0 && line.find('{') != std::string::npos) ++depth;
    else if (depth > 0 && line.find('}') != std::string::npos) --depth;
    else if (depth == 0) out += line + "\n";
  }
  return out;
}

using Picture = std::vector<std::uint8_t>;

// The share of pixels, in percent, whose channels differ by more than 24 somewhere.
double DifferentPercent(const Picture& a, const Picture& b) {
  int different = 0;
  for (std::size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3) {
    const int d = std::max({std::abs(a[i] - b[i]), std::abs(a[i + 1] - b[i + 1]), std::abs(a[i + 2] - b[i + 2])});
    if (d > 24) ++different;
  }
  return 100.0 * different / (kSize * kSize);
}

int Lit(const Picture& p) {
  int lit = 0;
  for (std::size_t i = 0; i + 2 < p.size(); i += 3)
    if (p[i] + p[i + 1] + p[i + 2] > 60) ++lit;
  return lit;
}

class Modeller : public ::testing::Test {
 protected:
  void SetUp() override { ZEPH_REQUIRE_GL(context); }

  std::unique_ptr<FXPlayer> Load(const std::string& path) {
    auto fx = std::make_unique<FXPlayer>("Player", path.c_str(), nullptr, nullptr);
    fx->Load(nullptr);
    return fx;
  }
  // The same text from a scratch file.
  std::unique_ptr<FXPlayer> LoadText(const std::string& text, const std::string& name) {
    const std::string path = dir / name;
    std::ofstream(path, std::ios::binary) << text;
    return Load(path);
  }

  // One frame as the timeline draws it; the projection is set first (as when the effect
  // becomes current) unless project is false (the effect went on from the frame before).
  Picture Frame(FXPlayer& fx, std::uint32_t mode, std::uint32_t time, bool project = true) {
    fx.SetMode(mode);
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    fx.SetStates();
    if (project) fx.SetProjection(kSize, kSize);
    fx.Render(time);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return context.Read(0, 0, kSize, kSize);
  }

  gltest::GlContext context{kSize, kSize};
  zephtest::ScratchDir dir;
};

// Frame 0 of every camera is the picture of the file without animation; frame 20 is the picture
// of the frame-20 pose; the animation moves things in between.
TEST_F(Modeller, AnimatedNodesStartWhereTheirTransformsPlaceThemAndChildrenFollowTheirParents) {
  const std::string text = ReadText(Fixture("posed.ase"));
  ASSERT_NE(text.find("*CONTROL_ROT_SAMPLE 0\t-0.000000\t-0.000000\t1.000000\t0.600000"), std::string::npos)
      << "the needle's first sample is its own turn";
  auto animated = Load(Fixture("posed.ase"));
  auto still = LoadText(WithoutAnimation(text), "still.ase");
  auto at20 = Load(Fixture("posed_at20.ase"));
  ASSERT_EQ(still->GetScene()->helperCount, 1u);
  for (std::uint32_t mode = 1; mode <= 2; ++mode) {
    SCOPED_TRACE(mode);
    const Picture first = Frame(*animated, mode, 0);
    context.Shot("modeller_posed_" + std::to_string(mode) + "_frame0");
    const Picture rest = Frame(*still, mode, 0);
    context.Shot("modeller_posed_" + std::to_string(mode) + "_still");
    EXPECT_GT(Lit(rest), kSize * kSize / 50);
    EXPECT_LT(DifferentPercent(first, rest), 0.3);

    const Picture later = Frame(*animated, mode, 800);  // frame 20 at 25 frames a second
    context.Shot("modeller_posed_" + std::to_string(mode) + "_frame20");
    const Picture pose = Frame(*at20, mode, 0);
    EXPECT_LT(DifferentPercent(later, pose), 0.3);
    EXPECT_GT(DifferentPercent(later, first), 1.0);
  }
}

// The picture's column of the post's middle at each of its rows, from the bottom (NaN where
// it is not seen).
std::vector<double> PostColumns(const Picture& p) {
  std::vector<double> columns(kSize, std::nan(""));
  for (int y = 0; y < kSize; ++y) {
    double sum = 0;
    int n = 0;
    for (int x = 0; x < kSize; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * kSize + x) * 3;
      if (p[i] + p[i + 1] + p[i + 2] > 90) {
        sum += x;
        ++n;
      }
    }
    if (n > 0) columns[y] = sum / n;
  }
  return columns;
}

// Where a point lands in the picture for a camera at eye looking at target with the world's
// up (0, 1, 0), worked out here on its own: the look-at frame, then the perspective of the
// camera's fov (horizontal, radians, divided by the aspect of 1) and near plane.
void Project(const double eye[3], const double target[3], double fov, const double point[3], double& x,
             double& y) {
  double f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  for (double& c : f) c /= fl;
  double s[3] = {-f[2], 0, f[0]};  // f x (0, 1, 0)
  const double sl = std::sqrt(s[0] * s[0] + s[2] * s[2]);
  s[0] /= sl;
  s[2] /= sl;
  const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
  const double d[3] = {point[0] - eye[0], point[1] - eye[1], point[2] - eye[2]};
  const double cx = s[0] * d[0] + s[1] * d[1] + s[2] * d[2];
  const double cy = u[0] * d[0] + u[1] * d[1] + u[2] * d[2];
  const double cz = f[0] * d[0] + f[1] * d[1] + f[2] * d[2];
  const double k = 1.0 / std::tan(fov / 2.0);
  x = (cx / cz * k * 0.5 + 0.5) * kSize;
  y = (cy / cz * k * 0.5 + 0.5) * kSize;
}

// A post standing at the target, 80 high: a still camera off the axes and a camera swinging
// half round it at a height both see it upright in the middle of the picture, its ends where
// the look-at from the eye to the target with the world's up puts them.
TEST_F(Modeller, StillAndSwingingCamerasLookFromTheirEyeToTheirTargetWithTheWorldsUp) {
  auto fx = Load(Fixture("swing.ase"));
  Scene& scene = *fx->GetScene();
  ASSERT_EQ(scene.cameraCount, 2u);
  struct Case {
    std::uint32_t mode, frame;
  } cases[] = {{1, 0}, {2, 0}, {2, 8}, {2, 20}, {2, 32}, {2, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "camera " << c.mode << " frame " << c.frame);
    const Picture p = Frame(*fx, c.mode, c.frame * 40);
    context.Shot("modeller_swing_" + std::to_string(c.mode) + "_" + std::to_string(c.frame));
    const Camera& camera = *scene.cameras[c.mode - 1];
    const double eye[3] = {camera.eye->position[0], camera.eye->position[1], camera.eye->position[2]};
    const double target[3] = {camera.target->position[0], camera.target->position[1], camera.target->position[2]};
    if (c.mode == 1) {
      // The still camera stands at its file position (Z up to Y up: (150, -110, 90) ->
      // (150, 90, 110)); the way back from its orbit angles used to move it.
      EXPECT_NEAR(eye[0], 150, 1e-3);
      EXPECT_NEAR(eye[1], 90, 1e-3);
      EXPECT_NEAR(eye[2], 110, 1e-3);
    } else {
      const double a = kPi * c.frame / 40 - kPi / 2;
      EXPECT_NEAR(eye[0], 200 * std::cos(a), 1e-2);
      EXPECT_NEAR(eye[2], -200 * std::sin(a), 1e-2);
    }
    const double top[3] = {0, 40, 0}, bottom[3] = {0, -40, 0};
    double topX, topY, bottomX, bottomY;
    Project(eye, target, camera.fov, top, topX, topY);
    Project(eye, target, camera.fov, bottom, bottomX, bottomY);
    EXPECT_NEAR(topX, kSize / 2.0, 1e-6);  // upright in the middle
    EXPECT_NEAR(bottomX, kSize / 2.0, 1e-6);

    const std::vector<double> columns = PostColumns(p);
    int lowest = -1, highest = -1;
    for (int y = 0; y < kSize; ++y) {
      if (std::isnan(columns[y])) continue;
      if (lowest < 0) lowest = y;
      highest = y;
      EXPECT_NEAR(columns[y], kSize / 2.0, 2.5) << "row " << y;  // no lean
    }
    ASSERT_GE(lowest, 0) << "the post is not seen";
    EXPECT_NEAR(highest, topY, 3.0);
    EXPECT_NEAR(lowest, bottomY, 3.0);
  }
}

// Camera01 (fov 0.7854) and Camera02 (fov 1.2) at one place: the projection is set while the
// first is current, then the effect goes on with the second; it is drawn with its own fov, as
// when the effect becomes current with it.
TEST_F(Modeller, EachCameraIsDrawnWithItsOwnFov) {
  auto fx = Load(Fixture("posed.ase"));
  const Picture narrow = Frame(*fx, 1, 0);
  const Picture goneOn = Frame(*fx, 2, 0, false);
  context.Shot("modeller_fov_went_on");
  auto fresh = Load(Fixture("posed.ase"));
  Frame(*fresh, 2, 0, false);  // makes the second camera current
  const Picture own = Frame(*fresh, 2, 0);
  EXPECT_LT(DifferentPercent(goneOn, own), 0.01);
  EXPECT_GT(DifferentPercent(goneOn, narrow), 1.0);
  EXPECT_LT(Lit(goneOn), Lit(narrow));  // a wider view shows the same things smaller
  // And back: the first camera gets its own again.
  EXPECT_LT(DifferentPercent(Frame(*fx, 1, 0, false), narrow), 0.01);
}

// A group holding only a light (and its helper) beside a mesh: the scene loads and draws the
// mesh; the group's node draws nothing.
TEST_F(Modeller, AGroupHoldingOnlyALightDrawsNothingAndStopsNothing) {
  auto fx = Load(Fixture("groups.ase"));
  ASSERT_EQ(fx->GetScene()->groupCount, 1u);
  EXPECT_EQ(fx->GetScene()->groups[0]->lightCount, 1u);
  const Picture p = Frame(*fx, 1, 0);
  context.Shot("modeller_groups");
  EXPECT_GT(Lit(p), kSize * kSize / 20);
}

}  // namespace
