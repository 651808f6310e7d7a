// The "Nbody" effect drawn into an 800 x 600 window with the 2.35:1 scope, as the timeline
// composes a frame: every mode's galaxies after the first frame and after a hundred steps,
// checked for their colours, their extent, black bars and against reference pictures; where
// the data files come from (the pack, kept for later rebuilds, or the working directory); and
// the failures of a missing file, a refused file and a bad sprite.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../resources/PackTestUtil.h"
#include "base/Error.h"
#include "fxnbody/FXNbody.h"
#include "fxnbody/Random.h"
#include "host/System.h"
#include "resources/Slacker.h"
#include "sequence/Registry.h"
#include "support/GlContext.h"
#include "support/ReferenceImage.h"
#include "support/TempPack.h"
#include "timeline/Timeline.h"

namespace {

using reftest::Picture;
using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 800, kHeight = 600;
constexpr int kScopeBottom = (kHeight - 340) / 2, kScopeTop = kScopeBottom + 340;

std::string Fixture(const std::string& name) { return std::string(ZEPH_TEST_FIXTURES) + "/fxnbody/" + name; }
Bytes Flare() { return packtest::ReadFile(std::string(ZEPH_TEST_FIXTURES) + "/fxparticles/flare_64x64.jpg"); }
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The sprite and the six data files of the fixtures, under the names the effect looks for.
PackEntries FullPack() {
  PackEntries entries{{FXNbody::kFlareName, Flare()}};
  for (std::uint32_t n = 1; n <= FXNbody::kDataFileCount; ++n)
    entries.emplace_back(FXNbody::PackDataName(n), packtest::ReadFile(Fixture("test" + std::to_string(n))));
  return entries;
}

std::string FailureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

class NbodyFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEPH_REQUIRE_GL(gl);
    timeline.SetReleaseMode(true);
    timeline.SetScope(3, kWidth, kHeight);  // 800 x 340 at y = 130
    glPushAttrib(kSavedStateMask);
  }
  void TearDown() override {
    if (gl.Ok()) glPopAttrib();
  }

  // A loaded effect, its state set as when the timeline makes it current. The program's random
  // numbers start over, so each test sees the same galaxies whatever ran before it.
  std::unique_ptr<FXNbody> NewEffect(Slacker* pack) {
    ProgramRandom() = RandomGenerator();
    auto fx = std::make_unique<FXNbody>(&host, pack);
    fx->Load(nullptr);
    glPopAttrib();
    glPushAttrib(kSavedStateMask);
    fx->SetStates();
    fx->SetProjection(timeline.GetScopeWidth(), timeline.GetScopeHeight());
    return fx;
  }

  // One frame as the timeline draws a first block: whole window cleared, blending off.
  Picture Draw(FXNbody& fx, std::uint32_t ms) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_BLEND);
    fx.Render(ms);
    Picture p;
    p.width = kWidth;
    p.height = kHeight;
    p.rgb = gl.Read(0, 0, kWidth, kHeight);
    return p;
  }

  gltest::GlContext gl{kWidth, kHeight};
  Timeline timeline;
  System host{"nbody test", kWidth, kHeight, 32, false, &timeline};
};

// Colour sums over a band of scope rows, share of lit pixels there, and lit pixels outside the
// scope.
struct Census {
  double r = 0, g = 0, b = 0;
  double litShare = 0;
  int litOutside = 0;
};

Census Count(const Picture& p, int y0 = kScopeBottom, int y1 = kScopeTop) {
  Census c;
  int lit = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* px = p.At(x, y);
      const bool on = std::max({px[0], px[1], px[2]}) > 12;
      if (y < kScopeBottom || y >= kScopeTop) {
        c.litOutside += on;
        continue;
      }
      if (y < y0 || y >= y1) continue;
      lit += on;
      c.r += px[0];
      c.g += px[1];
      c.b += px[2];
    }
  c.litShare = lit / double(kWidth * (y1 - y0));
  return c;
}

testing::AssertionResult MatchesReference(const Picture& frame, const std::string& name) {
  return reftest::MatchesReference(frame, Fixture(name + ".png"), "/tmp/fxnbody-" + name + "-actual.png");
}

// Every mode builds its galaxies from its own file and draws them blue-white, the target's
// bodies greener than the intruder's, inside the scope; a hundred steps later they have moved.
TEST_F(NbodyFrame, EveryModeDrawsItsGalaxiesInsideTheScope) {
  auto pack = OpenTempPack(FullPack());
  ASSERT_TRUE(pack);
  const std::size_t bodies[] = {780, 1640, 3600, 3300, 1680, 8000};
  for (std::uint32_t mode = 1; mode <= 6; ++mode) {
    auto fx = NewEffect(pack.get());
    fx->SetMode(mode);
    for (std::uint32_t frame = 0; frame < 100; ++frame) {
      // Each frame is one step; the frames between the first and the last are only stepped.
      if (frame != 0 && frame != 99) {
        fx->AnimateParticles(frame * 0.034, mode);
        continue;
      }
      const Picture p = Draw(*fx, frame * 17);
      const std::string name = "mode" + std::to_string(mode) + "_frame" + std::to_string(frame + 1);
      SCOPED_TRACE(name);
      EXPECT_EQ(fx->GetGalaxies().bodies.size(), bodies[mode - 1]);
      const Census c = Count(p);
      EXPECT_EQ(c.litOutside, 0) << "the bars above and below the scope stay black";
      EXPECT_GT(c.litShare, 0.005);
      EXPECT_LT(c.litShare, 0.6);
      EXPECT_GT(c.b, c.g) << "blue leads";
      EXPECT_GT(c.g, c.r);
      EXPECT_TRUE(MatchesReference(p, name));
    }
  }
}

// The display turns the simulation a quarter turn: a target centred at the origin and an
// intruder 30 units along +x show as the target above the centre of mass and the intruder
// below it, told apart by their colours (greener target, intruder with red equal to green).
TEST_F(NbodyFrame, TheTargetShowsAboveAndTheIntruderBelowWhenTheIntruderLiesAlongX) {
  const std::string file = "4.0,4.0\n2,2\n50,50\n1.0\n30.0,0.0,0.0\n0.0,0.0,0.0\n0.0,0.0\n";
  PackEntries entries{{FXNbody::kFlareName, Flare()}};
  for (std::uint32_t n = 1; n <= 6; ++n) entries.emplace_back(FXNbody::PackDataName(n), Text(file));
  auto pack = OpenTempPack(entries);
  auto fx = NewEffect(pack.get());
  const Picture p = Draw(*fx, 0);
  const int middle = (kScopeBottom + kScopeTop) / 2;
  const Census above = Count(p, middle, kScopeTop), below = Count(p, kScopeBottom, middle);
  EXPECT_GT(above.litShare, 0.001);
  EXPECT_GT(below.litShare, 0.001);
  EXPECT_GT(above.g, above.r * 2.0) << "the target's bodies, (0.2, 0.6, 1) x speed";
  EXPECT_NEAR(below.g, below.r, below.r * 0.15) << "the intruder's bodies, (0.4, 0.4, 1) x speed";
  // Both stay near the middle column: the offset is along screen y only.
  int leftmost = kWidth, rightmost = 0;
  for (int y = kScopeBottom; y < kScopeTop; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (p.At(x, y)[2] > 12) {
        leftmost = std::min(leftmost, x);
        rightmost = std::max(rightmost, x);
      }
  EXPECT_GT(leftmost, kWidth / 2 - 120);
  EXPECT_LT(rightmost, kWidth / 2 + 120);
}

// The pack's data files win over the working directory's and are kept, so a mode change after
// the pack has gone still rebuilds; files the pack lacks come from "fxnbody/testN" on disk,
// read at every rebuild.
TEST_F(NbodyFrame, DataFilesComeFromThePackOrTheWorkingDirectory) {
  packtest::ScratchDir dir;
  std::filesystem::create_directory(dir.path / "fxnbody");
  packtest::WriteFile(dir / "fxnbody/test2", packtest::ReadFile(Fixture("test1")));  // 780 bodies
  packtest::WriteFile(dir / "fxnbody/test3", packtest::ReadFile(Fixture("test3")));  // 3600 bodies
  packtest::ChangeDir here(dir.path);

  auto pack = OpenTempPack({{FXNbody::kFlareName, Flare()},
                            {"FXNBODY\\TEST2", packtest::ReadFile(Fixture("two_rings"))},  // 12 bodies
                            {FXNbody::PackDataName(5), packtest::ReadFile(Fixture("test5"))}});
  auto fx = NewEffect(pack.get());
  EXPECT_EQ(fx->GetGalaxies().bodies.size(), 12u) << "the pack's file, whatever the letter case";
  pack.reset();  // the player closes the pack once everything has loaded

  fx->SetMode(5);
  Draw(*fx, 0);
  EXPECT_EQ(fx->GetGalaxies().bodies.size(), 1680u) << "kept from the pack";
  fx->SetMode(3);
  Draw(*fx, 17);
  EXPECT_EQ(fx->GetGalaxies().bodies.size(), 3600u) << "from the working directory";

  packtest::WriteFile(dir / "fxnbody/test3", packtest::ReadFile(Fixture("test4")));
  fx->SetMode(2);
  Draw(*fx, 34);
  fx->SetMode(3);
  Draw(*fx, 51);
  EXPECT_EQ(fx->GetGalaxies().bodies.size(), 3300u) << "read again at the rebuild";

  // No file anywhere for mode 4, and mode 0 has none at all; the galaxies in place stay.
  fx->SetMode(4);
  EXPECT_EQ(FailureOf([&] { fx->Render(68); }), "FXNbody: Data not loaded.");
  fx->SetMode(0);
  EXPECT_EQ(FailureOf([&] { fx->Render(85); }), "FXNbody: Data not loaded.");
  EXPECT_EQ(fx->GetGalaxies().bodies.size(), 3300u);
}

// A file whose target has no rings plays: only the intruder's bodies are drawn, and its
// centre still moves from frame to frame.
TEST_F(NbodyFrame, AGalaxyWithoutRingsPlaysWithoutBodies) {
  auto pack = OpenTempPack({{FXNbody::kFlareName, Flare()},
                            {FXNbody::PackDataName(2),
                             Text("40.0,0.0\n0,3\n100,20\n1.0\n-50.0,30.0,10.0\n0.3,-0.1,0.0\n30.0,45.0\n")}});
  auto fx = NewEffect(pack.get());
  Draw(*fx, 0);
  EXPECT_EQ(fx->GetGalaxies().bodies.size(), 60u);
  const double x = fx->GetGalaxies().intruder.position.x;
  Draw(*fx, 17);
  EXPECT_NE(fx->GetGalaxies().intruder.position.x, x);
}

TEST_F(NbodyFrame, LoadFailsOnAMissingOrRefusedFileAndOnABadSprite) {
  packtest::ScratchDir empty;
  packtest::ChangeDir here(empty.path);
  struct Case {
    PackEntries entries;
    std::string message;
  };
  const Case cases[] = {
      {{{FXNbody::kFlareName, Flare()}}, "FXNbody: Data not loaded."},
      {{{FXNbody::kFlareName, Flare()}, {FXNbody::PackDataName(2), Text("-40.0,30.0\n1,8\n")}},
       "FXNbody: fxnbody\\test2 line 1: a galaxy's diameter must not be negative."},
      {{{FXNbody::kFlareName, Flare()}, {FXNbody::PackDataName(2), Text("40.0,30.0\n10,8\n")}},
       "FXNbody: fxnbody\\test2 ends before line 3 (bodies per ring in target and intruder)."},
      {{{FXNbody::kFlareName, Text("not a picture")},
        {FXNbody::PackDataName(2), packtest::ReadFile(Fixture("test2"))}},
       "FXNbody: Error loading texture."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto pack = OpenTempPack(c.entries);
    ASSERT_TRUE(pack);
    FXNbody fx(&host, pack.get());
    EXPECT_EQ(FailureOf([&] { fx.Load(nullptr); }), c.message);
  }
}

TEST_F(NbodyFrame, TheRegistryBuildsItUnderItsName) {
  auto pack = OpenTempPack(FullPack());
  std::unique_ptr<FX> fx = CreateEffect("Nbody", "", &host, pack.get());
  ASSERT_TRUE(fx);
  EXPECT_STREQ(fx->GetName(), "Nbody");
  EXPECT_EQ(fx->GetLength(), 25000);
  EXPECT_EQ(fx->GetModeCount(), 6u);
  EXPECT_EQ(fx->GetMode(), 2u);
  EXPECT_TRUE(fx->HasModeChanged()) << "the first frame rebuilds the galaxies";
}

}  // namespace
