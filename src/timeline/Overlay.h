// Texts of the diagnostic console, apart from their drawing.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct ConsoleState {
  std::uint32_t now = 0;     // ms
  std::uint32_t length = 0;  // ms
  double framesPerSecond = 0.0;
  bool textures = false, lights = false, fog = false, blend = false;
};

// The console's seven lines, top to bottom: time and progress, frame rate, a rule, then
// whether texturing, lighting, fog and blending were on.
std::array<std::string, 7> ConsoleLines(const ConsoleState& state);
