// Times whole frames of an effect as the timeline draws a first block: the window cleared,
// no blending, the effect's Render at an effect time that moves on by `step` ms a frame, and
// the frame finished before the clock stops.
#pragma once

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdint>

#include "fx/FX.h"

namespace zephbench {

inline void TimeFrames(benchmark::State& state, FX& fx, std::uint32_t start, std::uint32_t step) {
  std::uint32_t t = start;
  for (auto _ : state) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_BLEND);
    fx.Render(t);
    glFinish();
    t += step;
  }
}

}  // namespace zephbench
