// The arithmetic of rendering into a video file (F5): file names, frame count and times, the
// output size and the rows read back. System::RenderAvi does the rendering itself.
#pragma once

#include <cstdint>
#include <string>

class FX;

namespace avi {

constexpr std::uint32_t kFramesPerSecond = 24;
constexpr int kKeyFrameInterval = 300;

// The part of a parameter after its last "\" or "/" up to its last "."; empty when no "."
// follows the last separator.
std::string ParameterBaseName(const std::string& parameter);
// "FX <name> <base name> <mode>.avi" for an effect with a parameter, "FX <name> <mode>.avi"
// without one, "zephview.avi" for the whole timeline (no effect).
std::string OutputFileName(const FX* effect);
// Frames of a render lasting `lengthMs`: floor(length x 24 / 1000).
std::uint32_t FrameCount(std::uint32_t lengthMs);
// Time of frame i in ms: floor(i x 1000 / 24).
std::uint32_t FrameTime(std::uint32_t i);
// A side of the window at `percent` (25, 50 or 100; anything else counts as 100) of `nominal`:
// floor(nominal / (100 / percent)).
int ScaledSide(int nominal, int percent);
// The lowest row of the scope in a window of that client height: (height - scopeHeight) / 2,
// or 0 when the scope is taller than the window.
int ScopeRow(int clientHeight, int scopeHeight);
// The progress shown after `done` of `total` frames: floor(done / total x 100).
int Percent(std::uint32_t done, std::uint32_t total);

}  // namespace avi
