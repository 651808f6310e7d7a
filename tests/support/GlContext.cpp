/*
 * Opens a window with an OpenGL context through Sys() so that tests can draw and check the pixels.
 * The constructor works step by step; at the first failure it leaves the reason in why and ok
 * stays false, and the destructor undoes the steps that were reached. Read fetches the pixels for
 * Pixel and SavePng, and CountPixels works on bytes in the same layout.
 */
#include "support/GlContext.h"

#include <FreeImage.h>
#include <GL/gl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace gltest {

namespace {

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return Sys().DefWindowProc(hwnd, message, wParam, lParam);
}

// Together with the process id this gives each context its own class name, such as zephgl1234_1
// and zephgl1234_2, so contexts alive at the same time do not collide.
int g_windows = 0;

}  // namespace

std::string ToString(const Rgb& c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Each channel is checked by itself: with tolerance 2, 100 matches 102 but not 103, however close
// the other two are.
bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

GlContext::GlContext(int w, int h) : width(w), height(h) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    why = "no X display (DISPLAY is not set)";
    return;
  }
  className = "zephgl" + std::to_string(getpid()) + "_" + std::to_string(++g_windows);
  if (!Sys().RegisterClass(className.c_str(), PlainProc)) {
    why = "cannot register a window class";
    // An empty name tells the destructor that there is no class to unregister.
    className.clear();
    return;
  }
  window = Sys().CreateWindow(className.c_str(), "gl test", WS_OVERLAPPEDWINDOW, 0, 0, w, h);
  if (!window) {
    why = "cannot create a window";
    return;
  }
  dc = Sys().GetDC(window);
  PIXELFORMATDESCRIPTOR pfd;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.cColorBits = 24;
  pfd.cDepthBits = 16;
  const int format = dc ? Sys().ChoosePixelFormat(dc, &pfd) : 0;
  if (format <= 0 || !Sys().SetPixelFormat(dc, format, &pfd)) {
    why = "no pixel format";
    return;
  }
  rc = Sys().CreateContext(dc);
  // If activation fails, rc stays set so that the destructor still deletes the context.
  if (!rc || !Sys().MakeCurrent(dc, rc)) {
    why = "cannot create or activate a GL context";
    return;
  }
  RECT client;
  Sys().GetClientRect(window, &client);
  // A window of another size would shift or cut off the pixels that tests address by coordinates.
  if (client.right - client.left != w || client.bottom - client.top != h) {
    why = "the window's client area is not the size asked for";
    return;
  }
  glViewport(0, 0, w, h);
  ok = true;
}

GlContext::~GlContext() {
  // Teardown runs backwards: the context is made non-current before it is deleted, the device
  // context goes before its window, and the class goes last because a window still uses it.
  if (rc) {
    Sys().MakeCurrent(nullptr, nullptr);
    Sys().DeleteContext(rc);
  }
  if (dc) Sys().ReleaseDC(window, dc);
  if (window) Sys().DestroyWindow(window);
  if (!className.empty()) Sys().UnregisterClass(className.c_str());
}

std::vector<std::uint8_t> GlContext::Read(int x, int y, int w, int h, bool front) const {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  // Without a context the buffer comes back zero-filled at the size asked for, so Pixel can index
  // its three bytes and reports black.
  if (!ok || w <= 0 || h <= 0) return rgb;
  glFinish();
  glReadBuffer(front ? GL_FRONT : GL_BACK);
  // The default alignment of 4 would pad rows: 5 pixels take 15 bytes but would be written as 16,
  // past the end of this tightly packed buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
}

Rgb GlContext::Pixel(int x, int y, bool front) const {
  const std::vector<std::uint8_t> p = Read(x, y, 1, 1, front);
  return {p[0], p[1], p[2]};
}

void GlContext::Swap() const {
  if (ok) Sys().SwapBuffers(dc);
}

bool GlContext::SavePng(const std::string& path) const {
  if (!ok) return false;
  const std::vector<std::uint8_t> rgb = Read(0, 0, width, height);
  FIBITMAP* dib = FreeImage_Allocate(width, height, 24);
  if (!dib) return false;
  for (int y = 0; y < height; ++y) {
    BYTE* row = FreeImage_GetScanLine(dib, y);  // FreeImage rows run bottom first too
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // FreeImage's channel order depends on the platform, so the FI_RGBA constants pick the byte;
      // copying the three bytes straight over could swap red and blue.
      row[x * 3 + FI_RGBA_RED] = p[0];
      row[x * 3 + FI_RGBA_GREEN] = p[1];
      row[x * 3 + FI_RGBA_BLUE] = p[2];
    }
  }
  const bool saved = FreeImage_Save(FIF_PNG, dib, path.c_str(), 0);
  FreeImage_Unload(dib);
  return saved;
}

// Writes a picture just when ZEPH_TEST_SHOTS names a folder. The result of saving is ignored, so a
// failed picture does not fail the test.
void GlContext::Shot(const std::string& name) const {
  const char* folder = std::getenv("ZEPH_TEST_SHOTS");
  if (folder && *folder) SavePng(std::string(folder) + "/" + name + ".png");
}

int CountPixels(const std::vector<std::uint8_t>& rgb, const Rgb& colour, int tolerance) {
  int n = 0;
  // Steps through whole RGB triples; an empty buffer counts 0.
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    if (Near({rgb[i], rgb[i + 1], rgb[i + 2]}, colour, tolerance)) ++n;
  return n;
}

}  // namespace gltest
