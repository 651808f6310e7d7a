// The galaxy collision of the n-body effect as plain functions: the data file reader, the
// construction of the two galaxies and the simulation step, apart from any drawing so they can
// be checked and measured without a window.
//
// Each galaxy is a point mass (its centre) surrounded by massless bodies on circular orbits in
// rings; the bodies feel both centres, the two centres attract each other, and a step advances
// everything by one unit of time.
//
// Data file: seven lines of at most 127 characters, each holding the values shown (a real or
// an integer; spaces before a number are skipped, a comma follows its number directly;
// whatever follows the last value of a line is ignored):
//   1  diameter of target, diameter of intruder          real,real
//   2  rings in target, rings in intruder                integer,integer
//   3  bodies per ring in target, in intruder            integer,integer
//   4  mass of intruder as a fraction of the target's    real
//   5  initial centre position of the intruder           real,real,real
//   6  initial centre velocity of the intruder           real,real,real
//   7  orientation of the intruder: alpha, beta degrees  real,real
// Values that would make the simulation meaningless are refused with a message naming the
// line: a negative diameter, a negative mass fraction (square roots of negative masses),
// non-finite numbers, and more bodies in all than kMaxBodies. Zero or negative rings or
// bodies per ring give a galaxy without bodies; its centre still moves. A galaxy of one ring,
// or with a diameter of 0, has all its rings at the inner radius (a ring spacing of 0).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fxparticles/Particle.h"

class RandomGenerator;

namespace nbody {

constexpr double kTargetMass = 5.0;
constexpr double kSoftening = 2.0;
constexpr double kInnerRadius = 5.0;  // radius of the innermost ring
constexpr std::size_t kMaxLineLength = 127;
constexpr std::size_t kLineCount = 7;
// No more bodies than this in both galaxies together (36 MB of records, and one sprite each
// per frame): a file asking for more is refused before anything is allocated.
constexpr std::int64_t kMaxBodies = 1 << 20;
// Readers never take more than this much of a data file: seven lines of 127 characters and
// their line ends fit well within it, and the rest of a file is never looked at.
constexpr std::size_t kMaxDataBytes = 4096;

struct Point3 {
  double x = 0.0, y = 0.0, z = 0.0;
};

// The values of a data file, as read.
struct GalaxyData {
  double diameter[2] = {0.0, 0.0};  // target, intruder
  std::int32_t rings[2] = {0, 0};
  std::int32_t bodiesPerRing[2] = {0, 0};
  double massFraction = 0.0;
  Point3 position;  // the intruder's centre
  Point3 velocity;
  double alpha = 0.0, beta = 0.0;  // the intruder's orientation, degrees
};

struct Galaxy {
  double diameter = 0.0;
  std::int32_t rings = 0;
  std::int32_t bodiesPerRing = 0;
  std::int32_t bodyCount = 0;  // rings x bodies per ring, 0 when that is not positive
  double ringSpacing = 0.0;    // diameter / (rings - 1); 0 for fewer than 2 rings
  double mass = 0.0;
  Point3 position;  // of the centre
  Point3 velocity;
};

// The whole simulation: the two galaxies and their bodies, the target's first.
struct GalaxyPair {
  Galaxy target;
  Galaxy intruder;
  double alpha = 0.0, beta = 0.0;
  std::vector<Particle> bodies;

  bool IsIntruderBody(std::size_t i) const { return i >= static_cast<std::size_t>(target.bodyCount); }
};

// Reads the seven lines of a data file. source names the file in messages. Each line read
// appends its echo to *echo when echo is given ("\ndiameters of target and intruder galaxies
// -> (%lf,%lf)" and so on), so a caller can show the lines read before a failure. Raises
// "FXNbody: <source> ends before line N (...)." for a short file, "FXNbody: <source> line N is
// not ..." for a line that does not hold its values, and a message naming the line for a
// line that is too long or a value that is refused (see above).
GalaxyData ParseGalaxyData(std::string_view text, const std::string& source, std::string* echo = nullptr);

// The first kMaxDataBytes of a file on disk (all a data file can use), or nothing when it
// cannot be opened or read.
std::optional<std::string> ReadDataFile(const std::string& path);

// The echo of all seven lines, as ParseGalaxyData writes it.
std::string EchoGalaxyData(const GalaxyData& data);

// The two galaxies a data file describes, without bodies: masses, spacings, counts, the
// intruder's centre where the file puts it and the target's at rest at the origin.
GalaxyPair MakeGalaxies(const GalaxyData& data);

// MakeGalaxies, then places every body with two draws of `random` each (ring, then place on
// the ring), the target's bodies first, the intruder's then tilted and turned by its
// orientation and moved to its centre.
GalaxyPair BuildGalaxies(const GalaxyData& data, RandomGenerator& random);

// One step of unit length: every body accelerated by both centres as they were at the start of
// the step (velocity first, then position with the new velocity, single precision), then the
// centres by each other (double precision).
void Step(GalaxyPair& pair);

// The centre of mass of the two centres.
Point3 CentreOfMass(const GalaxyPair& pair);

struct Rgb {
  double r = 0.0, g = 0.0, b = 0.0;
};
// The colour of a body moving at `speed`: (0.2, 0.6, 1) x speed for the target's,
// (0.4, 0.4, 1) x speed for the intruder's (GL clamps it when drawn).
Rgb SpeedColour(double speed, bool intruder);

}  // namespace nbody
