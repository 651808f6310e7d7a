/*
 * Holds the settings common to effects and turns mouse messages into camera orbits. The setters
 * check their argument before they store it, so a throw leaves the old value. In a drag, the press
 * stores an anchor, moves are measured from it, and a left release keeps the angles reached as the
 * base for the next drag. Moves and wheel turns are dropped while the camera is animated.
 */
#include "fx/FX.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/Error.h"

namespace {
constexpr double kDegToRad = 0.017453292519943295;
}

FX::FX() { ClearBase(); }

FX::~FX() { ClearBase(); }

// Not virtual, so the constructor and destructor can share it with Reset. Afterwards GetName and
// GetParameter return null until set again.
void FX::ClearBase() {
  name.reset();
  parameter.reset();
  length = 0;
  mode = 0;
  modeCount = 0;
  alpha = 1.0f;
  acknowledgedMode = 0;
  ClearMouse();
}

void FX::ClearMouse() {
  pressX = pressY = 0;
  azimuthBase = elevationBase = 0;
  mouseAzimuth = mouseElevation = 0.0;
  panX = panY = 0.0;
  zoom = 0.0;
}

void FX::Reset() { ClearBase(); }

void FX::Restart() {}

void FX::Replay(std::uint32_t) {}

void FX::OnKey(std::uint8_t) {}

void FX::SetName(const char* text) {
  if (text == nullptr || text[0] == '\0') throw Error("FX: Null name.");
  name = text;
}

void FX::SetParameter(const char* text) {
  if (text == nullptr || text[0] == '\0') throw Error("FX: Null parameter.");
  parameter = text;
}

void FX::SetLength(double seconds) {
  // Written as a negated test so that NaN is refused along with zero and negative lengths.
  if (!(seconds > 0.0)) throw Error("FX: Invalid length range.");
  // Lengths come from the sequence file; one past the 32-bit range is kept at the
  // largest length rather than converted out of range.
  const double ms = std::trunc(seconds * 1000.0);
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  length = ms >= kMax ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(ms);
}

void FX::SetModeCount(std::uint32_t count) { modeCount = count; }

// The check uses the current modeCount, so SetModeCount has to come first: with the initial count
// of 0, only mode 0 is accepted.
void FX::SetMode(std::uint32_t newMode) {
  if (newMode > modeCount) throw Error("FX: Invalid mode to set.");
  mode = newMode;
}

void FX::SetAlpha(float newAlpha) {
  if (newAlpha < 0.0f || newAlpha > 1.0f) throw Error("FX :: Invalid alpha value");
  alpha = newAlpha;
}

void FX::OnMouse(const MSG& message) {
  const std::int32_t x = LOWORD(static_cast<std::uintptr_t>(message.lParam));
  const std::int32_t y = HIWORD(static_cast<std::uintptr_t>(message.lParam));
  switch (message.message) {
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
      pressX = x;
      pressY = y;
      break;
    case WM_LBUTTONUP:
      // The base holds whole degrees, cut toward zero: dragging 10 pixels left from 0 reaches 1.67
      // degrees and keeps 1.
      azimuthBase = static_cast<std::int32_t>(mouseAzimuth);
      elevationBase = static_cast<std::int32_t>(mouseElevation);
      break;
    case WM_MOUSEMOVE:
      if (camera.IsAnimated()) break;
      // An exact match, not a bit test: with Shift, Ctrl or a second button also held, the move
      // does nothing.
      if (message.wParam == MK_LBUTTON) {
        // One degree of azimuth per 6 pixels across, one of elevation per 3 pixels down.
        mouseAzimuth = azimuthBase - (x - pressX) * 0.16666666666666666;
        mouseElevation = (y - pressY) * 0.3333333333333333 + elevationBase;
        camera.Orbit(mouseAzimuth * kDegToRad, mouseElevation * kDegToRad, zoom, 0.0, 0.0);
      } else if (message.wParam == MK_MBUTTON) {
        // Pan has no stored base, so each middle drag starts again from 0; 18 pixels to the left
        // give a panX of 1.
        panX = (pressX - x) * 0.05555555555555555;
        panY = (y - pressY) * 0.05555555555555555;
        camera.Orbit(mouseAzimuth * kDegToRad, mouseElevation * kDegToRad, zoom, panX, panY);
      }
      break;
    case WM_MOUSEWHEEL: {
      if (camera.IsAnimated()) break;
      // The whole wParam, key bits included, scaled down to the wheel delta; key bits
      // pull a negative delta one step toward zero.
      const auto raw = static_cast<std::int32_t>(static_cast<std::uint32_t>(message.wParam));
      const auto n = static_cast<std::int32_t>(raw * (1.0 / 65536.0));
      // Integer division counts whole notches of 120: a delta of 240 is 2 notches and adds 5.0.
      zoom += (n / 120) * 2.5;
      camera.Orbit(mouseAzimuth * kDegToRad, mouseElevation * kDegToRad, zoom, 0.0, 0.0);
      break;
    }
    default:
      break;
  }
}
