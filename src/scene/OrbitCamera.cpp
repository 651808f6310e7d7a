#include "scene/OrbitCamera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kDegToRad = 0.017453292519943295;
}

OrbitCamera::OrbitCamera() : eye(std::make_unique<SceneNode>()), target(std::make_unique<SceneNode>()) {}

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
  return *this;
}

OrbitCamera::~OrbitCamera() = default;

void OrbitCamera::InitFromNodes() {
  const Vector e(static_cast<float>(eye->position[0]), static_cast<float>(eye->position[1]),
                 static_cast<float>(eye->position[2]));
  const Vector t(static_cast<float>(target->position[0]), static_cast<float>(target->position[1]),
                 static_cast<float>(target->position[2]));
  Vector d = e - t;
  distance = d.length();
  d.normalise();
  elevation = std::asin(d.y) / std::cos(d.z);
  // The cosine ratios can land a rounding step outside [-1, 1] (an eye level with the
  // target, or a component of exactly 1): clamp so the angle stays a number.
  const auto clampedAcos = [](double v) { return std::acos(std::clamp(v, -1.0, 1.0)); };
  azimuth = -clampedAcos(d.x / std::cos(elevation));
  if (d.z < 0.0f) azimuth = clampedAcos(d.x);
}

void OrbitCamera::Orbit(double dAzimuth, double dElevation, double dDistance, double panX, double panY) {
  currentAzimuth = azimuth + dAzimuth;
  currentElevation = elevation + dElevation;
  currentDistance = distance + dDistance;
  offsetX = panX;
  offsetY = panY;

  const double ca = std::cos(-currentAzimuth), sa = std::sin(-currentAzimuth);
  const double ce = std::cos(currentElevation), se = std::sin(currentElevation);
  eye->position[0] = ca * ce * currentDistance + target->position[0];
  eye->position[1] = se * currentDistance + target->position[1];
  eye->position[2] = sa * ce * currentDistance + target->position[2];

  // The target keeps the shift, so every call with a non-zero pan moves it again.
  eye->position[0] += panX;
  eye->position[1] += panY;
  target->position[0] += panX;
  target->position[1] += panY;

  const double a = currentElevation + 90.0 * kDegToRad;
  up = Vector(static_cast<float>(std::cos(a) * ca), static_cast<float>(std::sin(a)),
              static_cast<float>(std::cos(a) * sa));
}

void OrbitCamera::Look() const {
  gluLookAt(eye->position[0], eye->position[1], eye->position[2], target->position[0], target->position[1],
            target->position[2], up.x, up.y, up.z);
}

void OrbitCamera::SetAngles(double newAzimuth, double newElevation, double newDistance) {
  azimuth = newAzimuth;
  elevation = newElevation;
  distance = newDistance;
  Orbit(0.0, 0.0, 0.0, 0.0, 0.0);
}

bool OrbitCamera::IsAnimated() const { return eye->HasTracks() || target->HasTracks(); }

bool OrbitCamera::operator==(const OrbitCamera& o) const {
  return name == o.name && *eye == *o.eye && *target == *o.target && up == o.up && timeValue == o.timeValue &&
         hither == o.hither && yon == o.yon && near == o.near && far == o.far && fov == o.fov &&
         targetDistance == o.targetDistance && azimuth == o.azimuth && elevation == o.elevation &&
         distance == o.distance && currentAzimuth == o.currentAzimuth && currentElevation == o.currentElevation &&
         currentDistance == o.currentDistance && offsetX == o.offsetX && offsetY == o.offsetY;
}
