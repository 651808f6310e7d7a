// The "Particles" effect object and the particle kit: construction, the particle array,
// loading (and its failures), the projection, and the kit's drawing operations read back
// from a window.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ParticlesTestUtil.h"
#include "base/Error.h"
#include "fxparticles/FXParticles.h"
#include "host/System.h"
#include "resources/Map.h"
#include "support/GlContext.h"
#include "timeline/Timeline.h"

namespace {

template <class F>
std::string Raised(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "(nothing raised)";
}

TEST(Particles, RegistryAndKitConstruction) {
  Timeline timeline;
  System host("t", 640, 480, 32, false, &timeline);
  auto pack = particletest::FlarePack();

  const FXParticles effect(&host, pack.get());
  EXPECT_STREQ(effect.GetName(), "Particles");
  EXPECT_EQ(effect.GetLength(), 20000);
  EXPECT_EQ(effect.GetModeCount(), 7u);
  EXPECT_EQ(effect.GetMode(), 6u);
  EXPECT_FLOAT_EQ(effect.GetAlpha(), 1.0f);
  EXPECT_EQ(effect.GetHost(), &host);
  EXPECT_EQ(effect.GetPack(), pack.get());

  const FXParticles kit;
  EXPECT_EQ(kit.GetName(), nullptr);
  EXPECT_EQ(kit.GetLength(), 0);
  EXPECT_EQ(kit.GetModeCount(), 0u);
  EXPECT_EQ(kit.GetHost(), nullptr);
  EXPECT_EQ(kit.GetPack(), nullptr);

  for (const FXParticles* fx : {&effect, &kit}) {
    EXPECT_TRUE(fx->GetGlow());
    EXPECT_EQ(fx->GetGlowTexture(), 0u);
    EXPECT_EQ(fx->GetCount(), 0u);
    EXPECT_EQ(fx->GetParticles(), nullptr);
    EXPECT_EQ(fx->GetFlare(), nullptr);
  }
}

TEST(Particles, ModesZeroToSevenAreAccepted) {
  FXParticles fx(nullptr, nullptr);
  for (std::uint32_t m = 0; m <= 7; ++m) EXPECT_NO_THROW(fx.SetMode(m)) << m;
  EXPECT_EQ(Raised([&] { fx.SetMode(8); }), "FX: Invalid mode to set.");
  EXPECT_EQ(fx.GetMode(), 7u);
}

TEST(Particles, SetParticleCountAllocatesParticlesAtRest) {
  FXParticles fx;
  EXPECT_EQ(Raised([&] { fx.SetParticleCount(0); }), "FXParticles: Zero particles.");
  EXPECT_EQ(fx.GetCount(), 0u);

  fx.SetParticleCount(5);
  ASSERT_EQ(fx.GetCount(), 5u);
  fx.GetParticles()[4].acceleration = Vector(1, 2, 3);
  fx.SetParticleCount(3);  // replaces the array: fresh particles again
  ASSERT_EQ(fx.GetCount(), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    const Particle& p = fx.GetParticles()[i];
    EXPECT_TRUE(p.position == Vector() && p.velocity == Vector() && p.acceleration == Vector()) << i;
  }
  EXPECT_EQ(Raised([&] { fx.SetParticleCount(0); }), "FXParticles: Zero particles.");
  EXPECT_EQ(fx.GetCount(), 3u) << "a refused count leaves the array alone";
}

TEST(Particles, ResetDropsTheParticlesImageAndPointers) {
  Timeline timeline;
  System host("t", 640, 480, 32, false, &timeline);
  FXParticles fx(&host, nullptr);
  fx.SetParticleCount(10);
  fx.SetGlowTexture(7);
  fx.Reset();
  EXPECT_EQ(fx.GetCount(), 0u);
  EXPECT_EQ(fx.GetParticles(), nullptr);
  EXPECT_EQ(fx.GetGlowTexture(), 0u);
  EXPECT_EQ(fx.GetHost(), nullptr);
  EXPECT_TRUE(fx.GetGlow());
  EXPECT_STREQ(fx.GetName(), "Particles") << "the base fields are not the effect's own";
}

// The sprite image comes from the pack by its fixed name; failures raise before any drawing.
TEST(Particles, LoadFailsWithoutAUsableSpriteImage) {
  const struct {
    const char* entryName;
    particletest::Bytes data;
    const char* text;
  } cases[] = {
      {"C:\\Trabalho\\democode\\zephkit\\fxnbody\\other.jpg", particletest::ReadFile(particletest::Fixture("flare_64x64.jpg")),
       "Map: File does not exist in memory."},
      {FXParticles::kFlareName, {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'}, "FXParticles: Error loading texture."},
  };
  for (const auto& c : cases) {
    auto pack = particletest::OpenPack({{c.entryName, c.data}});
    FXParticles fx(nullptr, pack.get());
    EXPECT_EQ(Raised([&] { fx.Load(nullptr); }), c.text);
    EXPECT_EQ(fx.GetCount(), 0u);
  }
}

// ---- on a GL context ----

class ParticlesGl : public ::testing::Test {
 protected:
  void SetUp() override { ZEPH_REQUIRE_GL(gl); }
  gltest::GlContext gl{800, 600};
};

TEST_F(ParticlesGl, LoadUploadsTheSpriteAllocatesAndPlacesTheCamera) {
  auto pack = particletest::FlarePack();
  FXParticles fx(nullptr, pack.get());
  fx.Load(nullptr);

  ASSERT_NE(fx.GetFlare(), nullptr);
  EXPECT_NE(fx.GetFlare()->GetTexture(), 0u);
  EXPECT_EQ(fx.GetFlare()->Target(), static_cast<std::uint32_t>(GL_TEXTURE_2D));
  EXPECT_NE(fx.GetGlowTexture(), 0u);
  EXPECT_NE(fx.GetGlowTexture(), fx.GetFlare()->GetTexture());
  EXPECT_EQ(fx.GetCount(), 1200u);
  EXPECT_TRUE(fx.GetOrigin() == Vector(-3.0f, 0.5f, -10.0f));

  const OrbitCamera& cam = fx.GetCamera();
  EXPECT_NEAR(cam.eye->position[0], 0.0, 1e-9);
  EXPECT_NEAR(cam.eye->position[1], 0.0, 1e-9);
  EXPECT_NEAR(cam.eye->position[2], 10.0, 1e-9);
  EXPECT_DOUBLE_EQ(cam.target->position[2], -20.0);
  EXPECT_DOUBLE_EQ(cam.GetCurrentAzimuth(), -M_PI / 2);
  EXPECT_DOUBLE_EQ(cam.GetCurrentElevation(), 0.0);
  EXPECT_DOUBLE_EQ(cam.GetCurrentDistance(), 30.0);
}

TEST_F(ParticlesGl, GlowTextureIs128SquareRgbaZerosWithLinearFiltering) {
  const std::uint32_t texture = FXParticles::CreateGlowTexture();
  ASSERT_NE(texture, 0u);
  EXPECT_NE(FXParticles::CreateGlowTexture(), texture) << "a new name every call";
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint w = 0, h = 0, format = 0, minFilter = 0, magFilter = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 128);
  EXPECT_TRUE(format == 4 || format == GL_RGBA) << format;  // four components
  EXPECT_EQ(minFilter, GL_LINEAR);
  EXPECT_EQ(magFilter, GL_LINEAR);
  std::vector<std::uint8_t> texels(128 * 128 * 4, 0xAB);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  EXPECT_EQ(std::count(texels.begin(), texels.end(), 0), static_cast<long>(texels.size()));
}

// A 2 x 2 texture with a colour per corner, nearest filtering, so each corner of the quad
// shows which texture coordinate it got.
std::uint32_t CornerTexture() {
  const std::uint8_t texels[] = {255, 0, 0, 0, 255, 0,     // row t = 0: red at s = 0, green at s = 1
                                 0, 0, 255, 255, 255, 0};  // row t = 1: blue at s = 0, yellow at s = 1
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  return texture;
}

// The quad's lower-left corner is 2 units left of and below the point, whatever the size.
TEST_F(ParticlesGl, BillboardQuadStartsTwoUnitsBelowAndLeftOfThePoint) {
  const std::uint32_t texture = CornerTexture();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 800, 0, 600, -100, 100);  // one unit per pixel
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);

  const struct {
    double x, y, size;
  } cases[] = {{100, 50, 40}, {300, 200, 10}, {500, 400, 1.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " size " << c.size);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    FXParticles::DrawBillboard(texture, c.x, c.y, -5.0, c.size);
    const std::vector<std::uint8_t> rgb = gl.Read(0, 0, 800, 600);
    const int lit = 800 * 600 - gltest::CountPixels(rgb, {0, 0, 0}, 0);
    EXPECT_NEAR(lit, c.size * c.size, 2 * c.size + 1);
    const int x0 = static_cast<int>(c.x) - 2, y0 = static_cast<int>(c.y) - 2;
    const int x1 = static_cast<int>(std::ceil(c.x - 2 + c.size)) - 1, y1 = static_cast<int>(std::ceil(c.y - 2 + c.size)) - 1;
    EXPECT_EQ(gl.Pixel(x0, y0), (gltest::Rgb{255, 0, 0})) << "texture (0, 0) at the lower left";
    if (c.size >= 2) {
      EXPECT_EQ(gl.Pixel(x1, y0), (gltest::Rgb{0, 255, 0})) << "(1, 0) at the lower right";
      EXPECT_EQ(gl.Pixel(x0, y1), (gltest::Rgb{0, 0, 255})) << "(0, 1) at the upper left";
      EXPECT_EQ(gl.Pixel(x1, y1), (gltest::Rgb{255, 255, 0})) << "(1, 1) at the upper right";
    }
    EXPECT_EQ(gl.Pixel(x0 - 1, y0), (gltest::Rgb{0, 0, 0}));
    EXPECT_EQ(gl.Pixel(x0, y0 - 1), (gltest::Rgb{0, 0, 0}));
  }
  glDisable(GL_TEXTURE_2D);
}

// A sprite picture of any size shows whole on the quad: a 30 x 20 picture (a rectangle
// texture, addressed in pixels) in four coloured quarters lands each quarter in its corner.
TEST_F(ParticlesGl, BillboardOfAMapShowsTheWholePictureWhateverItsSize) {
  const struct {
    unsigned w, h;
  } sizes[] = {{30, 20}, {64, 32}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    FIBITMAP* dib = FreeImage_Allocate(static_cast<int>(size.w), static_cast<int>(size.h), 24);
    for (unsigned y = 0; y < size.h; ++y) {  // y = 0 is the bottom row
      BYTE* row = FreeImage_GetScanLine(dib, static_cast<int>(y));
      for (unsigned x = 0; x < size.w; ++x) {
        const bool right = x >= size.w / 2, top = y >= size.h / 2;
        row[x * 3 + FI_RGBA_RED] = !right ? 255 : top ? 255 : 0;  // red, green, blue, yellow quarters
        row[x * 3 + FI_RGBA_GREEN] = right ? 255 : 0;
        row[x * 3 + FI_RGBA_BLUE] = !right && top ? 255 : 0;
        if (!right && top) row[x * 3 + FI_RGBA_RED] = 0;
      }
    }
    FIMEMORY* memory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(FIF_PNG, dib, memory, 0);
    BYTE* data = nullptr;
    DWORD bytes = 0;
    FreeImage_AcquireMemory(memory, &data, &bytes);
    auto pack = particletest::OpenPack({{"quarters.png", particletest::Bytes(data, data + bytes)}});
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(dib);
    Map sprite;
    sprite.LoadImage("quarters.png", pack.get());
    sprite.Upload();

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 800, 0, 600, -100, 100);  // one unit per pixel
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1, 1, 1, 1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    sprite.EnableTarget();
    FXParticles::DrawBillboard(sprite, 202.0, 102.0, -5.0, 80.0);  // covers (200, 100) .. (280, 180)
    Map::DisableTargets();
    EXPECT_TRUE(gltest::Near(gl.Pixel(220, 120), {255, 0, 0}, 8)) << "lower left";
    EXPECT_TRUE(gltest::Near(gl.Pixel(260, 120), {0, 255, 0}, 8)) << "lower right";
    EXPECT_TRUE(gltest::Near(gl.Pixel(220, 160), {0, 0, 255}, 8)) << "upper left";
    EXPECT_TRUE(gltest::Near(gl.Pixel(260, 160), {255, 255, 0}, 8)) << "upper right";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// A 128 x 128 luminance capture: white where `white(x, y)` holds (texel coordinates).
template <class Pred>
void FillCapture(std::uint32_t texture, Pred white) {
  std::vector<std::uint8_t> lum(128 * 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) lum[y * 128 + x] = white(x, y) ? 255 : 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 128, 128, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, lum.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// The overlay stretches the capture over the host timeline's scope, the top of the capture
// at the top, each layer zoomed in by the step and fainter by firstAlpha / layers.
TEST_F(ParticlesGl, GlowOverlayZoomsAndFadesItsLayersOverTheScope) {
  Timeline timeline;
  timeline.SetReleaseMode(true);
  System host("t", 800, 600, 32, false, &timeline);
  timeline.SetScope(3, 800, 600);  // scope rows 130 .. 469
  FXParticles fx(&host, nullptr);
  fx.SetGlowTexture(FXParticles::CreateGlowTexture());
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  const auto clear = [] {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  };

  // Orientation: a capture white in its upper half lights the upper half of the scope.
  FillCapture(fx.GetGlowTexture(), [](int, int y) { return y >= 64; });
  clear();
  fx.DrawGlow(1, 0.0, 1.0);
  EXPECT_EQ(gl.Pixel(400, 460), (gltest::Rgb{255, 255, 255}));
  EXPECT_EQ(gl.Pixel(5, 140), (gltest::Rgb{0, 0, 0}));
  EXPECT_EQ(gl.Pixel(400, 480), (gltest::Rgb{0, 0, 0})) << "nothing above the scope";
  EXPECT_EQ(gl.Pixel(400, 120), (gltest::Rgb{0, 0, 0})) << "nothing below the scope";

  // Zoom and fade: a capture white in its middle half. Layer 0 (inset 0) shows it in the
  // middle of the scope; layer 1 (inset 0.25) stretches the white over the whole scope.
  FillCapture(fx.GetGlowTexture(), [](int x, int y) { return x >= 32 && x < 96 && y >= 32 && y < 96; });
  const struct {
    float effectAlpha;
    int middle, edge;  // expected grey levels: both layers / only layer 1
  } cases[] = {{1.0f, 255, 128}, {0.5f, 191, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.effectAlpha);
    fx.SetAlpha(c.effectAlpha);
    clear();
    fx.DrawGlow(2, 0.25, 1.0);  // layer alphas 1.0 and 0.5
    EXPECT_TRUE(gltest::Near(gl.Pixel(400, 300), {c.middle, c.middle, c.middle}, 3)) << ToString(gl.Pixel(400, 300));
    EXPECT_TRUE(gltest::Near(gl.Pixel(20, 140), {c.edge, c.edge, c.edge}, 3)) << ToString(gl.Pixel(20, 140));
    EXPECT_TRUE(gltest::Near(gl.Pixel(780, 460), {c.edge, c.edge, c.edge}, 3)) << ToString(gl.Pixel(780, 460));
  }
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
}

// The production player's use of the kit: a default-constructed object with its own count,
// origin and camera, drawn without a host window; the overlay then covers the viewport.
TEST_F(ParticlesGl, KitDrawsAnEmitterWithoutAHostWindow) {
  auto pack = particletest::FlarePack();
  FXParticles kit;
  kit.LoadFlare(pack.get());
  kit.SetParticleCount(300);
  kit.SetGlowTexture(FXParticles::CreateGlowTexture());
  kit.SetOrigin(Vector(0, 0, -25));
  kit.GetCamera().SetAngles(-90 * 0.017453292519943295, 0, 0);

  glViewport(0, 100, 800, 400);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45, 2, 1, 1000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  kit.AnimateParticles(3.0, 5);
  const std::vector<std::uint8_t> drawn = gl.Read(0, 0, 800, 600);
  const int lit = 800 * 600 - gltest::CountPixels(drawn, {0, 0, 0}, 8);
  EXPECT_GT(lit, 2000);
  EXPECT_EQ(gltest::CountPixels(gl.Read(0, 0, 800, 100), {0, 0, 0}, 0), 800 * 100) << "outside the viewport";

  FillCapture(kit.GetGlowTexture(), [](int, int) { return true; });
  glEnable(GL_BLEND);
  glClear(GL_COLOR_BUFFER_BIT);
  kit.DrawGlow(1, 0.0, 1.0);
  EXPECT_EQ(gl.Pixel(2, 102), (gltest::Rgb{255, 255, 255}));
  EXPECT_EQ(gl.Pixel(797, 497), (gltest::Rgb{255, 255, 255}));
  EXPECT_EQ(gl.Pixel(400, 98), (gltest::Rgb{0, 0, 0}));
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
}

// SetProjection: gluPerspective with a vertical field of view of 70 / aspect degrees.
TEST_F(ParticlesGl, ProjectionNarrowsTheFieldOfViewForWideScopes) {
  FXParticles fx;
  const struct {
    std::uint32_t w, h;
  } cases[] = {{800, 340}, {800, 600}, {1024, 768}};
  for (const auto& c : cases) {
    const double aspect = double(c.w) / c.h;
    const double f = 1.0 / std::tan((70.0 / aspect) * M_PI / 360.0);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(1, 2, 3);
    fx.SetProjection(c.w, c.h);
    GLdouble p[16], mv[16];
    glGetDoublev(GL_PROJECTION_MATRIX, p);
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    EXPECT_NEAR(p[0], f / aspect, 1e-5) << c.w << "x" << c.h;
    EXPECT_NEAR(p[5], f, 1e-5);
    EXPECT_NEAR(p[10], -1001.0 / 999.0, 1e-5);
    EXPECT_NEAR(p[14], -2000.0 / 999.0, 1e-5);
    EXPECT_EQ(p[11], -1.0);
    EXPECT_EQ(mv[12], 0.0) << "model-view back to identity";
    GLint matrixMode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    EXPECT_EQ(matrixMode, GL_MODELVIEW);
  }
}

}  // namespace
