// Keyframe tracks: the animation of one quantity (position, scale or rotation) over a
// whole scene, baked once to one record per frame so playback is a clamped lookup.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/Quaternion.h"
#include "scene/Vector.h"

enum TrackKind : std::int32_t {
  kTrackVector = 2,    // Kochanek-Bartels Hermite spline of a Vector (positions, scales)
  kTrackRotation = 4,  // quaternion spline of absolute rotations
};

// One frame of a track. Key records carry the key's parameters; after Bake every
// covered frame carries its interpolated value or rotation.
struct TrackFrame {
  std::int32_t frame = -1;  // frame bound by SetKey; -1 until then
  Vector inTangent;
  Vector outTangent;
  Quaternion inControl;
  Quaternion outControl;
  Vector value;
  Quaternion rotation;
  float axisAngle[4] = {};  // axis x, y, z and angle (radians), the key's own rotation
  float tension = 0.0f;
  float continuity = 0.0f;
  float bias = 0.0f;
  float easeTo = 0.0f;
  float easeFrom = 0.0f;

  bool operator==(const TrackFrame& other) const;
  bool operator!=(const TrackFrame& other) const { return !(*this == other); }
};

// Ease curve of a segment: x in [0, 1), a = ease leaving the first key, b = ease
// arriving at the second key.
double Ease(double x, double a, double b);

class Track {
 public:
  // Throws "invalid number of keys or frames for a track." when either count is 0.
  Track(std::uint32_t keyCount, std::uint32_t frameCount, TrackKind kind);
  Track(const Track& other) = default;
  Track& operator=(const Track& other) = default;
  ~Track() = default;

  // Binds key keyIndex to frame and returns that frame's record for the caller to fill.
  TrackFrame& SetKey(std::uint32_t keyIndex, std::uint32_t frame);
  // Computes every frame from the keys; call once after all keys are set.
  void Bake();
  // The record of frame, clamped to the last key's frame; throws "no such frame!" past the end.
  const TrackFrame& GetFrame(std::uint32_t frame) const;
  // Releases both arrays; the track is empty afterwards.
  void Reset();

  std::uint32_t GetKeyCount() const { return keyCount; }
  std::uint32_t GetFrameCount() const { return frameCount; }
  TrackKind GetKind() const { return kind; }
  const std::vector<std::uint32_t>& GetKeyFrames() const { return keyFrames; }

  bool operator==(const Track& other) const;
  bool operator!=(const Track& other) const { return !(*this == other); }

 private:
  void BakeVector();
  void BakeRotation();
  // Frame-spacing factors of middle key i (neighbours p and n), adjusted by continuity.
  void SpacingFactors(std::uint32_t i, double& fp, double& fn) const;

  std::uint32_t keyCount = 0;
  std::uint32_t frameCount = 0;
  std::vector<std::uint32_t> keyFrames;
  std::vector<TrackFrame> frames;
  TrackKind kind = kTrackVector;
};
