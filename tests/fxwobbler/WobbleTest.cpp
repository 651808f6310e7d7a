// The wobbler's pure computations: the four wobble functions at chosen vertices and angles
// (against coordinates worked out separately from the formulas), the time base of each
// mode and the colour track at its key frames.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fxwobbler/Wobble.h"
#include "scene/Track.h"

namespace {

using WobbleFn = void (*)(double, std::uint32_t, std::uint32_t, float*, float*);

struct WobbleCase {
  WobbleFn fn;
  const char* name;
  double a;
  unsigned r, c;
  float u, v;
};

TEST(WobbleTest, CoordinatesAtChosenVerticesAndAngles) {
  using namespace wobble;
  const WobbleCase cases[] = {
      {StepWobble, "Step", 0, 0, 0, 0.0f, 0.166666672f},
      {StepWobble, "Step", 0, 31, 31, 5.66666651f, 0.166666672f},
      {StepWobble, "Step", 2.5, 7, 13, 2.16666675f, 0.5f},  // r / 10 is a real division
      {StepWobble, "Step", 11.3, 30, 4, 1.0f, 2.0f},
      {RingWobble, "Ring", 0, 0, 0, 0.333219111f, 0.0f},
      {RingWobble, "Ring", 0.8, 16, 15, 0.337714642f, 0.00471903477f},
      {RingWobble, "Ring", 100, 3, 29, 0.224964514f, 0.00964377727f},
      {DriftWobble, "Drift", 0, 0, 0, 0.355925977f, 0.499687821f},
      {DriftWobble, "Drift", 0.7, 10, 20, 0.39978829f, -0.198525563f},
      {DriftWobble, "Drift", 5.2, 31, 31, -0.160891026f, -0.493798375f},
      {StretchWobble, "Stretch", 0, 0, 0, 3.55925965f, 1.99875128f},
      {StretchWobble, "Stretch", 0, 12, 25, 3.93508196f, -1.97467566f},
      {StretchWobble, "Stretch", 1.9, 31, 0, 3.01633263f, 1.97049415f},
      {StretchWobble, "Stretch", 44.4, 17, 9, -3.89366436f, 0.0536626205f},
  };
  for (const auto& k : cases) {
    // Sentinels around the 32 x 32 used coordinates catch writes past the grid.
    std::vector<float> u(33 * 33, -99.0f), v(33 * 33, -99.0f);
    k.fn(k.a, 31, 31, u.data(), v.data());
    const unsigned i = k.r * 32 + k.c;
    EXPECT_NEAR(u[i], k.u, 2e-6) << k.name << " a=" << k.a << " (" << k.r << ", " << k.c << ")";
    EXPECT_NEAR(v[i], k.v, 2e-6) << k.name << " a=" << k.a << " (" << k.r << ", " << k.c << ")";
    EXPECT_EQ(u[32 * 32], -99.0f) << k.name;
    EXPECT_EQ(v[32 * 32], -99.0f) << k.name;
  }
}

// The step wobble moves in whole sixths.
TEST(WobbleTest, StepWobbleMovesInSixths) {
  std::vector<float> u(32 * 32), v(32 * 32);
  for (double a : {0.0, 0.3, 7.7}) {
    wobble::StepWobble(a, 31, 31, u.data(), v.data());
    for (std::size_t i = 0; i < u.size(); ++i) {
      ASSERT_NEAR(u[i] * 6.0, std::round(u[i] * 6.0), 1e-5) << a << " " << i;
      ASSERT_NEAR(v[i] * 6.0, std::round(v[i] * 6.0), 1e-5) << a << " " << i;
    }
  }
}

TEST(WobbleTest, TimeBaseOfEachMode) {
  const struct {
    unsigned mode;
    double T, q;
  } cases[] = {
      {0, 1000, 1.0}, {1, 1000, 1.0}, {2, 2500, 2.5}, {3, 1000, 2.0},    {4, 4500, 1.0},
      {5, 5200, 1.0}, {6, 10400, 2.0}, {7, 16000, 16.0}, {3, 0, 0.0},
  };
  for (const auto& k : cases) EXPECT_NEAR(wobble::TimeBase(k.mode, k.T), k.q, 1e-12) << k.mode << " " << k.T;
}

TEST(WobbleTest, ColourTrackHoldsItsKeysAtTheirFrames) {
  const auto track = wobble::MakeColourTrack();
  ASSERT_EQ(track->GetFrameCount(), 320u);
  const struct {
    unsigned frame;
    float r, g, b;
  } keys[] = {
      {0, 0, 0, 0}, {60, -0.625f, 1.125f, 0.875f}, {140, 0.6875f, 0.5f, 0.15625f}, {210, 0.3125f, 1.875f, 0.1875f},
      {319, 0, 0, 0},
  };
  for (const auto& k : keys) {
    const Vector& c = track->GetFrame(k.frame).value;
    EXPECT_NEAR(c.x, k.r, 1e-6) << k.frame;
    EXPECT_NEAR(c.y, k.g, 1e-6) << k.frame;
    EXPECT_NEAR(c.z, k.b, 1e-6) << k.frame;
  }
}

// 20 frames per unit of q, wrapped to 320: one cycle is 16 s in mode 1, 8 s in mode 3,
// 72 s in mode 4 and 83.2 s in modes 5 and 6; the second layer is 80 frames ahead.
TEST(WobbleTest, ColourFrameForTimeAndLayer) {
  const struct {
    unsigned mode;
    double T;
    unsigned ahead, frame;
  } cases[] = {
      {1, 0, 0, 0},       {1, 0, 80, 80},    {1, 3000, 0, 60},  {1, 16000, 0, 0}, {1, 15999, 0, 319},
      {1, 13000, 80, 20}, {3, 8000, 0, 0},   {3, 1500, 0, 60},  {4, 72000, 0, 0}, {5, 83200, 0, 0},
      {6, 41600, 80, 240}, {7, 16050, 0, 1},
  };
  for (const auto& k : cases)
    EXPECT_EQ(wobble::ColourFrame(wobble::TimeBase(k.mode, k.T), k.ahead, 320), k.frame)
        << "mode " << k.mode << " T " << k.T << " ahead " << k.ahead;
}

}  // namespace
