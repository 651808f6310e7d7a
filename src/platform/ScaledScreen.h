// Full screen at a mode the display does not offer.
//
// Most Linux displays (and every Wayland session) refuse to switch to 640 x 480 or 800 x 600.
// The window then covers the desktop at its own size, and the program draws into an
// off-screen picture of the chosen mode's size; each buffer swap scales that picture to fit
// the screen, keeps its proportions and centres it on black. Everything the program reads
// back (viewport, client size, pixels) is in the chosen mode's pixels, so the production
// looks as it would at that mode.
//
// Supported: any GL context offering framebuffer objects with glBlitFramebuffer (GL 3.0 or
// ARB_framebuffer_object). Without them Create fails and the caller shows the desktop size.
#pragma once

#include <cstdint>

// Where a picture of srcW x srcH lands, scaled to fit dstW x dstH with its proportions kept and
// centred (integer pixels; at least 1 x 1 when both sizes are positive).
struct FitRect {
  int x = 0, y = 0, w = 0, h = 0;
};
FitRect FitInto(int srcW, int srcH, int dstW, int dstH);

// Maps a point of the screen (dst) to the picture (src) under FitInto; points in the borders
// are clamped to the picture's edge.
void ScreenToPicture(int srcW, int srcH, int dstW, int dstH, int* x, int* y);

// The off-screen picture of one GL context. Every call needs that context current.
class ScaledScreen {
 public:
  ScaledScreen() = default;
  ScaledScreen(const ScaledScreen&) = delete;
  ScaledScreen& operator=(const ScaledScreen&) = delete;

  // Makes a w x h colour (RGB, no alpha, like the window) and depth picture and directs
  // drawing and reading to it. False when the context cannot (nothing is left bound then).
  bool Create(int w, int h);
  // Draws the picture into the window's own buffer of dstW x dstH (scaled, centred, black
  // borders), then directs drawing back to the picture. Call just before the buffer swap.
  void Present(int dstW, int dstH);
  // Directs drawing back to the window's own buffer and deletes the picture.
  void Release();
  // Forgets the picture without GL calls (its context is gone).
  void Abandon() { fbo = colour = depth = 0; }

  bool Active() const { return fbo != 0; }
  int Width() const { return width; }
  int Height() const { return height; }

 private:
  std::uint32_t fbo = 0, colour = 0, depth = 0;
  int width = 0, height = 0;
};
