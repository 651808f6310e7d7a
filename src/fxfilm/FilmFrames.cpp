#include "fxfilm/FilmFrames.h"

namespace film {

std::uint32_t FrameAt(std::uint32_t time) {
  // At most 4294967295 x 0.024 = 1.03e8 frames: the truncated count fits 32 bits.
  const auto frames = static_cast<std::uint32_t>(static_cast<double>(time) * kFramesPerMillisecond);
  return frames % kFrameCount;
}

}  // namespace film
