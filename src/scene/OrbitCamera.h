// Look-at camera defined by an eye node, a target node and an up vector, which can be
// swung around its target by azimuth and elevation, moved nearer or farther and shifted
// sideways. Scene cameras use the same class; their eye and target follow their tracks.
//
// Until Orbit places it, a camera follows its nodes: it looks from its eye node to its target
// node with the world's up axis, as the modelling package shows a target camera. Orbit (the
// mouse, SetAngles) places the eye by the angles and looks with the up vector Orbit derives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "scene/SceneNode.h"
#include "scene/Vector.h"

class OrbitCamera {
 public:
  std::string name;
  std::unique_ptr<SceneNode> eye;     // its position is the camera position
  std::unique_ptr<SceneNode> target;  // its position is the point looked at
  Vector up{0.0f, 1.0f, 0.0f};
  std::int32_t timeValue = 0;
  double hither = 0.0;
  double yon = 0.0;
  double near = 0.0;
  double far = 0.0;
  double fov = 0.0;  // radians
  double targetDistance = 0.0;
  double azimuth = 0.0;  // base orbit values, radians
  double elevation = 0.0;
  double distance = 0.0;
  double currentAzimuth = 0.0;  // values of the last Orbit
  double currentElevation = 0.0;
  double currentDistance = 0.0;
  double offsetX = 0.0;  // pan offsets of the last Orbit
  double offsetY = 0.0;
  // True until Orbit places the camera: Look then uses the world's up axis, not `up`.
  bool followsNodes = true;

  OrbitCamera();
  // Copies the name, the eye and target node contents, up, timeValue and every number;
  // the nodes themselves stay where they are.
  OrbitCamera(const OrbitCamera& other);
  OrbitCamera& operator=(const OrbitCamera& other);
  ~OrbitCamera();

  // Derives distance and the base angles from the current eye and target positions, so that
  // Orbit(0, 0, 0, 0, 0) puts the eye back where it is; the current values become the base
  // ones and the camera follows its nodes.
  void InitFromNodes();
  // Places the eye around the target at the base values plus the increments (radians); the
  // camera no longer follows its nodes.
  void Orbit(double dAzimuth, double dElevation, double dDistance, double panX, double panY);
  // gluLookAt from the eye to the target: with the world's up axis while the camera follows
  // its nodes (looking straight up or down, with -z as the up of the picture), else with `up`.
  void Look() const;
  // Sets the base values, then Orbit(0, 0, 0, 0, 0).
  void SetAngles(double newAzimuth, double newElevation, double newDistance);
  // True when the eye or the target has any track.
  bool IsAnimated() const;

  double GetCurrentAzimuth() const { return currentAzimuth; }
  double GetCurrentElevation() const { return currentElevation; }
  double GetCurrentDistance() const { return currentDistance; }

  // The up vector Orbit gives for these angles (radians).
  static Vector UpFor(double azimuthAngle, double elevationAngle);

  bool operator==(const OrbitCamera& other) const;
  bool operator!=(const OrbitCamera& other) const { return !(*this == other); }
};
