// The "Player" effect: loading a scene into modes and a length, its errors, the keys, the
// mouse through the current camera, the camera message, and drawing the scene on a real GL
// context (tests/fixtures/fxplayer: a red cube seen by three target cameras, the third one
// animated; the same cube without cameras and without frames).
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "fx/EffectHost.h"
#include "fxplayer/FXPlayer.h"
#include "sequence/Registry.h"
#include "support/GlContext.h"
#include "support/TempPack.h"

namespace {

std::string Fixture(const std::string& name) { return std::string(ZEPH_TEST_FIXTURES) + "/fxplayer/" + name; }

// Binary mode keeps the bytes as they are on disk, so the pack entry built from them equals the
// fixture. A file that can't be opened gives an empty vector rather than an error.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Stands in for the window side of the player: a fixed 320 x 240 scope, a clock stuck at 0, and a
// record of the messages shown, in order. Restoring the viewport does nothing here, so a test sets
// its own.
class MessageHost : public EffectHost {
 public:
  int GetWidth() const override { return 320; }
  int GetHeight() const override { return 240; }
  std::uint32_t GetScopeWidth() const override { return 320; }
  std::uint32_t GetScopeHeight() const override { return 240; }
  void RestoreScopeViewport() override {}
  std::uint32_t GetTime() const override { return 0; }
  void ShowMessage(const char* text) override {
    // Builds a string from the text, so the record stays valid after the caller's buffer is gone.
    messages.emplace_back(text);
  }
  std::vector<std::string> messages;
};

// Runs f and turns the outcome into text, so a test checks both that it failed and why with one
// comparison. Only Error is caught; another exception type goes on to the test framework. The
// fallback text makes a missing throw show up as a plain mismatch.
std::string ThrownBy(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

MSG Mouse(UINT message, WPARAM wParam, int x, int y) {
  MSG m{};
  m.message = message;
  m.wParam = wParam;
  // x goes into the low 16 bits and y above them: (160, 100) becomes 100 * 65536 + 160 = 6553760.
  // The 16-bit cast on x keeps a negative value from spilling into y's half.
  m.lParam = static_cast<LPARAM>((static_cast<std::uint32_t>(y) << 16) | static_cast<std::uint16_t>(x));
  return m;
}

// No file is opened by the constructor: the scene is still null, there are no modes, and the
// length is a default until Load replaces it.
TEST(FXPlayer, ConstructedWithTheRegistryValues) {
  FXPlayer fx("Player", "scene.ase", nullptr, nullptr);
  EXPECT_STREQ(fx.GetName(), "Player");
  EXPECT_STREQ(fx.GetParameter(), "scene.ase");
  EXPECT_EQ(fx.GetLength(), 10000);
  EXPECT_EQ(fx.GetShading(), 2);
  EXPECT_EQ(fx.GetModeCount(), 0u);
  EXPECT_EQ(fx.GetMode(), 0u);
  EXPECT_EQ(fx.GetScene(), nullptr);
}

TEST(FXPlayer, CamerasBecomeModesAndTheAnimationTheLength) {
  FXPlayer fx("Player", Fixture("cube3cams.ase").c_str(), nullptr, nullptr);
  fx.Load(nullptr);
  ASSERT_NE(fx.GetScene(), nullptr);
  EXPECT_EQ(fx.GetModeCount(), 3u);
  // Modes count from 1, so mode 1 goes with cameras[0].
  EXPECT_EQ(fx.GetMode(), 1u);
  EXPECT_EQ(fx.GetLength(), 4000);  // 100 frames at 25 frames per second
  EXPECT_EQ(fx.GetScene()->currentCamera, fx.GetScene()->cameras[0].get());
  // The base orbit comes from the nodes: camera 1 sits 100 units in front of the cube.
  EXPECT_NEAR(fx.GetScene()->cameras[0]->distance, 100.0, 1e-3);
}

TEST(FXPlayer, LoadErrors) {
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {
      {"nocamera.ase", "Scene: Must have at least one target camera."},
      {"noframes.ase", "FX: Invalid length range."},
  };
  for (const Case& c : cases) {
    FXPlayer fx("Player", Fixture(c.file).c_str(), nullptr, nullptr);
    EXPECT_EQ(ThrownBy([&] { fx.Load(nullptr); }), c.message) << c.file;
  }
  FXPlayer fx("Player", "x.ase", nullptr, nullptr);
  // Load(nullptr) falls back on the constructor's parameter; with that cleared, it has no name
  // left to use.
  fx.Reset();  // no parameter any more
  EXPECT_EQ(ThrownBy([&] { fx.Load(nullptr); }), "FXPlayer: Null filename.");
  // The scene check comes before any drawing, which is why this works in a test that makes no GL
  // context.
  EXPECT_EQ(ThrownBy([&] { fx.Render(0); }), "FXPlayer :: Scene has not been loaded.");
}

TEST(FXPlayer, ASecondLoadReplacesTheFirstScene) {
  FXPlayer fx("Player", Fixture("cube3cams.ase").c_str(), nullptr, nullptr);
  fx.Load(nullptr);
  const Scene* first = fx.GetScene();
  // A path given to Load wins over the constructor's parameter, which still names the good file.
  EXPECT_EQ(ThrownBy([&] { fx.Load(Fixture("nocamera.ase").c_str()); }),
            "Scene: Must have at least one target camera.");
  // The old scene is gone before the new file was read: what is left is the new, failed one.
  ASSERT_NE(fx.GetScene(), nullptr);
  EXPECT_EQ(fx.GetScene()->cameraCount, 0u);
  (void)first;
  // A failed load doesn't spoil the player: the same object can load again.
  fx.Load(Fixture("cube3cams.ase").c_str());
  EXPECT_EQ(fx.GetScene()->cameraCount, 3u);
}

TEST(FXPlayer, MovementKeysWalkTheCurrentCamera) {
  FXPlayer empty("Player", "x.ase", nullptr, nullptr);
  for (std::uint8_t key : {0x11, 0x1E, 0x1F, 0x20, 0x05, 0x06}) empty.OnKey(key);  // no scene: nothing moves
  // The last key sent is 0x06, which selects shading 2, so this value holds whether or not 0x05
  // changed it in between.
  EXPECT_EQ(empty.GetShading(), 2);

  FXPlayer fx("Player", Fixture("cube3cams.ase").c_str(), nullptr, nullptr);
  fx.Load(nullptr);
  Camera* cam = fx.GetScene()->currentCamera;
  // Plain auto makes copies here, so these keep the starting positions while the keys change the
  // camera.
  const auto eye = cam->eye->position, target = cam->target->position;
  fx.OnKey(0x11);  // W
  // Eye and target shift by the same 3 units, so the camera walks without turning or changing its
  // distance.
  EXPECT_DOUBLE_EQ(cam->eye->position[2], eye[2] - 3.0);
  EXPECT_DOUBLE_EQ(cam->target->position[2], target[2] - 3.0);
  fx.OnKey(0x1F);  // S
  EXPECT_EQ(cam->eye->position, eye);
  EXPECT_EQ(cam->target->position, target);
  fx.OnKey(0x20);  // D
  EXPECT_DOUBLE_EQ(cam->eye->position[0], eye[0] + 3.0);
  fx.OnKey(0x1E);  // A
  EXPECT_EQ(cam->eye->position, eye);
  fx.OnKey(0x05);  // 4: flat
  EXPECT_EQ(fx.GetShading(), 1);
  fx.OnKey(0x06);  // 5: smooth
  EXPECT_EQ(fx.GetShading(), 2);
  fx.OnKey(0x30);  // others are ignored
  EXPECT_EQ(cam->eye->position, eye);
}

TEST(FXPlayer, TheMouseMovesTheCurrentSceneCamera) {
  FXPlayer fx("Player", Fixture("cube3cams.ase").c_str(), nullptr, nullptr);
  fx.Load(nullptr);
  Camera* cam = fx.GetScene()->currentCamera;
  const auto before = cam->eye->position;
  // The press gives the drag its starting point and must come before the move. From x = 100 to 160
  // is 60 pixels, or 10 degrees, which makes 6 pixels a degree; y stays the same.
  fx.OnMouse(Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 100, 100));
  fx.OnMouse(Mouse(WM_MOUSEMOVE, MK_LBUTTON, 160, 100));  // 10 degrees of azimuth
  EXPECT_NE(cam->eye->position, before);
  // The azimuth field keeps the base orbit, so the difference is the mouse's share alone.
  EXPECT_NEAR(cam->GetCurrentAzimuth() - cam->azimuth, -10.0 * M_PI / 180.0, 1e-9);
  // Restart puts it back at its base orbit.
  fx.Restart();
  EXPECT_NEAR(cam->eye->position[0], before[0], 1e-3);
  EXPECT_NEAR(cam->eye->position[1], before[1], 1e-3);
  EXPECT_NEAR(cam->eye->position[2], before[2], 1e-3);
}

TEST(FXPlayer, RegisteredAsPlayerAndLoadedFromThePack) {
  const std::string entry = "C:\\Trabalho\\democode\\zephkit\\fxplayer\\qor\\cube3cams.ase";
  // The path serves only as the entry's name; the effect is created with the same string, so the
  // two match.
  auto pack = OpenTempPack({{entry, ReadBytes(Fixture("cube3cams.ase"))}});
  ASSERT_NE(pack, nullptr);
  std::unique_ptr<FX> fx = CreateEffect("Player", entry.c_str(), nullptr, pack.get());
  ASSERT_NE(fx, nullptr);
  auto* player = dynamic_cast<FXPlayer*>(fx.get());
  ASSERT_NE(player, nullptr);
  fx->Load(nullptr);
  EXPECT_EQ(fx->GetModeCount(), 3u);
}

// ---- on a GL context ----

class PlayerGl : public ::testing::Test {
 protected:
  static constexpr int kSize = 160;
  void SetUp() override {
    ZEPH_REQUIRE_GL(context);
    fx = std::make_unique<FXPlayer>("Player", Fixture("cube3cams.ase").c_str(), &host, nullptr);
    fx->Load(nullptr);
  }
  // One frame as the timeline draws it; the number of pure red-ish pixels.
  int Frame(std::uint32_t time) {
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    fx->SetStates();
    fx->SetProjection(kSize, kSize);
    fx->Render(time);
    const std::vector<std::uint8_t> rgb = context.Read(0, 0, kSize, kSize);
    int red = 0;
    // Three bytes a pixel; the limits leave out the black background as well as grey or white,
    // whose green and blue rise with the red.
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
      if (rgb[i] > 60 && rgb[i + 1] < 40 && rgb[i + 2] < 40) ++red;
    return red;
  }
  // Members are destroyed in reverse order: the effect goes first, while the host it points to and
  // the GL context still exist.
  gltest::GlContext context{kSize, kSize};
  MessageHost host;
  std::unique_ptr<FXPlayer> fx;
};

TEST_F(PlayerGl, EachCameraShowsTheCube) {
  for (std::uint32_t mode = 1; mode <= 3; ++mode) {
    fx->SetMode(mode);
    const int red = Frame(0);
    // A twentieth of the picture: 160 * 160 / 20 = 1280 pixels.
    EXPECT_GT(red, kSize * kSize / 20) << "camera " << mode;
    EXPECT_EQ(fx->GetScene()->currentCamera, fx->GetScene()->cameras[mode - 1].get());
    context.Shot("fxplayer_camera" + std::to_string(mode));
  }
  // The moving camera draws back: the cube gets smaller.
  fx->SetMode(3);
  // Declarators are evaluated left to right, so time 0 is drawn first; 3900 lies just before the
  // scene's length of 4000.
  const int near = Frame(0), far = Frame(3900);
  EXPECT_LT(far, near);
}

TEST_F(PlayerGl, TheCameraMessageIsShownForStillCamerasOnly) {
  fx->SetMode(1);
  Frame(0);
  ASSERT_EQ(host.messages.size(), 1u);
  // rfind with position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(host.messages[0].rfind("(Xa,Ya,dst,Xtruck,Ytruck) = (", 0), 0u) << host.messages[0];
  EXPECT_NE(host.messages[0].find("100.0"), std::string::npos) << host.messages[0];  // the distance
  fx->SetMode(3);
  Frame(0);
  // Still the one message from mode 1: drawing the animated camera added none.
  EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(PlayerGl, AModeOutsideTheCamerasIsRefused) {
  // Setting the mode is accepted without a check against the cameras; the error comes once the
  // frame is drawn.
  fx->SetMode(0);
  EXPECT_EQ(ThrownBy([&] { Frame(0); }), "GetCamera: Invalid camera index.");
}

TEST_F(PlayerGl, PolygonAndSphereMapKeys) {
  fx->OnKey(0x03);  // 2: lines
  // GL returns two values for this query, front and back, hence the array.
  GLint modes[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(modes[0], GL_LINE);
  const int lines = Frame(0);
  fx->OnKey(0x04);  // 3: filled
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(modes[0], GL_FILL);
  EXPECT_LT(lines, Frame(0));

  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
  // The key is a toggle that changes the GL state at once, without a frame in between; the second
  // press below switches both coordinates off again.
  fx->OnKey(0x07);  // 6
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S) && glIsEnabled(GL_TEXTURE_GEN_T));
  GLint gen = 0;
  glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &gen);
  EXPECT_EQ(gen, GL_SPHERE_MAP);
  fx->OnKey(0x07);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S) || glIsEnabled(GL_TEXTURE_GEN_T));
}

}  // namespace
