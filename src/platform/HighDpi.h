// High-resolution displays: windows ask for the full-resolution drawable (SDL_WINDOW_ALLOW_HIGHDPI),
// and what the engine sees of a window (its client size, sizes of resize events, mouse
// positions) is in the drawable's pixels, so GL and the scope use the real pixel size. Dialog
// and menu fonts are rasterised at the pixel scale, so their text stays sharp and keeps its
// size on the screen.
#pragma once

#include <SDL.h>

// Drawable pixels per window unit: 1 on most displays, 2 on a doubled one (Wayland with
// scaling, for example). Never below 1.
float PixelScale(SDL_Window* window);

// A length in window units as drawable pixels at `scale`, rounded.
inline int ToPixels(int units, float scale) { return static_cast<int>(units * scale + (units < 0 ? -0.5f : 0.5f)); }
