// One particle of the particle kit: where its formation puts it, how fast it moves and how
// it accelerates. Shared by the particle formations, the n-body simulation and the
// production scene player's emitters.
#pragma once

#include "scene/Vector.h"

struct Particle {
  Vector position;      // the formation's base position
  Vector velocity;      // never written by the formations, so zero for them
  Vector acceleration;  // drift applied as 1/2 a t^2 when the point is displayed
};
