// Test-only effects for the GL tests of the timeline: each fills the scope with one colour at
// its opacity, and can leave chosen switches on as a real effect would.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "fx/FX.h"
#include "timeline/MusicStream.h"

namespace gltest {

class SolidEffect : public FX {
 public:
  SolidEffect(const char* name, float r, float g, float b) : red(r), green(g), blue(b) {
    SetName(name);
    SetParameter(" ");
    SetLength(60.0);
    SetModeCount(2);
  }
  void Load(const char*) override { ++loads; }
  void SetStates() override {}
  void SetProjection(std::uint32_t, std::uint32_t) override {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  void Render(std::uint32_t) override {
    glColor4f(red, green, blue, GetAlpha());
    glBegin(GL_QUADS);
    glVertex2d(0, 0);
    glVertex2d(1, 0);
    glVertex2d(1, 1);
    glVertex2d(0, 1);
    glEnd();
    for (GLenum cap : leaveOn) glEnable(cap);
  }

  float red, green, blue;
  std::vector<GLenum> leaveOn;  // switched on after drawing
  int loads = 0;
};

// A music stream standing still at a position the test chooses: the timeline's clock shows
// exactly that time.
class StillStream : public MusicStream {
 public:
  std::uint32_t position = 0;
  std::uint32_t GetLengthMs() override { return 600000; }
  std::uint32_t GetTime() override { return position; }
  void SetTime(std::uint32_t ms) override { position = ms; }
  bool Play() override { return true; }
  void Stop() override {}
  const char* LastErrorText() override { return "No errors"; }
};

}  // namespace gltest
