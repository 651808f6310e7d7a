// The rules of scene drawing that need no GL: node names that fade in over time or draw
// nothing, and the projection a camera asks for. SceneRender.cpp applies them; tests check
// them on their own.
#pragma once

#include <cstdint>
#include <string>

#include "scene/OrbitCamera.h"

namespace scenerules {

// Nodes named head<N>, hair<N>, leftEye<N> or rightEye<N> (case-sensitive, anything may
// follow the number) fade in: alpha = (time * 0.001 + 0.5) - N * 0.5, invisible until
// N/2 - 0.5 seconds, then growing by one a second (and on past 1). Returns false and leaves
// alpha alone for every other name.
bool FadingAlpha(const std::string& name, double timeMs, float& alpha);

// Nodes named Line<N>_Box<M> (or just Line<N>), Box<N>, Group<N> or Group_Box<N> draw nothing
// themselves (their children still draw): "Box01", "Group7", "Line3_Box4" are hidden,
// "Boxes" and "Line_Box1" are not.
bool IsHiddenName(const std::string& name);

// The gluPerspective parameters of a scene drawn at width x height.
struct Perspective {
  double fovy = 0.0;  // degrees
  double aspect = 0.0;
  double zNear = 0.0;
  double zFar = 0.0;
};

// With a camera: its horizontal fov divided by the aspect serves as the vertical angle, near
// is hither + 1 and far 1 000 000. Without one (null): 60 degrees, 1 to 1000. A height of 0
// counts as 1.
Perspective ProjectionFor(const OrbitCamera* camera, std::uint32_t width, std::uint32_t height);

}  // namespace scenerules
