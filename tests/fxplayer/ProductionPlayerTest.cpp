// The "Player_QOR" effect: scene keys from file names, marker names and their bounds, the echo
// and group weights, loading the markers and line tracks of a scene, baking the lines, and
// frames read back from a GL context of tests/fixtures/fxplayer/production_markers.ase packed
// under several production keys: emitters light where their boxes are, lines pass through
// their points, zoom echoes grow about the Photo, group copies stand at their group boxes, the
// glow pass captures the chosen layers.
//
// The fixture (see its comment): one camera 200 units in front of the origin looking down -z,
// so at 256 x 256 a point (x, y, 0) of the scene shows at pixel (128 + 1.545 x, 128 + 1.545 y).
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "fx/EffectHost.h"
#include "fxparticles/FXParticles.h"
#include "fxplayer/ProductionPlayer.h"
#include "sequence/Registry.h"
#include "support/GlContext.h"
#include "support/TempPack.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Fixture(const std::string& name) { return std::string(ZEPH_TEST_FIXTURES) + "/" + name; }

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes SceneText() { return ReadBytes(Fixture("fxplayer/production_markers.ase")); }
Bytes Flare() { return ReadBytes(Fixture("fxparticles/flare_64x64.jpg")); }

// The scene text with every `from` replaced by `to`.
Bytes Edited(const std::string& from, const std::string& to) {
  const Bytes bytes = SceneText();
  std::string text(bytes.begin(), bytes.end());
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return Bytes(text.begin(), text.end());
}

// The pack entry a production scene of this key is stored under.
std::string EntryFor(const std::string& key) {
  return "C:\\Trabalho\\democode\\zephkit\\fxplayer\\qor\\qor_" + key + ".ase";
}
const char* const kPlainEntry = "C:\\Trabalho\\democode\\zephkit\\fxplayer\\production_markers.ase";

std::string ThrownBy(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

// ---- the rules, without a window ----

TEST(ProductionPlayerRules, SceneKeyFromTheFileName) {
  const struct {
    const char* file;
    std::optional<std::string> key;
  } cases[] = {
      {"qor_amsterdam_ANIM.ase", "amsterdam_ANIM"},
      {"C:\\Trabalho\\democode\\zephkit\\fxplayer\\qor\\qor_amsterdam_ANIM.ase", "amsterdam_ANIM"},
      {"scenes/qor_smoking_ANIM_11.ase", "smoking_ANIM_11"},
      {"qor_x.ase", "x"},
      {"qor_.ase", ""},
      {"qor_ab", ""},                           // fewer than four characters after "qor_"
      {"qor_my scene.ase", ""},                 // the key ends at white space: "my"
      {"qor_demo_ANIM.ase.bak", "demo_ANIM.ase"},  // the last four characters go, whatever they are
      {"C:\\scenes\\qor_old\\forest.ase", std::nullopt},  // a folder's name is not the scene's
      {"C:\\qor_old\\qor_demo_ANIM.ase", "demo_ANIM"},
      {"production_markers.ase", std::nullopt},
      {"", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(null)");
    EXPECT_EQ(ProductionPlayer::SceneKeyOf(c.file), c.key);
  }
}

TEST(ProductionPlayerRules, MarkerNamesReadLikeFormattedReads) {
  const struct {
    const char* name;
    bool isBox;
    long long box;
    bool isPoint;
    long long line, point;
  } cases[] = {
      {"Box1", true, 1, false, 0, 0},
      {"Box07", true, 7, false, 0, 0},
      {"Box12_left", true, 12, false, 0, 0},  // anything may follow the number
      {"Box 3", true, 3, false, 0, 0},        // white space before a number is skipped
      {"Box300", true, 300, false, 0, 0},
      {"Box-1", true, -1, false, 0, 0},
      {"Box99999999999999999999", true, INT_MAX, false, 0, 0},
      {"Box-99999999999999999999", true, INT_MIN, false, 0, 0},
      {"Boxes", false, 0, false, 0, 0},
      {"box1", false, 0, false, 0, 0},
      {"Line3_Box4", false, 0, true, 3, 4},
      {"Line12_Box02", false, 0, true, 12, 2},
      {"Line99999_Box1", false, 0, true, 99999, 1},
      {"Line3", false, 0, false, 0, 0},
      {"Line3_Box", false, 0, false, 0, 0},
      {"Line_Box1", false, 0, false, 0, 0},
      {"Line3-Box4", false, 0, false, 0, 0},
      {"", false, 0, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    long long box = 0, line = 0, point = 0;
    ASSERT_EQ(ProductionPlayer::ReadBoxName(c.name, box), c.isBox);
    if (c.isBox) {
      EXPECT_EQ(box, c.box);
    }
    ASSERT_EQ(ProductionPlayer::ReadLinePointName(c.name, line, point), c.isPoint);
    if (c.isPoint) {
      EXPECT_EQ(line, c.line);
      EXPECT_EQ(point, c.point);
    }
  }
}

TEST(ProductionPlayerRules, EchoAndGroupWeights) {
  // Echo window 1.0 - 2.0 s, 4 copies, at 1.5 s: 0.5, 0.375, 0.25, 0.125.
  const EchoRecord echo{1.0, 2.0, 0.5, 4};
  const double expected[] = {0.5, 0.375, 0.25, 0.125};
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(ProductionPlayer::EchoWeight(1.5, echo, i), expected[i]);
  EXPECT_DOUBLE_EQ(ProductionPlayer::EchoWeight(1.0, echo, 0), 1.0);
  EXPECT_DOUBLE_EQ(ProductionPlayer::EchoWeight(2.5, echo, 0), 0.0);  // clamped, not negative

  // Groups from 0 to 2.0 s with a stagger of 0.45: group 1 at 0.9 s weighs 0.775; group 2 has
  // not started (clamped to 0) and group 1 at 0.45 s has only just started.
  GroupSettings groups{};
  groups.start = 0.0;
  groups.end = 2.0;
  groups.stagger = 0.45;
  EXPECT_DOUBLE_EQ(ProductionPlayer::GroupWeight(0.9, groups, 1), 0.775);
  EXPECT_DOUBLE_EQ(ProductionPlayer::GroupWeight(0.9, groups, 2), 0.0);
  EXPECT_DOUBLE_EQ(ProductionPlayer::GroupWeight(0.45, groups, 1), 0.0);
  EXPECT_DOUBLE_EQ(ProductionPlayer::GroupWeight(1.35, groups, 1), 1.0);  // (1 - 0.45) x 2, clamped

  // Windows of no length and no stagger weigh nothing instead of giving no number.
  const EchoRecord instant{1.0, 1.0, 1.0, 2};
  EXPECT_EQ(ProductionPlayer::EchoWeight(1.0, instant, 0), 0.0);
  GroupSettings none{};
  EXPECT_EQ(ProductionPlayer::GroupWeight(0.0, none, 0), 0.0);
}

TEST(ProductionPlayerRules, ConstructedWithTheRegistryValues) {
  ProductionPlayer fx("Player_QOR", "qor_demo_ANIM.ase", nullptr, nullptr);
  EXPECT_STREQ(fx.GetName(), "Player_QOR");
  EXPECT_STREQ(fx.GetParameter(), "qor_demo_ANIM.ase");
  EXPECT_EQ(fx.GetLength(), 10000);
  EXPECT_EQ(fx.GetModeCount(), 0u);
  EXPECT_EQ(fx.GetMode(), 0u);
  EXPECT_EQ(fx.GetBoxCount(), 0u);
  EXPECT_EQ(fx.GetScene(), nullptr);
  EXPECT_FALSE(fx.GetSceneKey().has_value());
  for (std::uint32_t line = 0; line < ProductionPlayer::kLineSlots; ++line) EXPECT_EQ(fx.GetLineTrack(line), nullptr);
  EXPECT_EQ(fx.GetConfig().passFlags, 0u);
  EXPECT_EQ(fx.GetConfig().spriteSize, 0.0);

  EXPECT_EQ(ThrownBy([&] { fx.Render(0); }), "FXPlayer :: Scene has not been loaded.");
  EXPECT_EQ(ThrownBy([] { ProductionPlayer none("Player_QOR", nullptr, nullptr, nullptr); }), "FX: Null parameter.");
}

// ---- on a GL context ----

// A window whose scope is the whole 256 x 256 context.
class ScopeHost : public EffectHost {
 public:
  explicit ScopeHost(int size) : size(size) {}
  int GetWidth() const override { return size; }
  int GetHeight() const override { return size; }
  std::uint32_t GetScopeWidth() const override { return size; }
  std::uint32_t GetScopeHeight() const override { return size; }
  void RestoreScopeViewport() override {
    glViewport(0, 0, size, size);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ++restores;
  }
  std::uint32_t GetTime() const override { return 0; }
  void ShowMessage(const char*) override {}
  int size;
  int restores = 0;
};

class ProductionGl : public ::testing::Test {
 protected:
  static constexpr int kSize = 256;

  void SetUp() override { ZEPH_REQUIRE_GL(context); }

  // A player of the fixture scene stored under entry (with the flare beside it), loaded.
  std::unique_ptr<ProductionPlayer> Loaded(const std::string& entry, const Bytes& scene = SceneText()) {
    pack = OpenTempPack({{entry, scene}, {FXParticles::kFlareName, Flare()}});
    auto fx = std::make_unique<ProductionPlayer>("Player_QOR", entry.c_str(), &host, pack.get());
    fx->Load(nullptr);
    return fx;
  }
  std::unique_ptr<ProductionPlayer> LoadedKey(const std::string& key) { return Loaded(EntryFor(key)); }

  // One frame as the timeline draws a first block.
  void Frame(ProductionPlayer& fx, std::uint32_t time) {
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    fx.SetStates();
    fx.SetProjection(kSize, kSize);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    fx.Render(time);
    frame = context.Read(0, 0, kSize, kSize);
  }

  // Where the point (x, y, 0) of the scene shows.
  static int Px(double x) {
    return static_cast<int>(std::lround(kSize / 2 + kSize / 2 * x / (200.0 * std::tan(M_PI / 8))));
  }

  gltest::Rgb At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * kSize + x) * 3;
    return {frame[i], frame[i + 1], frame[i + 2]};
  }
  // Pixels of the last frame within `radius` of the scene point (x, y) that are lit (a channel
  // above 40).
  int LitNear(double x, double y, int radius) const {
    int lit = 0;
    for (int py = Px(y) - radius; py <= Px(y) + radius; ++py)
      for (int px = Px(x) - radius; px <= Px(x) + radius; ++px) {
        if (px < 0 || py < 0 || px >= kSize || py >= kSize) continue;
        const gltest::Rgb c = At(px, py);
        if (c.r > 40 || c.g > 40 || c.b > 40) ++lit;
      }
    return lit;
  }

  gltest::GlContext context{kSize, kSize};
  ScopeHost host{kSize};
  std::unique_ptr<Slacker> pack;
  std::vector<std::uint8_t> frame;
};

TEST_F(ProductionGl, LoadFindsTheMarkersAndSkipsNumbersOutsideTheTables) {
  testing::internal::CaptureStdout();
  auto fx = LoadedKey("demo_ANIM");
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("ProductionPlayer: Box300 skipped: box numbers run from 0 to 127.\n"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("ProductionPlayer: Line99999_Box1 skipped: line and point numbers run from 1 to 63.\n"),
            std::string::npos)
      << printed;

  EXPECT_EQ(fx->GetModeCount(), 1u);
  EXPECT_EQ(fx->GetMode(), 1u);
  EXPECT_EQ(fx->GetLength(), 4000);  // 100 frames at 25 frames per second
  EXPECT_EQ(fx->GetSceneKey(), std::optional<std::string>("demo_ANIM"));
  EXPECT_EQ(fx->GetParticleKit().GetCount(), ProductionPlayer::kParticlesPerEmitter);
  EXPECT_NE(fx->GetParticleKit().GetGlowTexture(), 0u);
  ASSERT_NE(fx->GetParticleKit().GetFlare(), nullptr);

  EXPECT_EQ(fx->GetBoxCount(), 2u);
  EXPECT_EQ(fx->GetBoxName(0), "");
  EXPECT_EQ(fx->GetBoxName(1), "Box1");
  EXPECT_EQ(fx->GetBoxName(2), "Box2");
  // Line 2's points are members of the group.
  const char* const points[][4] = {{"", "Line1_Box1", "Line1_Box2", "Line1_Box3"},
                                   {"", "Line2_Box1", "Line2_Box2", ""},
                                   {"", "Line3_Box1", "Line3_Box2", ""}};
  for (std::uint32_t line = 1; line <= 3; ++line)
    for (std::uint32_t k = 0; k < 4; ++k) EXPECT_EQ(fx->GetLinePointName(line, k), points[line - 1][k]);

  // A track per line with points: one key a point, one frame a unit of length.
  const struct {
    std::uint32_t line, keys, frames;
  } tracks[] = {{1, 3, 31}, {2, 2, 20}, {3, 2, 20}};  // line 1: 2 x sqrt(15^2 + 4^2) = 31.05
  for (const auto& t : tracks) {
    SCOPED_TRACE(t.line);
    const Track* track = fx->GetLineTrack(t.line);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetKeyCount(), t.keys);
    EXPECT_EQ(track->GetFrameCount(), t.frames);
    EXPECT_EQ(track->GetKind(), kTrackVector);
  }
  EXPECT_NEAR(fx->LineLength(1), 2 * std::sqrt(15.0 * 15.0 + 4.0 * 4.0), 1e-9);
  for (std::uint32_t line : {0u, 4u, 63u}) EXPECT_EQ(fx->GetLineTrack(line), nullptr);

  // Reset empties the marker tables; a new Load fills them again from nothing.
  fx->GetConfig().echoes[5].copies = 3;
  fx->GetConfig().groups.firstLine = 4;
  fx->Reset();
  EXPECT_EQ(fx->GetBoxCount(), 0u);
  EXPECT_EQ(fx->GetBoxName(1), "");
  EXPECT_EQ(fx->GetLinePointName(1, 1), "");
  EXPECT_EQ(fx->GetConfig().echoes[5].copies, 0u);
  EXPECT_EQ(fx->GetConfig().groups.firstLine, 0u);
  EXPECT_EQ(fx->GetLineTrack(1), nullptr);
  Frame(*fx, 0);  // the scene alone
  EXPECT_EQ(LitNear(-25, 44, 3), 0);
  EXPECT_GT(At(Px(-67.5), Px(-67.5)).r, 100);
  fx->Load(nullptr);
  fx->Load(nullptr);
  EXPECT_EQ(fx->GetBoxCount(), 2u);
  EXPECT_EQ(fx->GetLinePointName(2, 2), "Line2_Box2");
}

TEST_F(ProductionGl, LoadFailures) {
  const struct {
    const char* what;
    Bytes scene;
    bool flare;
    const char* message;
  } cases[] = {
      // A line of a single point has no length, and so no track.
      {"one point", Edited("Line3_Box2", "Other_Box2"), true, "invalid number of keys or frames for a track."},
      // A line as long as this would be a track (and sprites) of 90 000 frames.
      {"too long", Edited("40 0 -70", "90000 0 -70"), true, "ProductionPlayer: Line too long for a track."},
      {"no flare", SceneText(), false, "Map: File does not exist in memory."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PackEntries entries{{EntryFor("demo_ANIM"), c.scene}};
    if (c.flare) entries.push_back({FXParticles::kFlareName, Flare()});
    auto p = OpenTempPack(entries);
    ProductionPlayer fx("Player_QOR", EntryFor("demo_ANIM").c_str(), &host, p.get());
    EXPECT_EQ(ThrownBy([&] { fx.Load(nullptr); }), c.message);
  }
  auto p = OpenTempPack({{EntryFor("demo_ANIM"), SceneText()}, {FXParticles::kFlareName, {'n', 'o', 'p', 'e'}}});
  ProductionPlayer fx("Player_QOR", EntryFor("demo_ANIM").c_str(), &host, p.get());
  EXPECT_EQ(ThrownBy([&] { fx.Load(nullptr); }), "FXParticles: Error loading texture.");
  EXPECT_EQ(ThrownBy([&] { fx.Load("C:\\no\\such\\qor_demo_ANIM.ase"); }).rfind("LoadASE", 0), 0u);
}

TEST_F(ProductionGl, BakeLinePutsAKeyAtEachUnitOfLengthAlongThePoints) {
  auto fx = Loaded(kPlainEntry);
  Scene& scene = *fx->GetScene();
  auto place = [&](const char* name, double x, double y) {
    scene.FindMesh(name)->node->position = {x, y, 0.0};
  };
  auto value = [&](std::uint32_t frame) { return fx->GetLineTrack(1)->GetFrame(frame).value; };

  // As loaded: keys at 0, 15 (15.52 along) and 30 (31.05 is past the last frame, 30).
  fx->BakeLine(1);
  EXPECT_EQ(fx->GetLineTrack(1)->GetKeyFrames(), (std::vector<std::uint32_t>{0, 15, 30}));
  EXPECT_EQ(value(0), Vector(-40, 40, 0));
  EXPECT_EQ(value(15), Vector(-25, 44, 0));
  EXPECT_EQ(value(30), Vector(-10, 40, 0));
  EXPECT_GT(value(7).y, 40.0f);  // the spline rises between the first two points
  EXPECT_LT(value(7).x, -25.0f);

  // Two points at one place share a frame; the line runs straight from there.
  place("Line1_Box2", -40, 40);
  fx->BakeLine(1);
  EXPECT_EQ(fx->GetLineTrack(1)->GetKeyFrames(), (std::vector<std::uint32_t>{0, 0, 30}));
  EXPECT_EQ(value(0), Vector(-40, 40, 0));
  EXPECT_EQ(value(30), Vector(-10, 40, 0));
  for (std::uint32_t f = 1; f < 30; ++f) {
    EXPECT_NEAR(value(f).y, 40.0f, 1e-3f) << f;
    EXPECT_TRUE(value(f).x > value(f - 1).x && value(f).x < -10.0f) << f;
  }

  // Points that moved apart keep to the frames the track has.
  place("Line1_Box2", -40, 10);
  place("Line1_Box3", 60, 10);
  fx->BakeLine(1);
  EXPECT_EQ(fx->GetLineTrack(1)->GetKeyFrames(), (std::vector<std::uint32_t>{0, 30, 30}));
  EXPECT_EQ(value(30), Vector(60, 10, 0));

  fx->BakeLine(0);  // lines without points: nothing to bake
  fx->BakeLine(9);
}

TEST_F(ProductionGl, RenderErrors) {
  auto fx = Loaded(kPlainEntry);
  fx->SetMode(0);
  EXPECT_EQ(ThrownBy([&] { Frame(*fx, 0); }), "GetCamera: Invalid camera index.");
  // The attribute and matrix stacks are balanced after the failure: a good frame follows.
  fx->SetMode(1);
  Frame(*fx, 0);
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 0);
}

// No key: the scene, the emitters (at rest, one sprite each) and the lines through their
// points, no glow, echoes or copies.
TEST_F(ProductionGl, WithoutAKeyTheSceneEmittersAndLinesAreDrawnOnce) {
  auto fx = Loaded(kPlainEntry);
  EXPECT_FALSE(fx->GetSceneKey().has_value());
  Frame(*fx, 0);
  context.Shot("production_nokey");
  EXPECT_EQ(fx->GetConfig().passFlags, 0u);
  EXPECT_EQ(host.restores, 0);

  // The red panel of the scene.
  const gltest::Rgb panel = At(Px(-67.5), Px(-67.5));
  EXPECT_GT(panel.r, 100) << ToString(panel);
  EXPECT_LT(panel.g, 30) << ToString(panel);

  // Each line passes through its points, in its points' wire colour.
  const struct {
    double x, y;
  } points[] = {{-40, 40}, {-25, 44}, {-10, 40}, {-10, -40}, {10, -40}, {20, -70}, {40, -70}};
  for (const auto& p : points) EXPECT_GE(LitNear(p.x, p.y, 2), 8) << p.x << ", " << p.y;
  const gltest::Rgb yellow = At(Px(-25), Px(44)), cyan = At(Px(0), Px(-40));
  EXPECT_TRUE(yellow.r > 60 && yellow.g > 60 && yellow.b < yellow.r / 2) << ToString(yellow);
  EXPECT_TRUE(cyan.g > 60 && cyan.b > 60 && cyan.r < cyan.g / 2) << ToString(cyan);
  // Between the lines, and where the skipped markers are, nothing.
  EXPECT_EQ(LitNear(-25, 10, 6), 0);
  EXPECT_EQ(LitNear(0, 70, 6), 0);   // Box300
  EXPECT_EQ(LitNear(70, 70, 6), 0);  // Line99999_Box1
  EXPECT_EQ(LitNear(45, 45, 6), 0);  // Group_Box01
  EXPECT_EQ(LitNear(-40, 60, 6), 0);

  // The lines follow their points: line 3's second point climbs 10 units over the scene.
  Frame(*fx, 3600);
  EXPECT_GE(LitNear(40, -61, 2), 10);
  EXPECT_EQ(LitNear(40, -75, 1), 0);
}

// "pagemaker_ANIM": emitters of formation 4 at every box, no glow.
TEST_F(ProductionGl, EmittersLightWhereTheirBoxesAre) {
  auto fx = LoadedKey("pagemaker_ANIM");
  Frame(*fx, 1000);
  context.Shot("production_pagemaker");
  EXPECT_EQ(fx->GetConfig().emitters[1].kind, 4);
  EXPECT_EQ(fx->GetConfig().emitters[2].height, -5.0);
  for (const double x : {60.0, -55.0}) EXPECT_GE(LitNear(x, 0, 10), 40) << x;
  EXPECT_EQ(LitNear(0, 70, 10), 0);  // Box300 was skipped
  EXPECT_EQ(LitNear(0, 0, 6), 0);
}

// "amsterdam_ANIM": every line's seven echoes grow about the Photo (the origin) from 0 to 4.2 s.
TEST_F(ProductionGl, ZoomEchoesGrowAboutThePhoto) {
  auto fx = LoadedKey("amsterdam_ANIM");
  Frame(*fx, 2000);
  context.Shot("production_amsterdam");
  EXPECT_EQ(fx->GetConfig().passFlags, SceneConfig::kEchoes);
  // At 2 s each copy is 1.068 times the one before: line 1's middle point (-25, 44) goes out
  // to 1.58 times its place.
  for (const double zoom : {1.14, 1.3, 1.45}) EXPECT_GT(LitNear(-25 * zoom, 44 * zoom, 2), 0) << zoom;
  // Line 2 (y = -40) grows downwards, the Photo stays.
  EXPECT_GT(LitNear(0, -40 * 1.3, 2), 0);
  // After the window the echoes are gone.
  Frame(*fx, 4300);
  EXPECT_EQ(LitNear(-25 * 1.3, 44 * 1.3, 2), 0);
  EXPECT_GT(LitNear(-25, 44, 2), 0);
}

// "sala_ANIM": lines 1 to 22 copied into two groups from 0 to 3.2 s, group 1 as it is, group 2
// turned by 180 degrees about the group's helper (0, -40); each copy's pivot goes to its group
// box. Line 2 (-10 ... 10, -40) so stands centred on Group_Box01 (45, 45) and Group_Box02
// (45, -45).
TEST_F(ProductionGl, GroupCopiesStandAtTheirGroupBoxes) {
  auto fx = LoadedKey("sala_ANIM");
  Frame(*fx, 800);
  context.Shot("production_sala");
  EXPECT_EQ(fx->GetConfig().passFlags, SceneConfig::kEchoes | SceneConfig::kGroups);
  for (const double y : {45.0, -45.0}) {
    SCOPED_TRACE(y);
    for (const double x : {36.0, 45.0, 54.0}) EXPECT_GE(LitNear(x, y, 2), 10) << x;
    EXPECT_EQ(LitNear(45, y + 8, 2), 0);
    const gltest::Rgb c = At(Px(45), Px(y));
    EXPECT_TRUE(c.g > 60 && c.b > 60 && c.r < c.g / 2) << ToString(c);  // line 2's cyan
  }
  EXPECT_EQ(fx->GetGroupCentre(1), Vector(45, 45, 0));
  EXPECT_EQ(fx->GetGroupCentre(2), Vector(45, -45, 0));
  // Group 2 turns line 3 (20 ... 40, -70) about the pivot to (-20 ... -40, -10), then to its box.
  EXPECT_GE(LitNear(15, -15, 2), 10);
  // Before its start a group shows nothing.
  Frame(*fx, 0);
  EXPECT_EQ(LitNear(45, 45, 6), 0);
  EXPECT_EQ(LitNear(45, -45, 6), 0);
}

// The glow pass: the chosen layers are drawn into a 128 x 128 corner, copied into the glow
// texture, the frame is put back and the zoomed copies laid over it.
TEST_F(ProductionGl, TheGlowCaptureHoldsTheChosenLayers) {
  const struct {
    const char* key;
    bool emitters, lines, scene;
  } cases[] = {
      {"smoking_ANIM_1", true, false, false},  // 0x02
      {"shrooms_ANIM", false, true, false},    // 0x04
      {"m_ANIM", false, false, true},          // 0x08 (and group copies)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto fx = LoadedKey(c.key);
    host.restores = 0;
    Frame(*fx, 500);
    context.Shot(std::string("production_") + c.key);
    EXPECT_EQ(host.restores, 1);

    std::vector<std::uint8_t> glow(128 * 128);
    glBindTexture(GL_TEXTURE_2D, fx->GetParticleKit().GetGlowTexture());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, glow.data());
    // The capture is the frame at half size: (x, y) shows at 64 + 0.77 x.
    auto litInCapture = [&](double x, double y, int radius) {
      int lit = 0;
      const int cx = static_cast<int>(64 + 64 * x / (200 * std::tan(M_PI / 8)));
      const int cy = static_cast<int>(64 + 64 * y / (200 * std::tan(M_PI / 8)));
      for (int py = cy - radius; py <= cy + radius; ++py)
        for (int px = cx - radius; px <= cx + radius; ++px)
          if (glow[static_cast<std::size_t>(py) * 128 + px] > 20) ++lit;
      return lit;
    };
    EXPECT_EQ(litInCapture(60, 0, 5) > 0, c.emitters);
    EXPECT_EQ(litInCapture(-25, 44, 2) > 0, c.lines);
    EXPECT_EQ(litInCapture(-67.5, -67.5, 3) > 0, c.scene) << "the scene stays in the capture only with 0x08";

    // The full frame: the scene, the emitters and the lines, and no small copy of them in the
    // corner the capture was drawn in.
    EXPECT_GT(At(Px(-67.5), Px(-67.5)).r, 100);
    EXPECT_GT(LitNear(-25, 44, 2), 0);
    EXPECT_GT(LitNear(60, 0, 8), 0);
    EXPECT_EQ(LitNear(-25 / 2.0 - 82.8, 44 / 2.0 - 82.8, 2), 0);
  }
}

// The lines leave the effect's alpha at that of the last copy they drew; the scene is drawn
// at the alpha the frame began with in both passes, and the effect keeps that alpha.
TEST_F(ProductionGl, TheSceneKeepsTheFramesAlphaThroughTheGlowPass) {
  // "limbic_ANIM" at 0 s: glow with the emitters and lines, group copies of lines 1 to 22 that
  // have not started (weight 0).
  auto fx = LoadedKey("limbic_ANIM");
  fx->SetAlpha(0.75f);
  glViewport(0, 0, kSize, kSize);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  fx->SetStates();
  fx->SetProjection(kSize, kSize);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_BLEND);  // a later block, blended additively
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  fx->Render(0);
  frame = context.Read(0, 0, kSize, kSize);
  EXPECT_EQ(fx->GetAlpha(), 0.75f);
  const gltest::Rgb panel = At(Px(-67.5), Px(-67.5));
  EXPECT_GT(panel.r, 80) << ToString(panel);
}

// Passes a configuration leaves off can be added: "limbic_ANIM" with the scene kept in the
// capture and zoom echoes of lines 1 to 3 (records the configuration does not write).
TEST_F(ProductionGl, ExtraPassesJoinTheConfiguredOnes) {
  auto fx = LoadedKey("limbic_ANIM");
  for (std::uint32_t line = 1; line <= 3; ++line) fx->GetConfig().echoes[line] = EchoRecord{1.0, 2.0, 0.5, 4};
  Frame(*fx, 1500);
  EXPECT_EQ(fx->GetConfig().passFlags, 0x26u);
  EXPECT_EQ(LitNear(-25 * 1.2155, 44 * 1.2155, 1), 0);
  fx->SetExtraPasses(SceneConfig::kGlowScene | SceneConfig::kEchoes);
  Frame(*fx, 1500);
  context.Shot("production_everypass");
  EXPECT_EQ(fx->GetConfig().passFlags, 0x3Eu);
  // At 1.5 s the fourth echo is 1.05^4 = 1.2155 times line 1.
  EXPECT_GT(LitNear(-25 * 1.2155, 44 * 1.2155, 1), 0);
}

TEST_F(ProductionGl, RegisteredAsPlayerQorAndDrawnFromThePack) {
  const std::string entry = EntryFor("pagemaker_ANIM");
  pack = OpenTempPack({{entry, SceneText()}, {FXParticles::kFlareName, Flare()}});
  std::unique_ptr<FX> fx = CreateEffect("Player_QOR", entry.c_str(), &host, pack.get());
  ASSERT_NE(fx, nullptr);
  auto* player = dynamic_cast<ProductionPlayer*>(fx.get());
  ASSERT_NE(player, nullptr);
  EXPECT_STREQ(fx->GetName(), "Player_QOR");
  fx->Load(nullptr);
  EXPECT_EQ(player->GetSceneKey(), std::optional<std::string>("pagemaker_ANIM"));
  Frame(*player, 1000);
  EXPECT_GE(LitNear(60, 0, 10), 40);
  EXPECT_GT(At(Px(-67.5), Px(-67.5)).r, 100);
}

}  // namespace
