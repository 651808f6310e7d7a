/*
 * Divides drawable width by window width, giving 1 for a null, zero-width or unscaled window.
 */
#include "platform/HighDpi.h"

float PixelScale(SDL_Window* window) {
  if (!window) return 1.0f;
  int w = 0, h = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(window, &w, &h);
  SDL_GL_GetDrawableSize(window, &dw, &dh);
  if (w <= 0 || dw <= w) return 1.0f;
  return static_cast<float>(dw) / static_cast<float>(w);
}
