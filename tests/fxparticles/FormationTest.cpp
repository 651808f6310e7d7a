// The particle formations against values worked out separately (double precision, straight
// from the formation definitions, swirl sums included) at a few particles and times, plus
// the fields a formation leaves alone, the count scaling and the displayed point.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fxparticles/ParticleFormulas.h"

namespace {

using particles::FormParticle;
using particles::Shade;

// One frame of a formation over a fresh particle array (every field zero), in index order
// as the effect runs it. Returns the particles and each one's shade.
struct Frame {
  std::vector<Particle> p;
  std::vector<Shade> shade;
};

Frame RunFrame(std::uint32_t mode, std::uint32_t count, double t, std::vector<Particle> start = {}) {
  Frame f;
  f.p = start.empty() ? std::vector<Particle>(count) : start;
  particles::Swirl swirl;
  for (std::uint32_t i = 0; i < count; ++i) f.shade.push_back(FormParticle(mode, i, count, t, swirl, f.p[i]));
  return f;
}

double Tolerance(double expected) { return 1e-4 + 2e-6 * std::fabs(expected); }

void ExpectVector(const Vector& v, const double (&e)[3], const char* what) {
  EXPECT_NEAR(v.x, e[0], Tolerance(e[0])) << what << ".x";
  EXPECT_NEAR(v.y, e[1], Tolerance(e[1])) << what << ".y";
  EXPECT_NEAR(v.z, e[2], Tolerance(e[2])) << what << ".z";
}

constexpr bool kKept = false;  // formation leaves the acceleration unwritten

struct FormationCase {
  std::uint32_t mode, count;
  double t;
  std::uint32_t i;
  double position[3];
  bool writesAcceleration;
  double acceleration[3];
  double rgb[3];  // colour times brightness
};

FormationCase Row(std::uint32_t m, std::uint32_t n, double t, std::uint32_t i, std::initializer_list<double> pos,
                  std::initializer_list<double> acc, double r, double g, double b) {
  FormationCase c{m, n, t, i, {}, true, {}, {r, g, b}};
  std::copy(pos.begin(), pos.end(), c.position);
  std::copy(acc.begin(), acc.end(), c.acceleration);
  return c;
}
FormationCase Row(std::uint32_t m, std::uint32_t n, double t, std::uint32_t i, std::initializer_list<double> pos,
                  bool, double r, double g, double b) {
  FormationCase c = Row(m, n, t, i, pos, {0, 0, 0}, r, g, b);
  c.writesAcceleration = false;
  return c;
}

TEST(Formation, BasePositionsAccelerationsAndShadesMatchTheDefinitions) {
  const FormationCase cases[] = {
      Row(1, 1200, 0, 0, {2, -12, -30}, {0, 0, 0.222222222}, 0.3, 0.5, 0.8),
      Row(1, 1200, 2.5, 37, {2.9612752, -11.075, -23.3109425}, {0.052067293, 0, -0.165143295}, 0.297099523,
          0.495165871, 0.792265394),
      Row(1, 1200, 13.3, 1199, {1.74317112, 17.975, -13.5826493}, {-0.012743743, 0, 0.221004866}, 0.163656876,
          0.272761459, 0.436418335),
      Row(1, 600, 2.5, 599, {1.7917948, 17.95, -13.841809}, {0.0953733884, 0, 0.217366133}, 0.00151230197,
          0.00252050328, 0.00403280524),
      Row(2, 1200, 0, 0, {2, -8, -20}, {0, 0, 0.222222222}, 0.84, 0.36, 0.6),
      Row(2, 1200, 2.5, 37, {1.53497934, -7.47142857, -19.9912738}, {0.052067293, 0, -0.165143295}, 0.410176573,
          0.17578996, 0.292983266),
      Row(2, 1200, 13.3, 1199, {-1.76807508, 9.12857143, -19.5714163}, {-0.012743743, 0, 0.221004866},
          0.818204938, 0.350659259, 0.584432099),
      Row(2, 600, 13.3, 599, {-1.93853428, 9.11428571, -19.575976}, {-0.00183055583, 0, 0.217366133},
          0.156743891, 0.0671759533, 0.111959922),
      Row(3, 1200, 0, 0, {2, -7.975, -20}, {0, 0, 0.142857143}, 0.3, 0.5, 0.8),
      Row(3, 1200, 2.5, 37, {2.203118, -7.27984289, -19.3231351}, {0, 0, -0.156671174}, 0.11578996, 0.192983266,
          0.308773226),
      Row(3, 1200, 13.3, 1199, {-1.24197065, 9.45731796, -19.0453119}, {0, 0, 0.157651594}, 0.290659259,
          0.484432099, 0.775091358),
      Row(3, 600, 2.5, 300, {0.522292502, 0.887675107, -19.2022449}, {0, 0, 0.0923495156}, 0.242404288,
          0.404007147, 0.646411435),
      Row(4, 1200, 0, 0, {2.20600084, -2.72191863, 2.5}, {0, 0, 0}, 0.42, 0.42, 0.12),
      Row(4, 1200, 2.5, 37, {-0.241472074, -1.19762913, 2.99895702}, {0, 0, 0}, 0.42, 0.42, 0.12),
      Row(4, 1200, 13.3, 1199, {-1.29415137, 2.23269766, 2.62221975}, {0, 0, 0}, 0.42, 0.42, 0.12),
      Row(4, 600, 2.5, 300, {4.54749294, -1.06712737, -1.92722617}, {0, 0, 0}, 0.42, 0.42, 0.12),
      Row(5, 1200, 0, 0, {9.88919507, -4.7, -20}, {0, 0, 0}, 0.24, 0.72, 0.36),
      Row(5, 1200, 2.5, 37, {8.06603629, 1.68579309, -19.6708333}, {0, 0, 0}, 0.117193307, 0.35157992,
          0.17578996),
      Row(5, 1200, 13.3, 1199, {-5.25039099, 6.01209574, -9.8975}, {0, 0, 0}, 0.233772839, 0.701318518,
          0.350659259),
      Row(5, 600, 13.3, 599, {-5.11446143, 6.15821186, -9.90583333}, {0, 0, 0}, 0.0447839689, 0.134351907,
          0.0671759533),
      Row(6, 1200, 0, 0, {2.12132034, 0, -1}, kKept, 0.6, 0.06, 0.24),
      Row(6, 1200, 2.5, 37, {1.81900795, 1.37072081, -1.06166667}, kKept, 0.6, 0.06, 0.24),
      Row(6, 1200, 13.3, 1199, {-5.36062246, 9.67081892, -2.99833333}, kKept, 0.6, 0.06, 0.24),
      Row(6, 600, 2.5, 599, {-2.87531294, -4.78532433, -1.99833333}, kKept, 0.6, 0.06, 0.24),
      Row(7, 1200, 0, 0, {0, 0, 0}, kKept, 0.18, 0.3, 0.48),
      Row(7, 1200, 2.5, 37, {0.999048222, 36.9563668, 0.37}, kKept, 0.18, 0.3, 0.48),
      Row(7, 1200, 13.3, 1199, {0.957822495, 1198.76787, 11.99}, kKept, 0.18, 0.3, 0.48),
      Row(7, 600, 2.5, 599, {0.843391446, 598.956367, 5.99}, kKept, 0.18, 0.3, 0.48),
  };
  for (const FormationCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", N " << c.count << ", t " << c.t << ", i " << c.i);
    // Start from a marked acceleration so an unwritten one shows.
    std::vector<Particle> start(c.count);
    for (Particle& p : start) p.acceleration = Vector(7.0f, 8.0f, 9.0f);
    const Frame f = RunFrame(c.mode, c.count, c.t, start);
    const Particle& p = f.p[c.i];
    ExpectVector(p.position, c.position, "position");
    if (c.writesAcceleration) {
      ExpectVector(p.acceleration, c.acceleration, "acceleration");
    } else {
      EXPECT_TRUE(p.acceleration == Vector(7.0f, 8.0f, 9.0f)) << "acceleration must be left alone";
    }
    EXPECT_TRUE(p.velocity == Vector()) << "velocity is never written";
    const Shade& s = f.shade[c.i];
    EXPECT_NEAR(s.r * s.brightness, c.rgb[0], 1e-7);
    EXPECT_NEAR(s.g * s.brightness, c.rgb[1], 1e-7);
    EXPECT_NEAR(s.b * s.brightness, c.rgb[2], 1e-7);
  }
}

// Mode 0 and any mode above 7 write nothing: the particles stay where the last formation
// left them (at rest at the origin after allocation) and are shaded green.
TEST(Formation, ModeZeroAndUnknownModesWriteNothing) {
  const Frame before = RunFrame(1, 50, 3.0);
  for (std::uint32_t mode : {0u, 8u, 1000u}) {
    SCOPED_TRACE(mode);
    const Frame fresh = RunFrame(mode, 50, 3.0);
    const Frame after = RunFrame(mode, 50, 3.0, before.p);
    for (std::uint32_t i = 0; i < 50; ++i) {
      EXPECT_TRUE(fresh.p[i].position == Vector());
      EXPECT_TRUE(fresh.p[i].acceleration == Vector());
      EXPECT_TRUE(after.p[i].position == before.p[i].position);
      EXPECT_TRUE(after.p[i].acceleration == before.p[i].acceleration);
      const Shade& s = after.shade[i];
      EXPECT_DOUBLE_EQ(s.r, 0.2);
      EXPECT_DOUBLE_EQ(s.g, 0.6);
      EXPECT_DOUBLE_EQ(s.b, 0.3);
      EXPECT_DOUBLE_EQ(s.brightness, 0.7 + 0.5 * std::cos(i + 3.0));
    }
  }
}

// The formations keep their extent whatever the count: with half the particles, particle i
// sits where particle 2i sits with the full count (formations 1, 2 and 5, which use a = i *
// 1200 / N throughout; the swirl and the index-based formations 6 and 7 do not scale).
TEST(Formation, HalfTheCountKeepsTheExtentAtHalfTheDensity) {
  for (std::uint32_t mode : {1u, 2u, 5u}) {
    SCOPED_TRACE(mode);
    const Frame full = RunFrame(mode, 1200, 4.0);
    const Frame half = RunFrame(mode, 600, 4.0);
    for (std::uint32_t i = 0; i < 600; i += 13) {
      // Formation 2's depth steps every 20 particles (k = i div 20), so only x and y follow.
      EXPECT_NEAR(half.p[i].position.x, full.p[2 * i].position.x, 1e-4);
      EXPECT_NEAR(half.p[i].position.y, full.p[2 * i].position.y, 1e-4);
      if (mode != 2) {
        EXPECT_NEAR(half.p[i].position.z, full.p[2 * i].position.z, 1e-4);
      }
    }
    // The last particle of 600 reaches a = 1198, as particle 1198 of 1200 does.
    EXPECT_NEAR(half.p[599].position.y, full.p[1198].position.y, 1e-4);
  }
}

struct DisplayCase {
  Vector position, velocity, acceleration;
  double t;
  Vector expected;
};

// position + velocity t + 1/2 acceleration t^2, in floats with t rounded to a float.
TEST(Formation, DisplayedPointDriftsByVelocityAndHalfAccelerationSquared) {
  const float t01 = static_cast<float>(0.1);
  const DisplayCase cases[] = {
      {{1, 2, 3}, {}, {0.5f, -1, 0.25f}, 0.0, {1, 2, 3}},  // at t = 0 the base position
      {{1, 2, 3}, {}, {0.5f, -1, 0.25f}, 4.0, {5, -6, 5}},
      {{0, 0, 0}, {2, 0, -1}, {}, 3.0, {6, 0, -3}},
      {{1, 1, 1}, {1, 2, 3}, {4, 5, 6}, 0.1,
       {1 + 1 * t01 + 4 * t01 * t01 * 0.5f, 1 + 2 * t01 + 5 * t01 * t01 * 0.5f, 1 + 3 * t01 + 6 * t01 * t01 * 0.5f}},
  };
  for (const DisplayCase& c : cases) {
    Particle p;
    p.position = c.position;
    p.velocity = c.velocity;
    p.acceleration = c.acceleration;
    const Vector v = particles::DisplayedPoint(p, c.t);
    EXPECT_FLOAT_EQ(v.x, c.expected.x) << c.t;
    EXPECT_FLOAT_EQ(v.y, c.expected.y) << c.t;
    EXPECT_FLOAT_EQ(v.z, c.expected.z) << c.t;
  }
}

// Formations 6 and 7 after a frame of formation 1, 2 or 3 keep its accelerations, so the
// particles drift; started directly in formation 6 the spiral is static.
TEST(Formation, UnwrittenAccelerationsCarryOverIntoFormationsSixAndSeven) {
  const double t = 5.0;
  const Frame fresh = RunFrame(6, 100, t);
  for (const Particle& p : fresh.p) EXPECT_TRUE(particles::DisplayedPoint(p, t) == p.position);

  for (std::uint32_t first : {1u, 2u, 3u}) {
    const Frame before = RunFrame(first, 100, 1.0);
    for (std::uint32_t next : {6u, 7u}) {
      const Frame after = RunFrame(next, 100, t, before.p);
      for (std::uint32_t i = 0; i < 100; ++i) {
        const Vector& a = before.p[i].acceleration;
        const Vector shown = particles::DisplayedPoint(after.p[i], t);
        EXPECT_NEAR(shown.z - after.p[i].position.z, 0.5 * a.z * t * t, 1e-4) << first << "->" << next << " " << i;
        EXPECT_NEAR(shown.x - after.p[i].position.x, 0.5 * a.x * t * t, 1e-4) << first << "->" << next << " " << i;
      }
    }
  }
}

TEST(Formation, GlowStepSwingsBetweenTwoAndFourOver180WithAPeriodOf1800Ms) {
  const struct {
    std::uint32_t ms;
    double step;
  } cases[] = {{0, 4.0 / 180}, {450, 3.0 / 180}, {900, 2.0 / 180}, {1800, 4.0 / 180}, {2700, 2.0 / 180}};
  for (const auto& c : cases) EXPECT_NEAR(particles::GlowStep(c.ms), c.step, 1e-12) << c.ms;
}

}  // namespace
