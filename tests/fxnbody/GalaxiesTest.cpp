// The n-body simulation without a window: the program's random numbers, the data file reader
// (good files and hostile ones), the galaxies built from a small two-ring file and the first
// step, checked against values worked out independently from the formulas, and the colours.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/Error.h"
#include "fxnbody/Galaxies.h"
#include "fxnbody/Random.h"

namespace {

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(ZEPH_TEST_FIXTURES) + "/fxnbody/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The message a data file is refused with, or "" when it is read.
std::string Refusal(const std::string& text) {
  try {
    nbody::ParseGalaxyData(text, "test");
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

const char kGood[] = "40.0,30.0\n10,8\n100,80\n0.5\n-50.0,30.0,10.0\n0.3,-0.1,0.0\n30.0,45.0\n";

TEST(NbodyRandom, TheSequenceStartsAtOneAndIsSharedByTheWholeProgram) {
  const int first[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  RandomGenerator random;
  for (int expected : first) EXPECT_EQ(random.Next(), expected);

  // The program's generator is one object: draws anywhere continue the same sequence.
  ProgramRandom() = RandomGenerator();
  EXPECT_EQ(ProgramRandom().Next(), 41);
  EXPECT_EQ(ProgramRandom().Next(), 18467);
  EXPECT_EQ(ProgramRandom().GetState(), 1u * 214013u * 214013u + 2531011u * 214013u + 2531011u);

  // The state wraps modulo 2^32 and draws stay within 0 ... 32767.
  RandomGenerator many;
  for (int i = 0; i < 100000; ++i) {
    const int v = many.Next();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
  }
}

TEST(NbodyData, AGoodFileIsReadAndEchoedLineByLine) {
  std::string echo;
  const nbody::GalaxyData d = nbody::ParseGalaxyData(kGood, "test", &echo);
  EXPECT_EQ(d.diameter[0], 40.0);
  EXPECT_EQ(d.diameter[1], 30.0);
  EXPECT_EQ(d.rings[0], 10);
  EXPECT_EQ(d.rings[1], 8);
  EXPECT_EQ(d.bodiesPerRing[0], 100);
  EXPECT_EQ(d.bodiesPerRing[1], 80);
  EXPECT_EQ(d.massFraction, 0.5);
  EXPECT_EQ(d.position.x, -50.0);
  EXPECT_EQ(d.position.z, 10.0);
  EXPECT_EQ(d.velocity.y, -0.1);
  EXPECT_EQ(d.alpha, 30.0);
  EXPECT_EQ(d.beta, 45.0);
  EXPECT_EQ(echo,
            "\ndiameters of target and intruder galaxies -> (40.000000,30.000000)"
            "\n# of rings in target and intruder -> (10,8)"
            "\n# of bodies per ring in target and intruder -> (100,80): "
            "\nmass fraction of intruder relative to target -> 0.500000"
            "\ninitial position of intruder -> (-50.000000,30.000000,10.000000)"
            "\ninitial velocity of intruder -> (0.300000,-0.100000,0.000000)"
            "\ninitial orientation of intruder -> (30.000000,45.000000)");
  EXPECT_EQ(nbody::EchoGalaxyData(d), echo);

  const nbody::GalaxyPair pair = nbody::MakeGalaxies(d);
  EXPECT_EQ(pair.target.bodyCount, 1000);
  EXPECT_EQ(pair.intruder.bodyCount, 640);
  EXPECT_DOUBLE_EQ(pair.target.ringSpacing, 40.0 / 9.0);
  EXPECT_DOUBLE_EQ(pair.intruder.ringSpacing, 30.0 / 7.0);
  EXPECT_EQ(pair.target.mass, 5.0);
  EXPECT_EQ(pair.intruder.mass, 2.5);
  EXPECT_EQ(pair.target.position.x, 0.0);
  EXPECT_EQ(pair.intruder.position.y, 30.0);
  EXPECT_EQ(pair.intruder.velocity.x, 0.3);
}

// What the line format allows, as the original "%lf,%lf" reading does: spaces before numbers,
// signs, exponents, text after the last value, Windows line ends, no line end at the end.
TEST(NbodyData, SpacingSignsAndLineEndsAreReadAsTheFormatAllows) {
  const char* accepted[] = {
      " 40.0, 30\n +10,8\n100,  80\n5e-1\n-5e1,30,10\n.3,-.1,0\n30,45",
      "40.0,30.0\r\n10,8\r\n100,80\r\n0.5\r\n-50.0,30.0,10.0\r\n0.3,-0.1,0.0\r\n30.0,45.0\r\n",
      "40.0,30.0 diameters\n10,8 rings\n100,80\n0.5\n-50.0,30.0,10.0\n0.3,-0.1,0.0\n30.0,45.0\nmore lines\n",
  };
  for (const char* text : accepted) {
    SCOPED_TRACE(text);
    const nbody::GalaxyData d = nbody::ParseGalaxyData(text, "test");
    EXPECT_EQ(d.diameter[1], 30.0);
    EXPECT_EQ(d.rings[0], 10);
    EXPECT_EQ(d.bodiesPerRing[1], 80);
    EXPECT_EQ(d.massFraction, 0.5);
    EXPECT_EQ(d.position.x, -50.0);
    EXPECT_EQ(d.velocity.x, 0.3);
    EXPECT_EQ(d.beta, 45.0);
  }
  // Zero or negative bodies per ring: no bodies in that galaxy, nothing refused.
  const nbody::GalaxyData none =
      nbody::ParseGalaxyData("40,30\n10,8\n0,-5\n0.5\n-50,30,10\n0.3,-0.1,0\n30,45\n", "test");
  const nbody::GalaxyPair pair = nbody::MakeGalaxies(none);
  EXPECT_EQ(pair.target.bodyCount, 0);
  EXPECT_EQ(pair.intruder.bodyCount, 0);
}

TEST(NbodyData, HostileFilesAreRefusedWithAMessageNamingTheLine) {
  const std::string longLine = std::string(120, ' ') + "40.0,30.0";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"", "FXNbody: test ends before line 1 (diameters of target and intruder)."},
      {"40.0,30.0\n10,8\n100,80\n", "FXNbody: test ends before line 4 (mass fraction of intruder)."},
      {"40.0,30.0\n10,8\n100,80\n0.5\n-50,30,10\n0.3,-0.1,0\n",
       "FXNbody: test ends before line 7 (orientation of intruder)."},
      {"forty,30.0\n", "FXNbody: test line 1 is not \"%lf,%lf\" (diameters of target and intruder)."},
      {"40.0,30.0\nten,eight\n", "FXNbody: test line 2 is not \"%d,%d\" (rings in target and intruder)."},
      {"40.0,30.0\n10x,8\n", "FXNbody: test line 2 is not \"%d,%d\" (rings in target and intruder)."},
      {"40.0,30.0\n10 ,8\n", "FXNbody: test line 2 is not \"%d,%d\" (rings in target and intruder)."},
      {"40.0,30.0\n10\n", "FXNbody: test line 2 is not \"%d,%d\" (rings in target and intruder)."},
      {"40.0,30.0\n\n10,8\n", "FXNbody: test line 2 is not \"%d,%d\" (rings in target and intruder)."},
      {"40.0,30.0\n99999999999,8\n", "FXNbody: test line 2 is not \"%d,%d\" (rings in target and intruder)."},
      {"40.0,nan\n", "FXNbody: test line 1 is not \"%lf,%lf\" (diameters of target and intruder)."},
      {"40.0,30.0\n10,8\n100,80\ninf\n", "FXNbody: test line 4 is not \"%lf\" (mass fraction of intruder)."},
      {"40.0,30.0\n10,8\n100,80\n0.5\n-50,30\n",
       "FXNbody: test line 5 is not \"%lf,%lf,%lf\" (initial position of intruder)."},
      {"40.0,30.0\n10,8\n100,80\n0.5\n-50,30,10\n0.3,-0.1,0\n30;45\n",
       "FXNbody: test line 7 is not \"%lf,%lf\" (orientation of intruder)."},
      {longLine + "\n", "FXNbody: test line 1 is longer than 127 characters."},
      {"-0.5,30.0\n", "FXNbody: test line 1: a galaxy's diameter must not be negative."},
      {"40.0,-30.0\n", "FXNbody: test line 1: a galaxy's diameter must not be negative."},
      {"40.0,30.0\n1000,2\n1000000,1\n",
       "FXNbody: test line 3: 1000000002 bodies in all, more than the 1048576 the effect holds."},
      {"40.0,30.0\n65536,65536\n65536,65536\n",
       "FXNbody: test line 3: 8589934592 bodies in all, more than the 1048576 the effect holds."},
      {"40.0,30.0\n10,8\n100,80\n-0.5\n", "FXNbody: test line 4: the mass fraction must not be negative."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Refusal(c.text), c.message);
  }
  // The longest line allowed is read.
  EXPECT_EQ(Refusal(std::string(118, ' ') + kGood), "");
}

// A galaxy of 0 or fewer rings has no bodies, one of a single ring or without a diameter has
// them all at the inner radius; the centres move all the same.
TEST(NbodyData, FewRingsOrNoDiameterStillMakeGalaxies) {
  struct Case {
    const char* lines;
    std::size_t targetBodies, intruderBodies;
  } cases[] = {
      {"40.0,30.0\n0,8\n100,80\n", 0, 640},
      {"40.0,30.0\n-3,8\n100,80\n", 0, 640},
      {"40.0,30.0\n10,0\n100,80\n", 1000, 0},
      {"40.0,30.0\n1,8\n100,80\n", 100, 640},
      {"0.0,30.0\n10,8\n100,80\n", 1000, 640},
      {"0.0,0.0\n-1,0\n100,80\n", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    const std::string text = std::string(c.lines) + "0.5\n-50.0,30.0,10.0\n0.3,-0.1,0.0\n30.0,45.0\n";
    ASSERT_EQ(Refusal(text), "");
    RandomGenerator random;
    nbody::GalaxyPair pair = nbody::BuildGalaxies(nbody::ParseGalaxyData(text, "test"), random);
    ASSERT_EQ(pair.bodies.size(), c.targetBodies + c.intruderBodies);
    const nbody::Galaxy* galaxies[2] = {&pair.target, &pair.intruder};
    for (const nbody::Galaxy* g : galaxies) {
      EXPECT_TRUE(std::isfinite(g->ringSpacing));
      if (g->rings == 1 || g->diameter == 0.0) {
        EXPECT_EQ(g->ringSpacing, 0.0);
      }
    }
    // Every target body lies on a ring of radius 5 + k * spacing, a number.
    for (std::size_t i = 0; i < c.targetBodies; ++i) {
      const Vector& p = pair.bodies[i].position;
      const double r = std::sqrt(p.x * p.x + p.y * p.y);
      ASSERT_TRUE(std::isfinite(r));
      if (pair.target.ringSpacing == 0.0) {
        EXPECT_NEAR(r, 5.0, 1e-4);
      }
    }
    const nbody::Point3 intruderBefore = pair.intruder.position;
    nbody::Step(pair);
    nbody::Step(pair);
    EXPECT_NE(pair.intruder.position.x, intruderBefore.x);
    for (const Particle& body : pair.bodies) ASSERT_TRUE(std::isfinite(body.position.x));
  }
}

// The lines read before a refused one are echoed, as the effect shows them.
TEST(NbodyData, TheEchoStopsAtTheRefusedLine) {
  std::string echo;
  EXPECT_THROW(nbody::ParseGalaxyData("40.0,30.0\n10,8\nlots\n", "test", &echo), Error);
  EXPECT_EQ(echo,
            "\ndiameters of target and intruder galaxies -> (40.000000,30.000000)"
            "\n# of rings in target and intruder -> (10,8)");
}

void ExpectVector(const Vector& v, double x, double y, double z) {
  EXPECT_NEAR(v.x, x, 1e-5 * (1.0 + std::fabs(x)));
  EXPECT_NEAR(v.y, y, 1e-5 * (1.0 + std::fabs(y)));
  EXPECT_NEAR(v.z, z, 1e-5 * (1.0 + std::fabs(z)));
}

// "two_rings": diameters 10 and 20, 2 rings each, 4 and 2 bodies per ring, equal masses, the
// intruder at (30, 0, 0) moving at (0, 0.5, 0), turned by 90 and 60 degrees. The expected
// values were worked out from the formulas with the draws 41, 18467, 6334, ... of the start.
TEST(NbodySimulation, TheFirstStepOfASmallTwoRingFile) {
  const nbody::GalaxyData data = nbody::ParseGalaxyData(Fixture("two_rings"), "two_rings");
  RandomGenerator random;
  nbody::GalaxyPair pair = nbody::BuildGalaxies(data, random);
  ASSERT_EQ(pair.bodies.size(), 12u);
  EXPECT_EQ(random.GetState(), [] {
    RandomGenerator r;
    for (int i = 0; i < 24; ++i) r.Next();  // two draws per body
    return r.GetState();
  }());
  EXPECT_FALSE(pair.IsIntruderBody(7));
  EXPECT_TRUE(pair.IsIntruderBody(8));

  struct BodyCase {
    std::size_t index;
    double position[3], velocity[3];  // as built
    double stepped[3], steppedVelocity[3];  // after one step
  };
  const BodyCase cases[] = {
      // draws 41, 18467: ring 1 (radius 15), place 3 of 4 (270 degrees)
      {0, {0.0, -15.0, 0.0}, {0.5772433280944824, -0.011110424995422363, 0.0},
       {0.5812079906463623, -14.987198829650879, 0.0}, {0.5812079906463623, 0.012801086530089378, 0.0}},
      // ring 0: radius 5 around a mass of 5, so speed 1
      {1, {5.0, 0.0, 0.0}, {0.0998334139585495, 0.9950041770935059, 0.0},
       {4.929600715637207, 0.9950041770935059, 0.0}, {-0.07039935886859894, 0.9950041770935059, 0.0}},
      {3, {-5.0, 0.0, 0.0}, {-0.0998334139585495, -0.9950041770935059, 0.0},
       {-4.917567253112793, -0.9950041770935059, 0.0}, {0.08243276923894882, -0.9950041770935059, 0.0}},
      // the intruder's: ring 1 (radius 25), tilted, turned and moved to its centre
      {8, {30.0, 12.5, 21.650634765625}, {-0.44719570875167847, 0.5019999742507935, 0.0034640554804354906},
       {29.550291061401367, 12.99697208404541, 21.645389556884766},
       {-0.44970953464508057, 0.49697166681289673, -0.005245211999863386}},
      {11, {30.0, -2.5, -4.330127239227295}, {0.9950041770935059, 0.45008328557014465, -0.08645827323198318},
       {30.989688873291016, -1.960376501083374, -4.261497497558594},
       {0.9896895885467529, 0.5396234393119812, 0.06862980127334595}},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE("body " + std::to_string(c.index));
    const Particle& p = pair.bodies[c.index];
    ExpectVector(p.position, c.position[0], c.position[1], c.position[2]);
    ExpectVector(p.velocity, c.velocity[0], c.velocity[1], c.velocity[2]);
  }
  const double speed = std::hypot(pair.bodies[1].velocity.x, pair.bodies[1].velocity.y);
  EXPECT_NEAR(speed, 1.0, 1e-6);

  nbody::Step(pair);
  for (const BodyCase& c : cases) {
    SCOPED_TRACE("stepped body " + std::to_string(c.index));
    const Particle& p = pair.bodies[c.index];
    ExpectVector(p.position, c.stepped[0], c.stepped[1], c.stepped[2]);
    ExpectVector(p.velocity, c.steppedVelocity[0], c.steppedVelocity[1], c.steppedVelocity[2]);
  }
  EXPECT_NEAR(pair.target.velocity.x, 0.005537088344335035, 1e-15);
  EXPECT_NEAR(pair.target.position.x, 0.005537088344335035, 1e-15);
  EXPECT_NEAR(pair.intruder.velocity.x, -0.005537088344335035, 1e-15);
  EXPECT_NEAR(pair.intruder.position.x, 29.994462911655663, 1e-13);
  EXPECT_DOUBLE_EQ(pair.intruder.position.y, 0.5);
  EXPECT_DOUBLE_EQ(pair.intruder.velocity.y, 0.5);
}

// The centres pull on each other equally: their momentum never changes, and the centre of mass
// moves in a straight line at constant speed, however long the run.
TEST(NbodySimulation, TheCentresKeepTheirMomentumStepAfterStep) {
  nbody::GalaxyData data = nbody::ParseGalaxyData(Fixture("test4"), "test4");
  RandomGenerator random;
  nbody::GalaxyPair pair = nbody::BuildGalaxies(data, random);
  const double m = pair.target.mass + pair.intruder.mass;
  const nbody::Point3 g0 = nbody::CentreOfMass(pair);
  EXPECT_NEAR(g0.x, 0.25 * 5.0 * 45.0 / m, 1e-12);
  for (int step = 1; step <= 500; ++step) nbody::Step(pair);
  const nbody::Point3 g = nbody::CentreOfMass(pair);
  const nbody::Point3 v = data.velocity;  // the intruder's start, the target's is zero
  EXPECT_NEAR(g.x, g0.x + 500 * pair.intruder.mass * v.x / m, 1e-9);
  EXPECT_NEAR(g.y, g0.y + 500 * pair.intruder.mass * v.y / m, 1e-9);
  EXPECT_NEAR(g.z, g0.z + 500 * pair.intruder.mass * v.z / m, 1e-9);
  for (const Particle& p : pair.bodies) ASSERT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.velocity.z));
}

// Every build continues the sequence: the same file gives other galaxies the second time.
TEST(NbodySimulation, RebuildingFromTheSameFileDrawsNewNumbers) {
  const nbody::GalaxyData data = nbody::ParseGalaxyData(Fixture("test1"), "test1");
  RandomGenerator random;
  const nbody::GalaxyPair first = nbody::BuildGalaxies(data, random);
  const nbody::GalaxyPair second = nbody::BuildGalaxies(data, random);
  ASSERT_EQ(first.bodies.size(), 780u);
  ASSERT_EQ(second.bodies.size(), 780u);
  int same = 0;
  for (std::size_t i = 0; i < first.bodies.size(); ++i)
    same += first.bodies[i].position == second.bodies[i].position;
  EXPECT_LT(same, 100);
}

TEST(NbodySimulation, BodiesAreColouredByTheirSpeed) {
  struct Case {
    double speed;
    bool intruder;
    double r, g, b;
  };
  const Case cases[] = {
      {0.0, false, 0.0, 0.0, 0.0}, {1.0, false, 0.2, 0.6, 1.0}, {0.5, false, 0.1, 0.3, 0.5},
      {1.0, true, 0.4, 0.4, 1.0},  {0.5, true, 0.2, 0.2, 0.5},  {2.0, true, 0.8, 0.8, 2.0},
  };
  for (const Case& c : cases) {
    const nbody::Rgb rgb = nbody::SpeedColour(c.speed, c.intruder);
    EXPECT_DOUBLE_EQ(rgb.r, c.r);
    EXPECT_DOUBLE_EQ(rgb.g, c.g);
    EXPECT_DOUBLE_EQ(rgb.b, c.b);
  }
}

}  // namespace
