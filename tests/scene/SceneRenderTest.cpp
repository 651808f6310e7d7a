// Scene drawing on a real GL context: small scenes built in code, drawn through RenderNode
// from the root as the scene players do, and read back. Two cameras, flat and smooth shading,
// 2D and rectangle textures, fading and hidden node names, the camera light and up to ten
// scene lights, the projection, animated nodes, faulty indices and the drawing errors.
#include <FreeImage.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "scene/Scene.h"
#include "support/GlContext.h"
#include "support/ScratchFiles.h"

namespace {

using gltest::Rgb;

constexpr int kWidth = 160, kHeight = 120;
constexpr int kCx = kWidth / 2, kCy = kHeight / 2;

std::unique_ptr<Camera> NewCamera(double ex, double ey, double ez) {
  auto c = std::make_unique<Camera>();
  c->eye->name = "eye";
  c->target->name = "target";
  c->eye->position = {ex, ey, ez};
  c->fov = 0.8;  // horizontal, radians: at 100 units the view is about 82 x 62 units wide
  c->hither = 0.0;
  return c;
}

// A square of half size h around (x, y, z) facing +z (or -z), two triangles wound
// counter-clockwise seen from the side it faces; texture coordinates 0 ... 1 across it.
std::unique_ptr<Mesh> Quad(const std::string& name, float x, float y, float z, float h, bool facingPlusZ = true) {
  auto m = std::make_unique<Mesh>();
  m->name = name;
  m->node->name = name;
  m->parentName = "<ROOT>";
  const float xs[4] = {x - h, x + h, x + h, x - h};
  const float ys[4] = {y - h, y - h, y + h, y + h};
  const float us[4] = {0, 1, 1, 0};
  const float vs[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    MeshVertex v;
    v.position = {xs[i], ys[i], z};
    m->vertices.push_back(v);
    m->textureVertices.push_back({us[i], vs[i]});
  }
  const std::array<std::uint32_t, 3> tris[2] = {
      facingPlusZ ? std::array<std::uint32_t, 3>{0, 1, 2} : std::array<std::uint32_t, 3>{0, 2, 1},
      facingPlusZ ? std::array<std::uint32_t, 3>{0, 2, 3} : std::array<std::uint32_t, 3>{0, 3, 2}};
  for (const auto& t : tris) {
    MeshFace f;
    f.vertex = t;
    m->faces.push_back(f);
    TextureFace tf;
    tf.vertex = t;
    m->textureFaces.push_back(tf);
  }
  m->vertexCount = 4;
  m->faceCount = 2;
  m->textureVertexCount = 4;
  m->textureFaceCount = 2;
  return m;
}

void WireColour(Mesh& m, double r, double g, double b) {
  m.hasWireColor = 1;
  m.wireColor = {r, g, b};
}

template <class T>
void AddTo(std::vector<std::unique_ptr<T>>& slots, std::uint32_t& count, std::unique_ptr<T> item) {
  slots.push_back(std::move(item));
  count = static_cast<std::uint32_t>(slots.size());
}

std::unique_ptr<Track> MovingTrack(const Vector& from, const Vector& to, std::uint32_t frames) {
  auto t = std::make_unique<Track>(2, frames, kTrackVector);
  t->SetKey(0, 0).value = from;
  t->SetKey(1, frames - 1).value = to;
  t->Bake();
  return t;
}

// A picture of width x height, its left half red and its right half blue, saved as PNG.
std::string HalvesPicture(const zephtest::ScratchDir& dir, const std::string& name, int width, int height) {
  FIBITMAP* dib = FreeImage_Allocate(width, height, 24);
  for (int y = 0; y < height; ++y) {
    BYTE* row = FreeImage_GetScanLine(dib, y);
    for (int x = 0; x < width; ++x) {
      const bool left = x < width / 2;
      row[x * 3 + FI_RGBA_RED] = left ? 255 : 0;
      row[x * 3 + FI_RGBA_GREEN] = 0;
      row[x * 3 + FI_RGBA_BLUE] = left ? 0 : 255;
    }
  }
  const std::string path = dir / name;
  EXPECT_TRUE(FreeImage_Save(FIF_PNG, dib, path.c_str(), 0));
  FreeImage_Unload(dib);
  return path;
}

bool IsBlack(const Rgb& c) { return c.r < 8 && c.g < 8 && c.b < 8; }

class SceneRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEPH_REQUIRE_GL(gl);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    pushed = true;
  }
  void TearDown() override {
    if (pushed) glPopAttrib();
  }

  // One frame as a scene player draws it: states, projection, the walk from the root.
  void Draw(Scene& s, double timeMs, float alpha = 1.0f, int shadeMode = 2) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBlendFunc(GL_ONE, GL_ZERO);
    s.ApplyGLStates();
    s.ApplyProjection(kWidth, kHeight);
    GLint before = 0, after = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &before);
    s.RenderNode(timeMs, alpha, nullptr, shadeMode);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
    EXPECT_EQ(after, before) << "the modelview stack is balanced";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  // A scene seen from +z at 100 units.
  static void AddFrontCamera(Scene& s) { AddTo(s.cameras, s.cameraCount, NewCamera(0, 0, 100)); }

  Rgb At(int x, int y) const { return gl.Pixel(x, y); }

  gltest::GlContext gl{kWidth, kHeight};
  bool pushed = false;
};

// A red square facing +z and a green one behind it facing -z: each camera sees its own, the
// other is culled.
TEST_F(SceneRenderTest, EachCameraSeesFromItsOwnEye) {
  Scene s;
  AddFrontCamera(s);
  AddTo(s.cameras, s.cameraCount, NewCamera(0, 0, -100));
  auto red = Quad("red", 0, 0, 0, 10);
  WireColour(*red, 1, 0, 0);
  auto green = Quad("green", 0, 0, -1, 10, false);
  WireColour(*green, 0, 1, 0);
  AddTo(s.meshes, s.meshCount, std::move(red));
  AddTo(s.meshes, s.meshCount, std::move(green));
  s.BuildHierarchy();
  s.Prepare();

  Draw(s, 0);
  gl.Shot("scene_camera0");
  Rgb c = At(kCx, kCy);
  EXPECT_GT(c.r, 200) << gltest::ToString(c);
  EXPECT_LT(c.g, 40) << gltest::ToString(c);
  EXPECT_TRUE(IsBlack(At(kCx + 30, kCy))) << "the square is 10 units wide";
  EXPECT_FALSE(IsBlack(At(kCx + 15, kCy)));

  s.SelectCamera(1);
  Draw(s, 0);
  gl.Shot("scene_camera1");
  c = At(kCx, kCy);
  EXPECT_GT(c.g, 200) << gltest::ToString(c);
  EXPECT_LT(c.r, 40) << gltest::ToString(c);
}

// A pyramid of four triangles with no shared vertex index, its apex toward the camera. Flat:
// each side one colour. Smooth: the normals averaged at shared positions shade each side
// from the apex down to its base.
TEST_F(SceneRenderTest, FlatAndSmoothShading) {
  Scene s;
  AddFrontCamera(s);
  auto m = std::make_unique<Mesh>();
  m->name = m->node->name = "pyramid";
  m->parentName = "<ROOT>";
  const float base[4][2] = {{20, -20}, {20, 20}, {-20, 20}, {-20, -20}};
  for (int i = 0; i < 4; ++i) {
    const float* a = base[i];
    const float* b = base[(i + 1) % 4];
    const std::uint32_t first = static_cast<std::uint32_t>(m->vertices.size());
    for (const std::array<float, 3>& p :
         {std::array<float, 3>{0, 0, 15}, std::array<float, 3>{a[0], a[1], 0}, std::array<float, 3>{b[0], b[1], 0}}) {
      MeshVertex v;
      v.position = p;
      m->vertices.push_back(v);
    }
    MeshFace f;
    f.vertex = {first + 1, first + 2, first};  // counter-clockwise from outside
    m->faces.push_back(f);
  }
  m->vertexCount = 12;
  m->faceCount = 4;
  m->materialRef = 0;
  AddTo(s.meshes, s.meshCount, std::move(m));
  AddTo(s.materials, s.materialCount, std::make_unique<Material>());
  s.BuildHierarchy();
  s.Prepare();

  auto spread = [&](int shadeMode) {
    Draw(s, 0, 1.0f, shadeMode);
    gl.Shot(shadeMode == 1 ? "scene_flat" : "scene_smooth");
    int lo = 255, hi = 0;
    for (int x = kCx + 3; x <= kCx + 30; x += 3) {  // across the right side, apex to base
      const Rgb c = At(x, kCy);
      EXPECT_FALSE(IsBlack(c)) << x;
      EXPECT_TRUE(c.r == c.g && c.g == c.b) << gltest::ToString(c);  // white material, white light
      lo = std::min(lo, c.r);
      hi = std::max(hi, c.r);
    }
    return hi - lo;
  };
  EXPECT_LE(spread(1), 1);
  EXPECT_GT(spread(2), 20);
  // Materials are set again on every use: without a map the shininess becomes 20.
  EXPECT_EQ(s.materials[0]->shininess, 20);
  EXPECT_EQ(s.materials[0]->diffuse[3], 1.0f);
}

// A power-of-two picture (2D texture, coordinates 0 ... 1) and a non-power-of-two one
// (rectangle texture, coordinates in pixels): both show their red left and blue right halves
// across the square.
TEST_F(SceneRenderTest, TexturedWithTwoDimensionalAndRectanglePictures) {
  zephtest::ScratchDir dir;
  struct Case {
    const char* name;
    int width, height;
    GLenum target;
  } cases[] = {{"pow2.png", 64, 32, GL_TEXTURE_2D}, {"rect.png", 100, 60, 0x84F5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    AddFrontCamera(s);
    auto material = std::make_unique<Material>();
    material->diffuse = {0.1f, 0.2f, 0.3f, 1.0f};
    material->shininess = 7;
    material->diffuseMap = std::make_unique<Map>();
    material->diffuseMap->LoadImage(HalvesPicture(dir, c.name, c.width, c.height).c_str(), nullptr);
    material->diffuseMap->uTiling = 1.0;
    material->diffuseMap->vTiling = 1.0;
    AddTo(s.materials, s.materialCount, std::move(material));
    auto quad = Quad("picture", 0, 0, 0, 20);
    quad->materialRef = 0;
    AddTo(s.meshes, s.meshCount, std::move(quad));
    s.BuildHierarchy();
    s.Prepare();
    const Material& m = *s.materials[0];
    ASSERT_NE(m.diffuseMap->GetTexture(), 0u);
    EXPECT_EQ(m.diffuseMap->Target(), c.target);

    Draw(s, 0);
    gl.Shot(std::string("scene_texture_") + c.name);
    const Rgb left = At(kCx - 20, kCy), right = At(kCx + 20, kCy);
    EXPECT_GT(left.r, 180) << gltest::ToString(left);
    EXPECT_LT(left.b, 40) << gltest::ToString(left);
    EXPECT_GT(right.b, 180) << gltest::ToString(right);
    EXPECT_LT(right.r, 40) << gltest::ToString(right);
    EXPECT_TRUE(glIsEnabled(c.target));
    // The diffuse colour is white only while the map is drawn; the stored one comes back.
    EXPECT_EQ(m.diffuse, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_EQ(m.shininess, 50);
  }
}

// head3 fades in from 1 s to 2 s; Head3 (capital H) uses the caller's alpha.
TEST_F(SceneRenderTest, FadingNamesBlendInOverASecond) {
  struct Case {
    const char* name;
    double time;
    int lo, hi;  // brightness of the white square over black
  } cases[] = {
      {"head3", 0, 0, 8},     {"head3", 999, 0, 8},      {"head3", 1500, 110, 145},
      {"head3", 2000, 245, 255}, {"hair2_left", 1000, 110, 145}, {"Head3", 0, 245, 255},
  };
  for (const Case& c : cases) {
    Scene s;
    AddFrontCamera(s);
    auto quad = Quad(c.name, 0, 0, 0, 10);
    WireColour(*quad, 1, 1, 1);
    AddTo(s.meshes, s.meshCount, std::move(quad));
    s.BuildHierarchy();
    s.Prepare();
    Draw(s, c.time);
    const Rgb px = At(kCx, kCy);
    EXPECT_GE(px.g, c.lo) << c.name << " at " << c.time << ": " << gltest::ToString(px);
    EXPECT_LE(px.g, c.hi) << c.name << " at " << c.time << ": " << gltest::ToString(px);
  }
  // The caller's alpha reaches the other names, and fading names turn blending on.
  Scene s;
  AddFrontCamera(s);
  auto quad = Quad("plain", 0, 0, 0, 10);
  WireColour(*quad, 1, 1, 1);
  AddTo(s.meshes, s.meshCount, std::move(quad));
  s.BuildHierarchy();
  s.Prepare();
  Draw(s, 0);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  s.RenderNode(0, 0.25f, nullptr, 2);
  EXPECT_NEAR(At(kCx, kCy).g, 64, 6);
}

// A hidden parent on the left draws nothing, its child on the right still draws.
TEST_F(SceneRenderTest, HiddenNamesDrawOnlyTheirChildren) {
  struct Case {
    const char* name;
    bool hidden;
  } cases[] = {{"Box01", true},  {"Group7", true}, {"Group_Box2", true},
               {"Line3_Box4", true}, {"Boxes", false}, {"Line_Box1", false}};
  for (const Case& c : cases) {
    Scene s;
    AddFrontCamera(s);
    auto parent = Quad(c.name, -20, 0, 0, 8);
    WireColour(*parent, 1, 1, 1);
    auto child = Quad("child", 20, 0, 0, 8);
    WireColour(*child, 1, 1, 1);
    child->parentName = c.name;
    AddTo(s.meshes, s.meshCount, std::move(parent));
    AddTo(s.meshes, s.meshCount, std::move(child));
    s.BuildHierarchy();
    s.Prepare();
    Draw(s, 0);
    const int leftX = kCx - static_cast<int>(20 / 41.0 * kCx);
    const int rightX = kCx + static_cast<int>(20 / 41.0 * kCx);
    EXPECT_EQ(IsBlack(At(leftX, kCy)), c.hidden) << c.name;
    EXPECT_FALSE(IsBlack(At(rightX, kCy))) << c.name;
  }
}

// A chain of 40 nodes, each the child of the one before, and a root node drawn beside it:
// the walk nests far deeper than GL's 32-entry modelview stack, yet the deepest node and
// the node after the chain are drawn in place and no stack error is raised.
TEST_F(SceneRenderTest, DeepHierarchiesDrawInPlace) {
  Scene s;
  AddFrontCamera(s);
  constexpr int kChain = 40;
  for (int i = 0; i < kChain; ++i) {
    const bool deepest = i == kChain - 1;
    auto m = Quad("link" + std::to_string(i), deepest ? -20.0f : 0.0f, deepest ? 0.0f : 100.0f, 0, 5);
    WireColour(*m, 1, 1, 1);
    if (i > 0) m->parentName = "link" + std::to_string(i - 1);
    AddTo(s.meshes, s.meshCount, std::move(m));
  }
  auto beside = Quad("beside", 20, 0, 0, 5);
  WireColour(*beside, 1, 1, 1);
  AddTo(s.meshes, s.meshCount, std::move(beside));
  s.BuildHierarchy();
  s.Prepare();
  Draw(s, 0);
  const int leftX = kCx - static_cast<int>(20 / 41.0 * kCx);
  const int rightX = kCx + static_cast<int>(20 / 41.0 * kCx);
  EXPECT_FALSE(IsBlack(At(leftX, kCy))) << "the deepest node";
  EXPECT_FALSE(IsBlack(At(rightX, kCy))) << "the node after the chain";
  EXPECT_TRUE(IsBlack(At(kCx, kCy)));
}

void ExpectLight(GLenum light, GLenum what, std::array<float, 4> expected, const char* label) {
  std::array<float, 4> got{};
  glGetLightfv(light, what, got.data());
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], expected[i], 1e-4f) << label << " light " << (light - GL_LIGHT0) << " [" << i << "]";
}

// Without scene lights the camera's eye holds the one light; lights 1 to 7 go off.
TEST_F(SceneRenderTest, WithoutLightsTheViewerCarriesTheLight) {
  for (bool withCamera : {true, false}) {
    SCOPED_TRACE(withCamera ? "camera" : "no camera");
    Scene s;
    if (withCamera) {
      AddTo(s.cameras, s.cameraCount, NewCamera(30, 40, 100));
      s.Prepare();
    }
    for (GLenum l = GL_LIGHT0; l <= GL_LIGHT7; ++l) glEnable(l);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    s.SetupView(0);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    for (GLenum l = GL_LIGHT1; l <= GL_LIGHT7; ++l) EXPECT_FALSE(glIsEnabled(l)) << l - GL_LIGHT0;
    ExpectLight(GL_LIGHT0, GL_AMBIENT, {0, 0, 0, 0}, "ambient");
    ExpectLight(GL_LIGHT0, GL_DIFFUSE, {1, 1, 1, 1}, "diffuse");
    ExpectLight(GL_LIGHT0, GL_SPECULAR, {0.2f, 0.2f, 0.2f, 1}, "specular");
    // Placed at the eye: the origin of eye coordinates.
    std::array<float, 4> p{};
    glGetLightfv(GL_LIGHT0, GL_POSITION, p.data());
    EXPECT_NEAR(p[0], 0, 1e-3);
    EXPECT_NEAR(p[1], 0, 1e-3);
    EXPECT_NEAR(p[2], 0, 1e-3);
    EXPECT_EQ(p[3], 1.0f);
  }
}

// Ten lights: the first eight become GL lights 0 to 7, all ten are evaluated.
TEST_F(SceneRenderTest, TenLightsSetUpOnlyTheFirstEight) {
  Scene s;
  AddFrontCamera(s);
  s.lastFrame = 10;
  s.frameSpeed = 10;
  for (int i = 0; i < 10; ++i) {
    auto light = std::make_unique<Light>();
    light->node->name = "light" + std::to_string(i);
    light->color = {i * 0.1f, 1.0f - i * 0.1f, 0.5f};
    light->node->position = {0, 0, 100};
    light->node->positionTrack = MovingTrack(Vector(i, 0, 0), Vector(i, 90, 0), 10);
    AddTo(s.lights, s.lightCount, std::move(light));
  }
  s.Prepare();
  for (GLenum l = GL_LIGHT0; l <= GL_LIGHT7; ++l) glDisable(l);
  glLoadIdentity();
  s.SetupView(500);  // frame 5
  for (int i = 0; i < 10; ++i) {
    const auto& pos = s.lights[i]->node->position;
    EXPECT_EQ(pos[0], i) << i;
    EXPECT_NEAR(pos[1], 50, 1e-4) << i;  // evaluated at frame 5, beyond the eighth too
  }
  for (int i = 0; i < 8; ++i) {
    const GLenum l = GL_LIGHT0 + i;
    EXPECT_TRUE(glIsEnabled(l)) << i;
    ExpectLight(l, GL_DIFFUSE, {i * 0.1f, 1.0f - i * 0.1f, 0.5f, 1}, "diffuse");
    ExpectLight(l, GL_AMBIENT, {0, 0, 0, 1}, "ambient");
    ExpectLight(l, GL_SPECULAR, {0.2f, 0.2f, 0.2f, 1}, "specular");
  }
}

// Two coloured lights at the eye light a white square yellow; GL lights past the scene's
// are left as they were.
TEST_F(SceneRenderTest, SceneLightsLightTheMeshes) {
  Scene s;
  AddFrontCamera(s);
  const std::array<float, 3> colours[2] = {{1, 0, 0}, {0, 1, 0}};
  for (const auto& colour : colours) {
    auto light = std::make_unique<Light>();
    light->color = colour;
    light->node->position = {0, 0, 100};
    AddTo(s.lights, s.lightCount, std::move(light));
  }
  auto quad = Quad("square", 0, 0, 0, 10);
  WireColour(*quad, 1, 1, 1);
  AddTo(s.meshes, s.meshCount, std::move(quad));
  s.BuildHierarchy();
  s.Prepare();
  glEnable(GL_LIGHT5);
  glDisable(GL_LIGHT2);
  Draw(s, 0);
  const Rgb c = At(kCx, kCy);
  EXPECT_GT(c.r, 200) << gltest::ToString(c);
  EXPECT_GT(c.g, 200) << gltest::ToString(c);
  EXPECT_LT(c.b, 40) << gltest::ToString(c);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT5));
  EXPECT_FALSE(glIsEnabled(GL_LIGHT2));
}

TEST_F(SceneRenderTest, ProjectionFromTheCurrentCamera) {
  auto matrixOf = [](const std::function<void()>& set) {
    std::array<GLdouble, 16> m{};
    set();
    glGetDoublev(GL_PROJECTION_MATRIX, m.data());
    return m;
  };
  auto perspective = [&](double fovy, double aspect, double zNear, double zFar) {
    return matrixOf([=] {
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      gluPerspective(fovy, aspect, zNear, zFar);
    });
  };
  Scene s;
  AddFrontCamera(s);
  s.cameras[0]->fov = 0.785398;
  s.cameras[0]->hither = 3.0;
  s.Prepare();
  glMatrixMode(GL_TEXTURE);
  const auto got = matrixOf([&] { s.ApplyProjection(640, 480); });
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  const auto want = perspective(33.75, 640.0 / 480.0, 4.0, 1000000.0);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 1e-4 * std::max(1.0, std::fabs(want[i]))) << i;

  Scene empty;
  const auto none = matrixOf([&] { empty.ApplyProjection(800, 600); });
  const auto defaults = perspective(60.0, 800.0 / 600.0, 1.0, 1000.0);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(none[i], defaults[i], 1e-6) << i;
  glMatrixMode(GL_MODELVIEW);
}

// A square moving from x = -20 to x = 20 over the 100 frames of a 25 fps scene: at the
// frame of each time, and round again after four seconds.
TEST_F(SceneRenderTest, NodesFollowTheirTracksAndTheSceneLoops) {
  Scene s;
  AddFrontCamera(s);
  s.lastFrame = 100;
  s.frameSpeed = 25;
  auto quad = Quad("mover", 0, 0, 0, 5);
  WireColour(*quad, 1, 1, 1);
  quad->node->positionTrack = MovingTrack(Vector(-20, 0, 0), Vector(20, 0, 0), 100);
  AddTo(s.meshes, s.meshCount, std::move(quad));
  s.BuildHierarchy();
  s.Prepare();
  const int leftX = kCx - static_cast<int>(20 / 41.0 * kCx);
  struct Case {
    double time;
    bool left, centre;
  } cases[] = {{0, true, false}, {1980, false, true}, {4000, true, false}, {5980, false, true}};
  for (const Case& c : cases) {
    Draw(s, c.time);
    EXPECT_EQ(!IsBlack(At(leftX, kCy)), c.left) << c.time;
    EXPECT_EQ(!IsBlack(At(kCx, kCy)), c.centre) << c.time;
  }
}

// Indices beyond their lists are skipped, not read: a face with a corner past the vertices,
// texture faces and vertices shorter than their counts, a material index past the
// materials (drawn flat and untextured with the material state left by the mesh before).
TEST_F(SceneRenderTest, FaultyIndicesAreSkipped) {
  zephtest::ScratchDir dir;
  Scene s;
  AddFrontCamera(s);
  auto material = std::make_unique<Material>();
  material->diffuse = {0, 1, 0, 1};
  material->diffuseMap = std::make_unique<Map>();
  material->diffuseMap->LoadImage(HalvesPicture(dir, "p.png", 32, 32).c_str(), nullptr);
  material->diffuseMap->uTiling = material->diffuseMap->vTiling = 1.0;
  AddTo(s.materials, s.materialCount, std::move(material));
  auto green = std::make_unique<Material>();
  green->diffuse = {0, 1, 0, 1};
  AddTo(s.materials, s.materialCount, std::move(green));

  auto textured = Quad("textured", -20, 0, 0, 8);
  textured->materialRef = 0;
  textured->faces[1].vertex[2] = 4000;  // the second triangle goes
  textured->textureFaces.resize(1);     // counts say 2 and 4, lists hold 1 and 2
  textured->textureVertices.resize(2);
  textured->textureFaces[0].vertex = {0, 1, 3};  // corner 3 is past the list
  auto plain = Quad("plain", 0, 0, 0, 5);
  plain->materialRef = 1;
  auto stray = Quad("stray", 20, 0, 0, 5);
  stray->materialRef = 9;
  AddTo(s.meshes, s.meshCount, std::move(textured));
  AddTo(s.meshes, s.meshCount, std::move(plain));
  AddTo(s.meshes, s.meshCount, std::move(stray));
  s.BuildHierarchy();
  s.Prepare();
  Draw(s, 0);
  gl.Shot("scene_faulty");
  const int leftX = kCx - static_cast<int>(20 / 41.0 * kCx);
  const int rightX = kCx + static_cast<int>(20 / 41.0 * kCx);
  EXPECT_FALSE(IsBlack(At(leftX + 5, kCy - 5))) << "the first triangle (lower right half) draws";
  EXPECT_TRUE(IsBlack(At(leftX - 5, kCy + 5))) << "the second does not";
  const Rgb flat = At(rightX, kCy);
  EXPECT_GT(flat.g, 200) << gltest::ToString(flat);
  EXPECT_LT(flat.r, 40) << gltest::ToString(flat);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

// A node without a mesh (a light linked in, a helper) draws nothing but its children draw; a
// mesh whose parent is not in the scene hangs from the root and draws in place.
TEST_F(SceneRenderTest, NodesWithoutAMeshOrParentStillDraw) {
  const int leftX = kCx - static_cast<int>(20 / 41.0 * kCx);
  const int rightX = kCx + static_cast<int>(20 / 41.0 * kCx);
  Scene lamp;
  AddFrontCamera(lamp);
  auto light = std::make_unique<Light>();
  light->node->name = "lamp";
  AddTo(lamp.lights, lamp.lightCount, std::move(light));
  auto helper = std::make_unique<Helper>();
  helper->name = helper->node->name = "Dummy01";
  helper->parentName = "<ROOT>";
  AddTo(lamp.helpers, lamp.helperCount, std::move(helper));
  auto underLamp = Quad("under lamp", -20, 0, 0, 8);
  WireColour(*underLamp, 1, 1, 1);
  underLamp->parentName = "lamp";
  auto underDummy = Quad("under dummy", 20, 0, 0, 8);
  WireColour(*underDummy, 1, 1, 1);
  underDummy->parentName = "Dummy01";
  AddTo(lamp.meshes, lamp.meshCount, std::move(underLamp));
  AddTo(lamp.meshes, lamp.meshCount, std::move(underDummy));
  lamp.ConnectNodes("<ROOT>", "lamp");
  lamp.BuildHierarchy();
  lamp.Prepare();
  Draw(lamp, 0);
  EXPECT_FALSE(IsBlack(At(leftX, kCy)));
  EXPECT_FALSE(IsBlack(At(rightX, kCy)));
  EXPECT_TRUE(IsBlack(At(kCx, kCy)));

  Scene orphan;
  AddFrontCamera(orphan);
  auto mover = Quad("orphan", 0, 0, 0, 5);
  WireColour(*mover, 1, 1, 1);
  mover->parentName = "nowhere";
  mover->node->rotationAngle = 0.5;
  mover->node->rotationAxis = {0, 0, 1};
  orphan.lastFrame = 10;
  orphan.frameSpeed = 25;
  mover->node->positionTrack = MovingTrack(Vector(0, 0, 0), Vector(0, 0, 0), 10);
  AddTo(orphan.meshes, orphan.meshCount, std::move(mover));
  orphan.BuildHierarchy();  // hangs it from the root
  orphan.Prepare();
  Draw(orphan, 0);
  EXPECT_FALSE(IsBlack(At(kCx, kCy)));

  // A refused link and a node linked under itself are passed over.
  Scene odd;
  AddFrontCamera(odd);
  AddTo(odd.meshes, odd.meshCount, Quad("self", 0, 0, 0, 5));
  odd.BuildHierarchy();
  odd.ConnectNodes("self", "self");
  EXPECT_THROW(odd.ConnectNodes("self", "missing"), Error);
  odd.Prepare();
  Draw(odd, 0);  // draws without raising
}

}  // namespace
