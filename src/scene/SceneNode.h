// A named transform of the scene: static position, rotation and scale from the file,
// and up to three keyframe tracks that animate them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "scene/Matrix.h"
#include "scene/Track.h"

class SceneNode {
 public:
  using Double3 = std::array<double, 3>;

  std::string name;
  Double3 inheritPosition{};  // as read; not used for drawing
  Double3 inheritRotation{};
  Double3 inheritScale{};
  Double3 position{};  // overwritten by the position track on Evaluate
  Double3 rotationAxis{};
  double rotationAngle = 0.0;  // radians
  Double3 scaleFactor{};       // animated scale / static scale, set on Evaluate
  Double3 scale{};             // static scale
  Double3 scaleAxis{};         // as read; not used for drawing
  double scaleAxisAngle = 0.0;
  Matrix transform;       // node matrix from the file; elements 12-14 are the pivot
  Matrix rotationMatrix;  // set on Evaluate when a rotation track exists
  std::unique_ptr<Track> positionTrack;  // kind 2, null when not animated
  std::unique_ptr<Track> rotationTrack;  // kind 4
  std::unique_ptr<Track> scaleTrack;     // kind 2

  SceneNode();
  SceneNode(const SceneNode& other);
  SceneNode& operator=(const SceneNode& other);
  SceneNode(SceneNode&&) = default;
  SceneNode& operator=(SceneNode&&) = default;
  ~SceneNode() = default;

  // Deletes the tracks and returns to the constructed state.
  void Reset();
  // Applies the tracks at frame: position, rotation matrix and scale factor.
  void Evaluate(std::uint32_t frame);
  // Bakes every present track.
  void BakeTracks();
  bool HasTracks() const { return positionTrack || rotationTrack || scaleTrack; }

  bool operator==(const SceneNode& other) const;
  bool operator!=(const SceneNode& other) const { return !(*this == other); }
};
