// A real window with a current OpenGL context for tests that draw and read pixels back.
//
// The window is opened through Sys() like the program's own (class, window, device context,
// pixel format, rendering context); its client area is exactly the size asked for. Without
// an X display (DISPLAY unset) or when the window cannot be made, Ok() is false and Why()
// says why: tests skip with ZEPH_REQUIRE_GL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace gltest {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::string ToString(const Rgb& c);
// Every channel within tolerance of the other's.
bool Near(const Rgb& a, const Rgb& b, int tolerance = 2);

class GlContext {
 public:
  GlContext(int width, int height);
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  bool Ok() const { return ok; }
  const std::string& Why() const { return why; }
  HWND Window() const { return window; }
  HDC Dc() const { return dc; }
  int Width() const { return width; }
  int Height() const { return height; }

  // Pixels of the back buffer (front: the buffer shown, after SwapBuffers), window
  // coordinates with the origin at the bottom left; RGB, rows bottom first.
  std::vector<std::uint8_t> Read(int x, int y, int w, int h, bool front = false) const;
  Rgb Pixel(int x, int y, bool front = false) const;
  // The whole back buffer as a PNG file.
  bool SavePng(const std::string& path) const;
  // Keeps a screenshot for a person to look at: saved as name.png in the folder named by
  // ZEPH_TEST_SHOTS when that is set, else nothing is written.
  void Shot(const std::string& name) const;
  void Swap() const;

 private:
  int width, height;
  bool ok = false;
  std::string why;
  std::string className;
  HWND window = nullptr;
  HDC dc = nullptr;
  HGLRC rc = nullptr;
};

// Counts the pixels of an RGB buffer that match colour (within tolerance).
int CountPixels(const std::vector<std::uint8_t>& rgb, const Rgb& colour, int tolerance = 2);

}  // namespace gltest

#define ZEPH_REQUIRE_GL(context) \
  if (!(context).Ok()) GTEST_SKIP() << (context).Why()
