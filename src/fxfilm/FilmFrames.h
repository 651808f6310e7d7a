// Which of the film-dust pictures shows at a given time: 24 pictures a second, round and
// round the 130 of them.
#pragma once

#include <cstdint>

namespace film {

constexpr std::uint32_t kFrameCount = 130;
constexpr double kFramesPerMillisecond = 0.024;

// The picture shown at time (milliseconds): the frame count truncated, modulo 130.
std::uint32_t FrameAt(std::uint32_t time);

}  // namespace film
