/*
 * Turns two node positions into orbit angles and back, and hands the view to gluLookAt.
 * InitFromNodes reads the base angles and distance from the nodes, Orbit adds increments to that
 * base and writes the eye, and Look uses whatever positions stand at the time. Orbit leaves the
 * base alone, so the angle increments of successive calls replace one another, while pans add up
 * in the target.
 */
#include "scene/OrbitCamera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kDegToRad = 0.017453292519943295;
}

OrbitCamera::OrbitCamera() : eye(std::make_unique<SceneNode>()), target(std::make_unique<SceneNode>()) {}

// The delegated constructor makes both nodes first, because the assignment writes through eye and
// target.
OrbitCamera::OrbitCamera(const OrbitCamera& other) : OrbitCamera() { *this = other; }

OrbitCamera& OrbitCamera::operator=(const OrbitCamera& other) {
  if (this == &other) return *this;
  name = other.name;
  *eye = *other.eye;
  *target = *other.target;
  up = other.up;
  timeValue = other.timeValue;
  hither = other.hither;
  yon = other.yon;
  near = other.near;
  far = other.far;
  fov = other.fov;
  targetDistance = other.targetDistance;
  azimuth = other.azimuth;
  elevation = other.elevation;
  distance = other.distance;
  currentAzimuth = other.currentAzimuth;
  currentElevation = other.currentElevation;
  currentDistance = other.currentDistance;
  offsetX = other.offsetX;
  offsetY = other.offsetY;
  followsNodes = other.followsNodes;
  return *this;
}

OrbitCamera::~OrbitCamera() = default;

void OrbitCamera::InitFromNodes() {
  const Vector e(static_cast<float>(eye->position[0]), static_cast<float>(eye->position[1]),
                 static_cast<float>(eye->position[2]));
  const Vector t(static_cast<float>(target->position[0]), static_cast<float>(target->position[1]),
                 static_cast<float>(target->position[2]));
  Vector d = e - t;
  // Read before normalise, which discards the length.
  distance = d.length();
  d.normalise();
  // Orbit puts the eye at distance * (cos az cos el, sin el, -sin az cos el) from the target:
  // these are its angles. (A component of a normalised vector can land a rounding step past 1.)
  elevation = std::asin(std::clamp(static_cast<double>(d.y), -1.0, 1.0));
  // z is negated because Orbit takes the sine of the negated azimuth. An eye 5 along +z gives
  // atan2(-1, 0) = -pi/2, and Orbit then gets sin(pi/2) * 5 = 5 back.
  azimuth = std::atan2(-static_cast<double>(d.z), static_cast<double>(d.x));
  currentAzimuth = azimuth;
  currentElevation = elevation;
  currentDistance = distance;
  offsetX = 0.0;
  offsetY = 0.0;
  up = UpFor(azimuth, elevation);
  followsNodes = true;
}

Vector OrbitCamera::UpFor(double azimuthAngle, double elevationAngle) {
  // A quarter turn above the eye's own elevation is perpendicular to the view. Elevation 0 gives
  // (0, 1, 0); elevation pi/2 at azimuth 0 gives (-1, 0, 0), so up stays usable looking straight
  // down.
  const double a = elevationAngle + 90.0 * kDegToRad;
  return Vector(static_cast<float>(std::cos(a) * std::cos(-azimuthAngle)), static_cast<float>(std::sin(a)),
                static_cast<float>(std::cos(a) * std::sin(-azimuthAngle)));
}

void OrbitCamera::Orbit(double dAzimuth, double dElevation, double dDistance, double panX, double panY) {
  currentAzimuth = azimuth + dAzimuth;
  currentElevation = elevation + dElevation;
  currentDistance = distance + dDistance;
  offsetX = panX;
  offsetY = panY;

  const double ca = std::cos(-currentAzimuth), sa = std::sin(-currentAzimuth);
  const double ce = std::cos(currentElevation), se = std::sin(currentElevation);
  // The eye is placed around the unshifted target; the same pan then goes to both, so the angles
  // and distance hold. The pan runs along the world's x and y, not the picture's.
  eye->position[0] = ca * ce * currentDistance + target->position[0];
  eye->position[1] = se * currentDistance + target->position[1];
  eye->position[2] = sa * ce * currentDistance + target->position[2];

  // The target keeps the shift, so every call with a non-zero pan moves it again.
  eye->position[0] += panX;
  eye->position[1] += panY;
  target->position[0] += panX;
  target->position[1] += panY;

  up = UpFor(currentAzimuth, currentElevation);
  followsNodes = false;
}

void OrbitCamera::Look() const {
  const auto& e = eye->position;
  const auto& t = target->position;
  double ux = up.x, uy = up.y, uz = up.z;
  if (followsNodes) {
    // The world's up axis; a view along it takes -z as the picture's up.
    const double dx = t[0] - e[0], dz = t[2] - e[2], dy = t[1] - e[1];
    const double level = std::sqrt(dx * dx + dz * dz);
    // Relative to the full distance, so the scene's scale doesn't matter. The negated test also
    // catches an eye on its target, where 0 > 0 is false.
    const bool alongUp = !(level > 1e-9 * std::sqrt(dx * dx + dy * dy + dz * dz));
    ux = 0.0;
    uy = alongUp ? 0.0 : 1.0;
    uz = alongUp ? -1.0 : 0.0;
  }
  gluLookAt(e[0], e[1], e[2], t[0], t[1], t[2], ux, uy, uz);
}

void OrbitCamera::SetAngles(double newAzimuth, double newElevation, double newDistance) {
  azimuth = newAzimuth;
  elevation = newElevation;
  distance = newDistance;
  // Zero increments make the current values equal the new base, and zero pan leaves the target in
  // place.
  Orbit(0.0, 0.0, 0.0, 0.0, 0.0);
}

bool OrbitCamera::IsAnimated() const { return eye->HasTracks() || target->HasTracks(); }

bool OrbitCamera::operator==(const OrbitCamera& o) const {
  return name == o.name && *eye == *o.eye && *target == *o.target && up == o.up && timeValue == o.timeValue &&
         hither == o.hither && yon == o.yon && near == o.near && far == o.far && fov == o.fov &&
         targetDistance == o.targetDistance && azimuth == o.azimuth && elevation == o.elevation &&
         distance == o.distance && currentAzimuth == o.currentAzimuth && currentElevation == o.currentElevation &&
         currentDistance == o.currentDistance && offsetX == o.offsetX && offsetY == o.offsetY &&
         followsNodes == o.followsNodes;
}
