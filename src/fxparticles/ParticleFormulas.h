// The particle formations as plain functions of the particle index, the particle count and
// the time, separate from any drawing so they can be checked and measured without a window.
//
// Each formation places particle i of N at a base position that is a closed-form function of
// i and t (rewritten every frame, never integrated), gives it an acceleration that makes it
// drift by 1/2 a t^2, and shades it with a colour times a brightness. Positions run over
// a = i * 1200 / N, so a formation keeps its extent whatever the count and only the density
// changes.
#pragma once

#include <cstdint>

#include "fxparticles/Particle.h"
#include "scene/Vector.h"

namespace particles {

constexpr std::uint32_t kFormationCount = 7;
constexpr double kPi = 3.14159265358979323846;

// Degrees to radians.
inline double Deg(double x) { return x * kPi / 180.0; }

// The colour a formation gives one particle: rgb times brightness, and the effect's alpha.
struct Shade {
  double r = 0.0, g = 0.0, b = 0.0;
  double brightness = 0.0;
};

// The running swirl of formations 3 and 4: starts at zero on every frame and grows by one
// step per particle, so particle i is displaced by the sum of the steps 0..i.
struct Swirl {
  Vector sum;
};

// The swirl step of particle i: 0.025 (sin 4i deg, cos 4i deg, sin 4i deg).
Vector SwirlStep(std::uint32_t i);

// Writes what formation `mode` defines for particle i of count at time t (effect units, two
// per second) into p, advancing the swirl where the formation uses it, and returns its shade.
// Formations 6 and 7 leave the acceleration as it was, and mode 0 (or any mode above 7)
// writes nothing at all: such particles stay where the last formation left them.
// count must not be 0.
Shade FormParticle(std::uint32_t mode, std::uint32_t i, std::uint32_t count, double t, Swirl& swirl,
                   Particle& p);

// The point drawn for a particle at time t: position + velocity t + 1/2 acceleration t^2,
// in single precision with t rounded to a float.
Vector DisplayedPoint(const Particle& p, double t);

// The zoom step of the glow overlay at time t in milliseconds: (cos(0.2 t deg) + 3) / 180,
// swinging between 2/180 and 4/180 with a period of 1800 ms.
double GlowStep(std::uint32_t timeMs);

}  // namespace particles
