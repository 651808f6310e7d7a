// The launcher: a small dialog in which the user picks a display mode and full screen or window.
#pragma once

#include <cstdint>

struct DisplayMode {
  char label[96];
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t bits;
};

constexpr int kDisplayModeCount = 12;
extern const DisplayMode g_displayModes[kDisplayModeCount];

// Launcher results, written by ShowLauncher and read once by the entry point.
extern int g_selectedMode;
extern bool g_selectedFullscreen;

// Shows the launcher modally: 1 for "Play" (results stored), 0 for "Exit" or the close box,
// -1 when the dialog cannot be created.
int ShowLauncher();
