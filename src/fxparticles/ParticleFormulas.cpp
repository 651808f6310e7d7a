/*
 * Works out a particle's place, drift and shade from its index, the count and the time, keeping
 * nothing between frames. Formations 3 and 4 also need the running swirl, so their particles must
 * be formed in order from 0 with a fresh Swirl. FormParticle fills the record; DisplayedPoint then
 * derives the drawn point without changing it. Angles passed through Deg are degrees, the others
 * radians.
 */
#include "fxparticles/ParticleFormulas.h"

#include <cmath>

namespace particles {

namespace {

// Base positions are worked out in double precision and stored in the float vector.
void Store(Vector& v, double x, double y, double z) {
  v.x = static_cast<float>(x);
  v.y = static_cast<float>(y);
  v.z = static_cast<float>(z);
}

// The acceleration shared by formations 1 and 2: a sideways sway that dies out with time
// and a depth wobble along the formation.
void SwayAcceleration(Particle& p, double a, double t) {
  // The sway falls as 1 / (t + 1), but DisplayedPoint multiplies it by t^2 / 2, so the drawn swing
  // still widens: at t = 9 it reaches up to 0.1 * 40.5 = 4.05.
  Store(p.acceleration, std::sin(Deg(90.0 * (t / 6.0 + a / 10.0))) / (t + 1.0), 0.0,
        (2.0 / 9.0) * std::cos(Deg(6.0 * a)));
}

// Formations 3 and 4 displace particle i by the running sum of the swirl steps 0..i.
void AddSwirl(Particle& p, std::uint32_t i, Swirl& swirl) {
  swirl.sum = swirl.sum + SwirlStep(i);
  p.position = p.position + swirl.sum;
}

}  // namespace

Vector SwirlStep(std::uint32_t i) {
  // At 4 degrees a particle the steps close a circle every 90 particles, so the running sum comes
  // back to about zero and stays bounded.
  const double angle = Deg(4.0 * i);
  return Vector(static_cast<float>(0.025 * std::sin(angle)), static_cast<float>(0.025 * std::cos(angle)),
                static_cast<float>(0.025 * std::sin(angle)));
}

Shade FormParticle(std::uint32_t mode, std::uint32_t i, std::uint32_t count, double t, Swirl& swirl,
                   Particle& p) {
  const double s = 1200.0 / count;
  // With count 600, s is 2 and particle 300 gets a = 600, the middle of the range.
  const double a = i * s;
  const std::uint32_t k = i / 20;
  const double di = i;

  switch (mode) {
    case 1:
      Store(p.position, 2.0 + std::sin(0.05 * a), 0.025 * a - 12.0, -20.0 - 10.0 * std::cos(a / 30.0));
      SwayAcceleration(p, a, t);
      // Particle 180 is dark at t = 0 (cos 180 deg = -1), but the angle tends to 1 degree as t
      // grows, so the whole formation brightens.
      return {0.3, 0.5, 0.8, (1.0 + std::cos(Deg((di + t) / (t + 1.0)))) / 2.0};
    case 2:
    case 3:
      Store(p.position, 2.0 + 4.0 * std::sin(a / 6.0), a / 70.0 - 8.0, 0.5 * std::sin(Deg(k * s)) - 20.0);
      if (mode == 2) {
        SwayAcceleration(p, a, t);
        return {0.7, 0.3, 0.5, 0.7 + 0.5 * std::cos(di + t)};
      }
      // Has to follow Store, because it adds to the position just written.
      AddSwirl(p, i, swirl);
      Store(p.acceleration, 0.0, 0.0,
            std::sin(Deg(90.0 * t)) / (4.0 * (t + 1.0)) + std::cos(Deg(6.0 * a)) / 7.0);
      return {0.3, 0.5, 0.8, 0.5 + 0.5 * std::cos(di + t)};
    case 4: {
      const double u = 3.0 * std::sin(2.0 * std::cos(t) + Deg(a));
      Store(p.position, 1.0 + 3.0 * std::cos(t / 300.0) * std::sin(u), 3.0 * std::cos(u + 0.5 * std::sin(0.01 * di * t)),
            2.5 * std::cos(0.01 * di));
      AddSwirl(p, i, swirl);
      Store(p.acceleration, 0.0, 0.0, 0.0);
      return {0.7, 0.7, 0.2, 0.6};
    }
    case 5: {
      // The radius breathes between 7.5 and 10.5 over 12 units of t, and also shifts the angle
      // below by as many degrees.
      const double r = 3.0 * (3.0 + 0.5 * std::sin(Deg(30.0 * t)));
      Store(p.position, r * std::cos(Deg(r + a)) + 1.0,
            3.0 * std::cos(Deg(2.0 * (a + 90.0))) + 7.0 * std::sin(Deg(a)) - 1.7, (a + t) / 120.0 - 20.0);
      Store(p.acceleration, 0.0, 0.0, 0.0);
      return {0.2, 0.6, 0.3, 0.7 + 0.5 * std::cos(di + t)};
    }
    case 6: {
      // Runs over i rather than a, so a larger count lengthens the spiral: particle 600 sits about
      // 5.6 from the axis at z = -2.
      const double v = di / 600.0;
      const double r = std::sqrt((v + 1.0) * (v + 1.0) + 1.0);
      const double w = v + 1.5;
      Store(p.position, w * r * std::cos(Deg(di)), w * r * std::sin(Deg(di)), -(v + 1.0));
      return {1.0, 0.1, 0.4, 0.6};
    }
    case 7:
      Store(p.position, std::sin(Deg(di * t)), di - Deg(t), 0.01 * di);
      return {0.3, 0.5, 0.8, 0.6};
    default:
      return {0.2, 0.6, 0.3, 0.7 + 0.5 * std::cos(di + t)};
  }
}

Vector DisplayedPoint(const Particle& p, double t) {
  const float ft = static_cast<float>(t);
  const Vector moved = p.velocity * ft;
  const Vector drift = p.acceleration * ft * ft * 0.5f;
  return p.position + moved + drift;
}

// At the largest step, 4/180, the last of ten glow layers trims 9 * 4/180 = 0.2 from each side,
// well short of turning the square inside out.
double GlowStep(std::uint32_t timeMs) { return (std::cos(0.2 * timeMs * kPi / 180.0) + 3.0) / 180.0; }

}  // namespace particles
