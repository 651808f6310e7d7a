// The "Grid" effect on a real GL context: construction and loading from a pack of generated
// pictures, the keys, and every mode drawn into an 800 x 600 window with the 2.35:1 scope as
// the timeline composes a first block, checked for colour, coverage, black bars and against
// a reference picture. Also the height grid's vertices, texture coordinates and reveal
// colours as GL receives them (feedback mode).
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "GridTestUtil.h"
#include "base/Error.h"
#include "fxgrid/FXGrid.h"
#include "resources/MapTestUtil.h"
#include "support/GlContext.h"
#include "timeline/Timeline.h"

namespace {

using gridtest::Census;
using gridtest::Picture;

constexpr int kWidth = 800, kHeight = 600;
constexpr int kScopeY0 = 130, kScopeY1 = 470;  // the 800 x 340 scope

gridtest::Bytes PictureOne() {  // horizontal bands of bright and dim blue
  return gridtest::MakeJpeg([](int, int y) {
    const std::uint8_t b = (y / 32) % 2 ? 255 : 90;
    return gridtest::Rgb8{40, 40, b};
  });
}
gridtest::Bytes PictureTwo() {  // a white and black checkerboard of 32-pixel squares
  return gridtest::MakeJpeg([](int x, int y) {
    const std::uint8_t v = ((x / 32) + (y / 32)) % 2 ? 255 : 0;
    return gridtest::Rgb8{v, v, v};
  });
}

std::unique_ptr<Slacker> GridPack() {
  return gridtest::OpenPack({{FXGrid::kImage1Name, PictureOne()}, {FXGrid::kImage2Name, PictureTwo()}});
}

class GridFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEPH_REQUIRE_GL(gl);
    timeline.SetReleaseMode(true);
    timeline.SetScope(3, kWidth, kHeight);  // 800 x 340 at y = 130
    pack = GridPack();
  }
  void TearDown() override {
    if (pushed) glPopAttrib();
  }

  // A loaded effect made current as the timeline does: state saved, SetStates, SetProjection.
  std::unique_ptr<FXGrid> NewEffect() {
    auto fx = std::make_unique<FXGrid>(pack.get());
    fx->Load(nullptr);
    MakeCurrent(*fx);
    return fx;
  }
  void MakeCurrent(FX& fx) {
    if (pushed) glPopAttrib();
    glPushAttrib(kSavedStateMask);
    pushed = true;
    fx.SetStates();
    fx.SetProjection(timeline.GetScopeWidth(), timeline.GetScopeHeight());
  }

  // One frame as the timeline draws a first block: whole window cleared, blending off.
  Picture Draw(FX& fx, std::uint32_t mode, std::uint32_t ms, float alpha = 1.0f) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_BLEND);
    if (mode != 0) fx.SetMode(mode);
    fx.SetAlpha(alpha);
    fx.Render(ms);
    Picture p;
    p.width = kWidth;
    p.height = kHeight;
    p.rgb = gl.Read(0, 0, kWidth, kHeight);
    return p;
  }

  gltest::GlContext gl{kWidth, kHeight};
  Timeline timeline;
  std::unique_ptr<Slacker> pack;
  bool pushed = false;
};

TEST(GridEffectTest, ConstructionSetsNameLengthAndModes) {
  FXGrid fx(nullptr);
  EXPECT_STREQ(fx.GetName(), "Grid");
  EXPECT_EQ(fx.GetLength(), 40000);
  EXPECT_EQ(fx.GetModeCount(), 8u);
  EXPECT_EQ(fx.GetMode(), 5u);
  EXPECT_EQ(fx.GetGrid(), nullptr);
  EXPECT_EQ(fx.GetOffset()[2], -7.0f);
  EXPECT_THROW(fx.SetMode(9), Error);
  fx.Render(1000);  // before Load there is nothing to draw, and nothing breaks
}

TEST_F(GridFrame, LoadBuildsTheSheetAndRefusesMissingOrBrokenPictures) {
  auto fx = NewEffect();
  ASSERT_NE(fx->GetGrid(), nullptr);
  EXPECT_EQ(fx->GetGrid()->cols, 63u);
  EXPECT_EQ(fx->GetGrid()->rows, 63u);
  EXPECT_EQ(fx->GetGrid()->y0, 5.0f);  // the first row is the top one
  EXPECT_EQ(fx->GetGrid()->y1, -5.0f);

  const struct {
    std::vector<std::pair<std::string, gridtest::Bytes>> entries;
    const char* message;
  } cases[] = {
      {{{FXGrid::kImage1Name, PictureOne()}}, "Map: File does not exist in memory."},
      {{{FXGrid::kImage1Name, PictureOne()}, {FXGrid::kImage2Name, gridtest::Bytes(64, 7)}},
       "FXGrid: Error loading a texture."},
      {{{FXGrid::kImage1Name, gridtest::Bytes{1, 2, 3}}, {FXGrid::kImage2Name, PictureTwo()}},
       "FXGrid: Error loading a texture."},
      // A few hundred bytes claiming 16 000 x 16 000 pixels are refused like a broken picture.
      {{{FXGrid::kImage1Name, PictureOne()}, {FXGrid::kImage2Name, maptest::ClaimedSizeJpeg(16000, 16000)}},
       "FXGrid: Error loading a texture."},
  };
  for (const auto& c : cases) {
    auto broken = gridtest::OpenPack(c.entries);
    FXGrid other(broken.get());
    try {
      other.Load(nullptr);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST_F(GridFrame, KeysMoveTheSheetAndToggleTheFog) {
  auto fx = NewEffect();
  EXPECT_EQ(fx->GetOffset()[2], -20.0f);  // SetStates puts the sheet at -20
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  for (int i = 0; i < 4; ++i) fx->OnKey(0x4E);  // keypad plus
  EXPECT_EQ(fx->GetOffset()[2], -18.0f);
  fx->OnKey(0x4A);  // keypad minus
  EXPECT_EQ(fx->GetOffset()[2], -18.5f);
  fx->OnKey(0x30);  // other keys do nothing
  EXPECT_EQ(fx->GetOffset()[2], -18.5f);

  fx->OnKey(0x21);  // F
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  // Mode 5 without fog is a wire frame.
  Draw(*fx, 5, 1000);
  GLint polygonMode[2];
  glGetIntegerv(GL_POLYGON_MODE, polygonMode);
  EXPECT_EQ(polygonMode[0], GL_LINE);
  fx->OnKey(0x21);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  Draw(*fx, 5, 1000);
  glGetIntegerv(GL_POLYGON_MODE, polygonMode);
  EXPECT_EQ(polygonMode[0], GL_FILL);

  // The picture modes turn the fog off themselves and always fill.
  fx->OnKey(0x21);
  Draw(*fx, 3, 1000);
  glGetIntegerv(GL_POLYGON_MODE, polygonMode);
  EXPECT_EQ(polygonMode[0], GL_FILL);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));

  // The next SetStates puts the sheet back.
  MakeCurrent(*fx);
  EXPECT_EQ(fx->GetOffset()[2], -20.0f);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
}

// Wire frame versus fill: the same mode covers far less of the scope as lines.
TEST_F(GridFrame, FogOffDrawsTheSheetAsLines) {
  auto fx = NewEffect();
  const Census filled = gridtest::Count(Draw(*fx, 5, 4000), kScopeY0, kScopeY1);
  fx->OnKey(0x21);
  const Picture wire = Draw(*fx, 5, 4000);
  const Census lines = gridtest::Count(wire, kScopeY0, kScopeY1);
  EXPECT_GT(filled.litShare, 0.6);
  EXPECT_GT(lines.litShare, 0.05);
  EXPECT_LT(lines.litShare, filled.litShare * 0.8);
  // Without fog the lines are the sheet's own blue, (0, 0, 0.9).
  EXPECT_LT(lines.r, 8);
  EXPECT_LT(lines.g, 8);
  EXPECT_GT(lines.b, 150);
  EXPECT_TRUE(gridtest::MatchesReference(wire, "fxgrid", "wire_mode5_4000ms"));
}

struct ModeCase {
  std::uint32_t mode;
  std::uint32_t times[3];
  double minLit, maxLit;  // share of lit scope pixels
};

// The fogged blue sheet: fog colour (0.1, 0.15, 0.3) over blue (0, 0, 0.9), so blue leads,
// then green, then red.
TEST_F(GridFrame, EveryFoggedModeDrawsABlueSheetInsideTheScope) {
  const ModeCase cases[] = {
      {1, {0, 6000, 15000}, 0.2, 1.0}, {2, {500, 4000, 21000}, 0.5, 1.0}, {5, {0, 3000, 12000}, 0.5, 1.0},
      {6, {500, 2000, 9000}, 0.3, 1.0}, {7, {500, 2000, 4000}, 0.2, 1.0}, {8, {0, 1500, 7000}, 0.5, 1.0},
      {0, {0, 1000, 2000}, 0.5, 1.0},
  };
  for (const ModeCase& c : cases) {
    auto fx = NewEffect();
    if (c.mode == 0) fx->SetMode(0);
    for (std::uint32_t ms : c.times) {
      const std::string name = "mode" + std::to_string(c.mode) + "_" + std::to_string(ms) + "ms";
      SCOPED_TRACE(name);
      const Picture frame = Draw(*fx, c.mode, ms);
      const Census census = gridtest::Count(frame, kScopeY0, kScopeY1);
      EXPECT_EQ(census.litOutside, 0) << "the bars above and below the scope stay black";
      EXPECT_GE(census.litShare, c.minLit);
      EXPECT_LE(census.litShare, c.maxLit);
      EXPECT_GT(census.b, census.g * 1.5) << census.r << " " << census.g << " " << census.b;
      EXPECT_GT(census.g, census.r) << census.r << " " << census.g << " " << census.b;
      EXPECT_TRUE(gridtest::MatchesReference(frame, "fxgrid", name));
    }
  }
}

// Modes 3 and 4: the picture, tinted by the sheet's blue, revealed cell by cell from the top
// row down; after 2 s it is whole. Frames run every 40 ms from the start of the block.
TEST_F(GridFrame, PictureModesRevealTheirPictureFromTheTop) {
  for (std::uint32_t mode : {3u, 4u}) {
    auto fx = NewEffect();
    Picture frame;
    std::map<std::uint32_t, Census> seen;
    for (std::uint32_t ms = 0; ms <= 2400; ms += 40) {
      frame = Draw(*fx, mode, ms);
      if (ms == 40 || ms == 800 || ms == 2400) {
        const std::string name = "mode" + std::to_string(mode) + "_" + std::to_string(ms) + "ms";
        SCOPED_TRACE(name);
        seen[ms] = gridtest::Count(frame, kScopeY0, kScopeY1);
        EXPECT_EQ(seen[ms].litOutside, 0);
        EXPECT_TRUE(gridtest::MatchesReference(frame, "fxgrid", name));
        if (ms > 40) {
          // Red and green are taken out by the blue colour the picture is modulated with.
          EXPECT_LT(seen[ms].r, 4);
          EXPECT_LT(seen[ms].g, 4);
          EXPECT_GT(seen[ms].b, 40);
          EXPECT_GT(gridtest::DistinctColours(frame), 4);  // the picture's pattern shows
        }
      }
    }
    EXPECT_LT(seen[40].litShare, 0.02) << "the first frames are dark";
    EXPECT_GT(seen[800].litShare, 0.1);
    EXPECT_GT(seen[2400].litShare, seen[800].litShare * 1.3) << "more is shown later";
    EXPECT_GT(fx->GetGrid()->revealCell, 3968);

    // Mid-sweep the revealed part is the top: at 800 ms the front is near cell 2000 of 3969,
    // about half-way down the sheet.
    auto fresh = NewEffect();
    Picture mid;
    for (std::uint32_t ms = 0; ms <= 800; ms += 40) mid = Draw(*fresh, mode, ms);
    int top = 0, bottom = 0;
    for (int x = 200; x < 600; ++x) {
      top += mid.At(x, 400)[2] > 12;     // upper half of the scope
      bottom += mid.At(x, 200)[2] > 12;  // lower half
    }
    EXPECT_GT(top, 150) << "mode " << mode;
    EXPECT_LT(bottom, 20) << "mode " << mode;
  }
}

// Mean blue over a window region (x0..x1, y0..y1, bottom-up rows).
double MeanBlue(const Picture& p, int x0, int x1, int y0, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) sum += p.At(x, y)[2];
  return sum / ((x1 - x0) * (y1 - y0));
}

// Pictures whose sides are not powers of two go up as rectangle textures, addressed in
// pixels: each mode still shows its own picture whole, not a flat tint and not the other
// mode's picture left bound. The pictures carry their design in blue, the channel the sheet
// keeps: image 1 (300 x 180) bright in its top half, image 2 (320 x 200) in its left half.
TEST_F(GridFrame, PicturesOfAnySizeShowWholeInTheirOwnMode) {
  const gridtest::Bytes topBright = gridtest::MakeJpeg(
      [](int, int y) { return gridtest::Rgb8{0, 0, static_cast<std::uint8_t>(y < 90 ? 255 : 0)}; }, 300, 180);
  const gridtest::Bytes leftBright = gridtest::MakeJpeg(
      [](int x, int) { return gridtest::Rgb8{0, 0, static_cast<std::uint8_t>(x < 160 ? 255 : 0)}; }, 320, 200);
  const struct {
    const char* name;
    gridtest::Bytes image1, image2;
    std::uint32_t mode;
    bool topHalf;  // the bright half: top (image 1) or left (image 2)
  } cases[] = {
      {"image 1 not a power of two", topBright, PictureTwo(), 3, true},
      {"image 2 not a power of two, after image 1", PictureOne(), leftBright, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pack = gridtest::OpenPack({{FXGrid::kImage1Name, c.image1}, {FXGrid::kImage2Name, c.image2}});
    auto fx = NewEffect();
    Draw(*fx, 3, 0);  // mode 3 binds image 1 first
    Picture frame;
    for (std::uint32_t ms = 0; ms <= 2400; ms += 40) frame = Draw(*fx, c.mode, ms);
    EXPECT_EQ(gridtest::Count(frame, kScopeY0, kScopeY1).litOutside, 0);
    const double top = MeanBlue(frame, 250, 550, 340, 440), bottom = MeanBlue(frame, 250, 550, 160, 260);
    const double left = MeanBlue(frame, 130, 360, 200, 400), right = MeanBlue(frame, 440, 670, 200, 400);
    const double bright = c.topHalf ? top : left, dark = c.topHalf ? bottom : right;
    EXPECT_GT(bright, 60) << top << " " << bottom << " " << left << " " << right;
    EXPECT_LT(dark, bright * 0.2) << top << " " << bottom << " " << left << " " << right;
    // The other direction is even: the half split runs the picture's own way.
    const double across = c.topHalf ? left / right : top / bottom;
    EXPECT_GT(across, 0.5) << top << " " << bottom << " " << left << " " << right;
    EXPECT_LT(across, 2.0) << top << " " << bottom << " " << left << " " << right;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// The grid's vertices as GL receives them: positions one step short of x1 and y1, heights as
// z, per-vertex texture coordinates, and the reveal colours per cell.
TEST_F(GridFrame, DrawGridEmitsEveryCellWithItsCoordinatesAndColour) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glViewport(0, 0, kWidth, kHeight);
  glDisable(GL_CULL_FACE);

  HeightGrid grid(3, 2, -0.8f, 0.8f, 0.6f, -0.6f);  // dx = 0.4, dy = -0.4
  for (std::size_t i = 0; i < grid.heights.size(); ++i) grid.heights[i] = 0.05f * static_cast<float>(i);
  std::vector<float> u(grid.VertexCount()), v(grid.VertexCount());
  for (std::size_t i = 0; i < u.size(); ++i) {
    u[i] = 0.01f * static_cast<float>(i);
    v[i] = 1.0f - 0.02f * static_cast<float>(i);
  }
  grid.revealCell = 2;
  grid.revealLevel = 0.5f;

  std::vector<GLfloat> buffer(4096);
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
  glRenderMode(GL_FEEDBACK);
  glColor4f(0.2f, 0.4f, 0.6f, 0.8f);
  grid.DrawGrid(10.0, u.data(), v.data(), true);
  const GLint used = glRenderMode(GL_RENDER);
  ASSERT_GT(used, 0);

  // Each vertex in feedback: x, y, z (window), colour (4), texture (4).
  struct Seen {
    double x, y, z;
    float colour[4], s, t;
  };
  std::vector<std::vector<Seen>> polygons;
  for (GLint k = 0; k < used;) {
    const auto token = static_cast<GLint>(buffer[k++]);
    ASSERT_EQ(token, GL_POLYGON_TOKEN);
    const auto n = static_cast<GLint>(buffer[k++]);
    std::vector<Seen> poly;
    for (GLint j = 0; j < n; ++j, k += 11)
      poly.push_back({buffer[k], buffer[k + 1], buffer[k + 2], {buffer[k + 3], buffer[k + 4], buffer[k + 5], buffer[k + 6]},
                      buffer[k + 7], buffer[k + 8]});
    polygons.push_back(poly);
  }
  // Back from window coordinates to the grid's own.
  const auto gridX = [](double wx) { return wx / (kWidth / 2.0) - 1.0; };
  const auto gridY = [](double wy) { return wy / (kHeight / 2.0) - 1.0; };

  // Every emitted vertex is a grid vertex with its own height and texture coordinates; the
  // vertex index follows from the position (column from x, row from y).
  std::map<int, int> cellsSeen;
  int vertices = 0;
  for (const auto& poly : polygons) {
    for (const Seen& s : poly) {
      const double x = gridX(s.x), y = gridY(s.y);
      const int c = static_cast<int>(std::lround((x + 0.8) / 0.4));
      const int r = static_cast<int>(std::lround((0.6 - y) / 0.4));
      ASSERT_NEAR(x, -0.8 + 0.4 * c, 1e-3);
      ASSERT_NEAR(y, 0.6 - 0.4 * r, 1e-3);
      ASSERT_GE(c, 0);
      ASSERT_LE(c, 3);  // the last column lies at x1 - dx = 0.4, not at x1
      ASSERT_GE(r, 0);
      ASSERT_LE(r, 2);
      const int i = r * 4 + c;
      EXPECT_NEAR(s.z, (1.0 + 0.05 * i) / 2.0, 1e-4) << "height of vertex " << i;  // depth range [0, 1]
      EXPECT_NEAR(s.s, 0.01 * i, 1e-5);
      EXPECT_NEAR(s.t, 1.0 - 0.02 * i, 1e-5);
      ++vertices;
    }
    // The colour of a polygon tells its cell: cells 0 and 1 keep the colour in force, cell 2
    // is the front at level 0.5, cells 3 .. 5 are black with the front's alpha.
    double cx = 0, cy = 0;
    for (const Seen& s : poly) {
      cx += gridX(s.x) / poly.size();
      cy += gridY(s.y) / poly.size();
    }
    const int cell = static_cast<int>((0.6 - cy) / 0.4) * 3 + static_cast<int>((cx + 0.8) / 0.4);
    ++cellsSeen[cell];
    const float* col = poly[0].colour;
    if (cell < 2) {
      EXPECT_NEAR(col[0], 0.2f, 1e-5) << cell;
      EXPECT_NEAR(col[3], 0.8f, 1e-5) << cell;
    } else if (cell == 2) {
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(col[k], 0.5f, 1e-5) << cell;
    } else {
      EXPECT_NEAR(col[0] + col[1] + col[2], 0.0f, 1e-5) << cell;
      EXPECT_NEAR(col[3], 0.5f, 1e-5) << cell;
    }
  }
  EXPECT_EQ(cellsSeen.size(), 6u);  // 3 x 2 cells, every one drawn
  EXPECT_GE(vertices, 6 * 3);
  EXPECT_NEAR(grid.revealLevel, 25.0f, 1e-4);  // 10 ms x 2.5
}

}  // namespace
