/*
 * Turns the text of a data file into two galaxies and moves them through time. ParseGalaxyData
 * checks the text line by line into a GalaxyData, MakeGalaxies derives masses, counts and ring
 * spacings from it, and BuildGalaxies adds the orbiting bodies and tilts the intruder's disc. Step
 * then advances the resulting GalaxyPair in place, and CentreOfMass and SpeedColour serve the
 * drawing. The target's bodies come first in the shared vector, and telling the two galaxies'
 * bodies apart rests on that order.
 */
#include "fxnbody/Galaxies.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/Error.h"
#include "fxnbody/Random.h"

namespace nbody {

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

enum class Kind { Real, Integer };

// The format string serves for error messages; the reading itself is steered by count and kind, so
// these must agree with it.
struct LineFormat {
  const char* format;   // as the line is written
  const char* meaning;  // for messages
  int count;
  Kind kind;
};

// The row index is the line number minus one, and the switches in EchoLine and ParseGalaxyData use
// the same index. A row moved here must be moved there too.
const LineFormat kLines[kLineCount] = {
    {"%lf,%lf", "diameters of target and intruder", 2, Kind::Real},
    {"%d,%d", "rings in target and intruder", 2, Kind::Integer},
    {"%d,%d", "bodies per ring in target and intruder", 2, Kind::Integer},
    {"%lf", "mass fraction of intruder", 1, Kind::Real},
    {"%lf,%lf,%lf", "initial position of intruder", 3, Kind::Real},
    {"%lf,%lf,%lf", "initial velocity of intruder", 3, Kind::Real},
    {"%lf,%lf", "orientation of intruder", 2, Kind::Real},
};

// Reads `count` comma-separated numbers from the start of a line, as "%lf,%lf" or "%d,%d"
// would: spaces before each number skipped, each comma right after its number, anything after
// the last number ignored. Refuses what such a format would not read, integers outside 32
// bits and reals that are not finite.
bool ReadValues(const std::string& line, const LineFormat& format, double* values) {
  // With two integers wanted, "3, 4 rest" gives 3 and 4, while "3 ,4" fails at the space before
  // the comma and "3.5,4" fails at the point.
  const char* at = line.c_str();
  for (int k = 0; k < format.count; ++k) {
    if (k > 0) {
      if (*at != ',') return false;
      ++at;
    }
    char* end = nullptr;
    // The conversion functions set errno on failure but do not clear it on success, so an old
    // ERANGE would otherwise refuse a good number.
    errno = 0;
    if (format.kind == Kind::Real) {
      values[k] = std::strtod(at, &end);
      // An overflowing real comes back as infinity, and strtod also accepts the words inf and nan;
      // the finite test refuses them all.
      if (end == at || !std::isfinite(values[k])) return false;
    } else {
      const long v = std::strtol(at, &end, 10);
      // Where long has 32 bits, an overflowing number is clamped to a limit that passes the range
      // comparison, so ERANGE has to be tested as well.
      if (end == at || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
      values[k] = static_cast<double>(v);
    }
    at = end;
  }
  return true;
}

std::string Formatted(const char* format, double a, double b = 0.0, double c = 0.0) {
  // A real near the top of the double range prints more than 300 digits, so an extreme line is cut
  // at 511 characters.
  char text[512];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

std::string EchoLine(const GalaxyData& d, std::size_t line) {
  char text[512];
  switch (line) {
    case 0:
      return Formatted("\ndiameters of target and intruder galaxies -> (%lf,%lf)", d.diameter[0], d.diameter[1]);
    case 1:
      std::snprintf(text, sizeof text, "\n# of rings in target and intruder -> (%d,%d)", d.rings[0], d.rings[1]);
      return text;
    case 2:
      std::snprintf(text, sizeof text, "\n# of bodies per ring in target and intruder -> (%d,%d): ",
                    d.bodiesPerRing[0], d.bodiesPerRing[1]);
      return text;
    case 3:
      return Formatted("\nmass fraction of intruder relative to target -> %lf", d.massFraction);
    case 4:
      return Formatted("\ninitial position of intruder -> (%lf,%lf,%lf)", d.position.x, d.position.y, d.position.z);
    case 5:
      return Formatted("\ninitial velocity of intruder -> (%lf,%lf,%lf)", d.velocity.x, d.velocity.y, d.velocity.z);
    default:
      return Formatted("\ninitial orientation of intruder -> (%lf,%lf)", d.alpha, d.beta);
  }
}

std::int64_t BodyCount(std::int32_t rings, std::int32_t bodiesPerRing) {
  // Each factor is tested by itself because two negative ones would give a positive product: -2
  // rings of -3 bodies would count as 6.
  if (rings <= 0 || bodiesPerRing <= 0) return 0;
  // Widened before multiplying: 100000 x 100000 is already beyond 32 bits.
  return static_cast<std::int64_t>(rings) * bodiesPerRing;
}

// Places a galaxy's bodies in its plane, centred on the origin.
void PlaceBodies(const Galaxy& g, RandomGenerator& random, Particle* out) {
  // The two loops just count out rings x bodiesPerRing bodies. Ring and place are both drawn at
  // random, so rings can hold unequal numbers and two bodies can share a spot.
  for (std::int32_t i = 0; i < g.rings; ++i) {
    for (std::int32_t j = 0; j < g.bodiesPerRing; ++j) {
      const int k = random.Next() % g.rings;
      // A diameter of 30 with 4 rings has a spacing of 10, so k from 0 to 3 gives radii 5, 15, 25
      // and 35.
      const double r = k * g.ringSpacing + kInnerRadius;
      // Speed of a circular orbit about the centre, leaving the softening out: mass 5 at radius 5
      // gives 1.
      const double v = std::sqrt(g.mass / r);
      const int s = random.Next() % g.bodiesPerRing;
      const double theta = s * 360.0 / g.bodiesPerRing;
      // Step changes the velocity before the position, so the starting velocity belongs half a
      // step earlier. At speed 1 and radius 5 the orbit turns 0.2 radians per step, and phi lags
      // theta by 0.1 radians, about 5.7 degrees.
      const double phi = theta - 0.5 * (v / r) * kRadToDeg;  // half a step of the orbit behind
      Particle& p = *out++;
      p.position = Vector(static_cast<float>(r * std::cos(theta * kDegToRad)),
                          static_cast<float>(r * std::sin(theta * kDegToRad)), 0.0f);
      p.velocity = Vector(static_cast<float>(-v * std::sin(phi * kDegToRad)),
                          static_cast<float>(v * std::cos(phi * kDegToRad)), 0.0f);
    }
  }
}

// The pull of a centre of mass m at c on a point p: m (c - p) / (|c - p|^2 + softening)^1.5.
inline void AddPull(double m, const Point3& c, double px, double py, double pz, double& ax, double& ay, double& az) {
  // The softening keeps the divisor at 2^1.5, about 2.83, or more, so a point right on the centre
  // gets no pull instead of a division by zero. The result is added to ax, ay and az, which lets
  // the caller sum several centres.
  const double dx = c.x - px, dy = c.y - py, dz = c.z - pz;
  const double f = m / std::pow(dx * dx + dy * dy + dz * dz + kSoftening, 1.5);
  ax += f * dx;
  ay += f * dy;
  az += f * dz;
}

}  // namespace

GalaxyData ParseGalaxyData(std::string_view text, const std::string& source, std::string* echo) {
  GalaxyData d;
  std::size_t pos = 0;
  for (std::size_t n = 0; n < kLineCount; ++n) {
    const LineFormat& format = kLines[n];
    const std::string lineName = "FXNbody: " + source + " line " + std::to_string(n + 1);
    // After a last line without a line end, pos is one past the size, hence >= and not ==. A blank
    // line in the middle gets past this test and is refused by ReadValues instead.
    if (pos >= text.size())
      throw Error("FXNbody: " + source + " ends before line " + std::to_string(n + 1) + " (" + format.meaning +
                  ").");
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    pos = end + 1;
    // Dropped before the length test, so a file with CR LF line ends may also use the full 127
    // characters.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (raw.size() > kMaxLineLength)
      throw Error(lineName + " is longer than " + std::to_string(kMaxLineLength) + " characters.");

    double v[3] = {0.0, 0.0, 0.0};
    // The copy supplies the terminating zero that strtod and strtol need; a string_view has none
    // of its own.
    if (!ReadValues(std::string(raw), format, v))
      throw Error(lineName + " is not \"" + format.format + "\" (" + format.meaning + ").");
    switch (n) {
      case 0:
        if (!(v[0] >= 0.0) || !(v[1] >= 0.0)) throw Error(lineName + ": a galaxy's diameter must not be negative.");
        d.diameter[0] = v[0];
        d.diameter[1] = v[1];
        break;
      case 1:
        d.rings[0] = static_cast<std::int32_t>(v[0]);
        d.rings[1] = static_cast<std::int32_t>(v[1]);
        break;
      case 2: {
        d.bodiesPerRing[0] = static_cast<std::int32_t>(v[0]);
        d.bodiesPerRing[1] = static_cast<std::int32_t>(v[1]);
        // Needs the ring counts stored by the previous line. 1000 x 1000 plus 100 x 1000 bodies
        // make 1100000, above the limit of 1048576. Even two products of the largest 32-bit counts
        // fit in the 64-bit sum.
        const std::int64_t total =
            BodyCount(d.rings[0], d.bodiesPerRing[0]) + BodyCount(d.rings[1], d.bodiesPerRing[1]);
        if (total > kMaxBodies)
          throw Error(lineName + ": " + std::to_string(total) + " bodies in all, more than the " +
                      std::to_string(kMaxBodies) + " the effect holds.");
        break;
      }
      case 3:
        // Zero is allowed: the intruder then pulls on nothing, and its bodies start with no
        // orbital speed.
        if (v[0] < 0.0) throw Error(lineName + ": the mass fraction must not be negative.");
        d.massFraction = v[0];
        break;
      case 4:
        d.position = Point3{v[0], v[1], v[2]};
        break;
      case 5:
        d.velocity = Point3{v[0], v[1], v[2]};
        break;
      default:
        d.alpha = v[0];
        d.beta = v[1];
        break;
    }
    // Reached once the line's values are accepted, so a refused line is missing from the echo.
    if (echo) *echo += EchoLine(d, n);
  }
  return d;
}

std::optional<std::string> ReadDataFile(const std::string& path) {
  // Binary mode keeps the bytes as they are on every platform; the parser deals with the carriage
  // returns.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string text(kMaxDataBytes, '\0');
  const std::size_t got = std::fread(&text[0], 1, text.size(), f);
  // Has to be asked before fclose, after which the stream may no longer be used.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  text.resize(got);
  return text;
}

std::string EchoGalaxyData(const GalaxyData& data) {
  std::string text;
  for (std::size_t n = 0; n < kLineCount; ++n) text += EchoLine(data, n);
  return text;
}

GalaxyPair MakeGalaxies(const GalaxyData& data) {
  GalaxyPair pair;
  Galaxy* galaxies[2] = {&pair.target, &pair.intruder};
  for (int k = 0; k < 2; ++k) {
    Galaxy& g = *galaxies[k];
    g.diameter = data.diameter[k];
    g.rings = data.rings[k];
    g.bodiesPerRing = data.bodiesPerRing[k];
    g.bodyCount = static_cast<std::int32_t>(BodyCount(g.rings, g.bodiesPerRing));
    // One ring lies at the inner radius; so do all rings of a galaxy without a diameter.
    g.ringSpacing = g.rings >= 2 ? g.diameter / (g.rings - 1) : 0.0;
  }
  // The target's position and velocity keep their zero defaults.
  pair.target.mass = kTargetMass;
  pair.intruder.mass = data.massFraction * kTargetMass;
  pair.intruder.position = data.position;
  pair.intruder.velocity = data.velocity;
  pair.alpha = data.alpha;
  pair.beta = data.beta;
  return pair;
}

GalaxyPair BuildGalaxies(const GalaxyData& data, RandomGenerator& random) {
  GalaxyPair pair = MakeGalaxies(data);
  // The reader caps the total, but a pair made by hand goes through here too.
  if (!(pair.target.ringSpacing >= 0.0) || !(pair.intruder.ringSpacing >= 0.0) ||
      !std::isfinite(pair.target.ringSpacing) || !std::isfinite(pair.intruder.ringSpacing) ||
      !(pair.intruder.mass >= 0.0) ||
      static_cast<std::int64_t>(pair.target.bodyCount) + pair.intruder.bodyCount > kMaxBodies)
    throw Error("FXNbody: Data not loaded.");
  pair.bodies.assign(static_cast<std::size_t>(pair.target.bodyCount) + pair.intruder.bodyCount, Particle());
  // Both galaxies draw from the same generator, so swapping these calls would change every body a
  // given random sequence produces.
  PlaceBodies(pair.target, random, pair.bodies.data());
  Particle* intruder = pair.bodies.data() + pair.target.bodyCount;
  PlaceBodies(pair.intruder, random, intruder);

  // Tilts the disc by beta about the y axis, then turns it by alpha about z. A body at (1, 0) goes
  // to (0, 0, 1) for beta 90 and alpha 0, and to (0, 1, 0) for beta 0 and alpha 90. The disc is
  // still flat at z = 0, so terms in z drop out.
  const double ca = std::cos(pair.alpha * kDegToRad), sa = std::sin(pair.alpha * kDegToRad);
  const double cb = std::cos(pair.beta * kDegToRad), sb = std::sin(pair.beta * kDegToRad);
  const Point3& P = pair.intruder.position;
  const Point3& V = pair.intruder.velocity;
  for (std::int32_t i = 0; i < pair.intruder.bodyCount; ++i) {
    Particle& p = intruder[i];
    // Old values are copied first because each new component mixes x and y, and the assignments
    // below overwrite them.
    const double X = p.position.x, Y = p.position.y, U = p.velocity.x, W = p.velocity.y;
    p.position = Vector(static_cast<float>(X * cb * ca - Y * sa + P.x), static_cast<float>(X * cb * sa + Y * ca + P.y),
                        static_cast<float>(X * sb + P.z));
    // The velocity takes the same rotation as the position, which keeps the orbit in the tilted
    // plane, and then gains the centre's own motion.
    p.velocity = Vector(static_cast<float>(U * cb * ca - W * sa + V.x), static_cast<float>(U * cb * sa + W * ca + V.y),
                        static_cast<float>(U * sb + V.z));
  }
  return pair;
}

void Step(GalaxyPair& pair) {
  // Copies from the start of the step, used for the bodies and again for the pull between the
  // centres.
  const Point3 ct = pair.target.position, ci = pair.intruder.position;
  const double mt = pair.target.mass, mi = pair.intruder.mass;
  for (Particle& p : pair.bodies) {
    const double px = p.position.x, py = p.position.y, pz = p.position.z;
    double ax = 0.0, ay = 0.0, az = 0.0;
    AddPull(mt, ct, px, py, pz, ax, ay, az);
    AddPull(mi, ci, px, py, pz, ax, ay, az);
    p.velocity.x = static_cast<float>(p.velocity.x + ax);
    p.velocity.y = static_cast<float>(p.velocity.y + ay);
    p.velocity.z = static_cast<float>(p.velocity.z + az);
    // Uses the velocity just updated. Moving with the old one would make the orbits gain energy
    // and spiral outwards.
    p.position.x = p.position.x + p.velocity.x;
    p.position.y = p.position.y + p.velocity.y;
    p.position.z = p.position.z + p.velocity.z;
  }

  // Points from target to intruder, so the target's velocity gains along it and the intruder's
  // loses.
  const double dx = ci.x - ct.x, dy = ci.y - ct.y, dz = ci.z - ct.z;
  // The shared factor leaves the masses out; each centre is accelerated by the other's mass. Mass
  // times velocity change is then equal and opposite, and the total momentum stays the same up to
  // rounding.
  const double g = 1.0 / std::pow(dx * dx + dy * dy + dz * dz + kSoftening, 1.5);
  Galaxy& t = pair.target;
  Galaxy& i = pair.intruder;
  t.velocity.x += mi * g * dx;
  t.velocity.y += mi * g * dy;
  t.velocity.z += mi * g * dz;
  i.velocity.x -= mt * g * dx;
  i.velocity.y -= mt * g * dy;
  i.velocity.z -= mt * g * dz;
  t.position.x += t.velocity.x;
  t.position.y += t.velocity.y;
  t.position.z += t.velocity.z;
  i.position.x += i.velocity.x;
  i.position.y += i.velocity.y;
  i.position.z += i.velocity.z;
}

Point3 CentreOfMass(const GalaxyPair& pair) {
  const Galaxy& t = pair.target;
  const Galaxy& i = pair.intruder;
  // The bodies are massless and do not count. With a mass fraction of 0.25, a target at x = 0 and
  // an intruder at x = 10 give 1.25 x 10 / 6.25 = 2.
  const double m = t.mass + i.mass;
  return Point3{(t.mass * t.position.x + i.mass * i.position.x) / m, (t.mass * t.position.y + i.mass * i.position.y) / m,
                (t.mass * t.position.z + i.mass * i.position.z) / m};
}

Rgb SpeedColour(double speed, bool intruder) {
  // Blue reaches full strength at speed 1. Beyond that the clamped colour pales towards white,
  // which the target's bodies reach at speed 5 and the intruder's at 2.5.
  return intruder ? Rgb{0.4 * speed, 0.4 * speed, speed} : Rgb{0.2 * speed, 0.6 * speed, speed};
}

}  // namespace nbody
