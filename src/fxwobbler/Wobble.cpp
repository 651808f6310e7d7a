/*
 * Turns an angle into a sheet of texture coordinates and a time into a colour frame, with no state
 * kept between calls. Each wobble function works out from a what is the same for the whole sheet,
 * then passes a formula to ForEachVertex, which owns the loop, the array layout and the narrowing
 * to float. On the colour side, TimeBase gives the q that ColourFrame turns into a frame of the
 * track from MakeColourTrack. The caller owns the coordinate arrays, which must hold (cols + 1) *
 * (rows + 1) floats each.
 */
#include "fxwobbler/Wobble.h"

#include <cmath>

#include "scene/Track.h"

namespace wobble {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kDriftScale = 0.013711742935980452;
constexpr double kSecondScale = 0.17957142857142858;

template <typename F>
void ForEachVertex(std::uint32_t cols, std::uint32_t rows, float* u, float* v, F coords) {
  // Both loops include their upper bound because a row of cells has one more vertex than cells: 31
  // x 31 cells fill 32 x 32 = 1024 entries, and row 1 starts at index 32.
  for (std::uint32_t r = 0; r <= rows; ++r) {
    for (std::uint32_t c = 0; c <= cols; ++c) {
      const std::uint32_t i = r * (cols + 1) + c;
      double uu = 0.0, vv = 0.0;
      coords(static_cast<double>(r), static_cast<double>(c), r, c, uu, vv);
      u[i] = static_cast<float>(uu);
      v[i] = static_cast<float>(vv);
    }
  }
}

}  // namespace

void StepWobble(double a, std::uint32_t cols, std::uint32_t rows, float* u, float* v) {
  const double tilt = std::cos(a * kPi / 360.0);
  ForEachVertex(cols, rows, u, v, [&](double r, double c, std::uint32_t ri, std::uint32_t ci, double& uu, double& vv) {
    // With a = 0, r = 25 and c = 7 the sum 9.5 is cut to 9 and u is 1.5. The cut is towards zero,
    // so sums between -1 and 1 share one tile.
    uu = std::trunc(c * tilt + r / 10.0) / 6.0;
    // c * r is the integer product, taken as radians.
    vv = std::trunc(std::cos(a * c) + std::sin(static_cast<double>(ci * ri)) + a + std::sin(r * kDegToRad)) / 6.0;
  });
}

void RingWobble(double a, std::uint32_t cols, std::uint32_t rows, float* u, float* v) {
  // Stays between 1 and 3, so the amplitude never reaches zero and the coordinates stay within 0.5
  // of it.
  const double A = std::sin(a * kPi / 90.0) + 2.0;
  const double halfCols = cols / 2.0;
  const double halfRows = rows / 2.0;
  ForEachVertex(cols, rows, u, v, [&](double r, double c, std::uint32_t, std::uint32_t, double& uu, double& vv) {
    const double dc = c - halfCols;
    const double dr = r - halfRows;
    uu = A * std::cos((3.0 * (dc * dc + dr * dr) + a) * kDegToRad) / 6.0;
    vv = A * std::sin((3.0 * (dc * dc - dr * dr) + a) * kDegToRad) / 6.0;
  });
}

void DriftWobble(double a, std::uint32_t cols, std::uint32_t rows, float* u, float* v) {
  // Runs from 0 to about 0.11; at 0 the distance drops out and u depends on the row alone.
  const double k1 = 4.0 * (std::sin(0.9 * a) + 1.0) * kDriftScale;
  const double bend = std::cos(a / 2.0) / 64.0;
  const double cx1 = 16.0 * (std::sin(4.0 * a) + 1.0);
  const double cy1 = 12.0 * std::cos(3.0 * a) + 24.0;
  const double cx2 = 15.0 * std::sin(3.0 * a) + 20.0;
  const double cy2 = 12.0 * (std::cos(2.0 * a) + 1.0);
  ForEachVertex(cols, rows, u, v, [&](double r, double c, std::uint32_t, std::uint32_t, double& uu, double& vv) {
    const double X1 = (c + 16.0) - cx1;
    const double Y1 = (r + 16.0) - cy1;
    const double D1 = std::sqrt(X1 * X1 + Y1 * Y1);
    const double X2 = (c + 16.0) - cx2;
    const double Y2 = (r + 16.0) - cy2;
    const double D2 = std::sqrt(X2 * X2 + Y2 * Y2);
    uu = 0.4 * std::sin(k1 * D1 + r * bend);
    vv = 0.5 * std::sin(kSecondScale * D2 + c / 15.0);
  });
}

void StretchWobble(double a, std::uint32_t cols, std::uint32_t rows, float* u, float* v) {
  const double k1 = 4.0 * (std::sin(0.6 * a) + 1.0) * kDriftScale;
  const double bend = std::cos(a / 2.0) / 64.0;
  const double cx3 = 16.0 * (std::sin(4.0 * a) + 1.0);
  const double cy3 = 12.0 * std::cos(3.0 * a) + 24.0;
  const double cx2 = 15.0 * std::sin(3.0 * a) + 20.0;
  const double cy2 = 12.0 * (std::cos(2.0 * a) + 1.0);
  const double colsPlus1 = static_cast<double>(cols) + 1.0;
  const double rowsPlus1 = static_cast<double>(rows) + 1.0;
  ForEachVertex(cols, rows, u, v, [&](double r, double c, std::uint32_t, std::uint32_t, double& uu, double& vv) {
    const double X3 = colsPlus1 * c / 32.0 - cx3;
    // With 31 rows r is scaled by 32 / 12, so row 31 lands at about 106.7 before cy3 comes off.
    // With 31 columns the line above keeps their spacing, as 32 * c / 32 is c.
    const double Y3 = rowsPlus1 * r / 12.0 + 24.0 - cy3;
    const double E1 = std::sqrt(X3 * X3 + Y3 * Y3);
    const double X2 = (c + 16.0) - cx2;
    const double Y2 = (r + 16.0) - cy2;
    const double D2 = std::sqrt(X2 * X2 + Y2 * Y2);
    uu = 4.0 * std::sin(k1 * E1 + r * bend);
    vv = 2.0 * std::sin(kSecondScale * D2 + c / 35.0);
  });
}

double TimeBase(std::uint32_t mode, double T) {
  switch (mode) {
    case 3: return T * 0.002;
    case 4: return T * 0.00022222222222222223;
    case 5:
    case 6: return T * 0.0001923076923076923;
    default: return T * 0.001;
  }
}

std::unique_ptr<Track> MakeColourTrack() {
  struct Key {
    std::uint32_t frame;
    float r, g, b;
  };
  // The first and last keys are equal, so the colour does not jump when the frame wraps from 319
  // to 0.
  static const Key kKeys[] = {
      {0, 0.0f, 0.0f, 0.0f},
      {60, -0.625f, 1.125f, 0.875f},
      {140, 0.6875f, 0.5f, 0.15625f},
      {210, 0.3125f, 1.875f, 0.1875f},
      {319, 0.0f, 0.0f, 0.0f},
  };
  auto track = std::make_unique<Track>(5, kColourFrames, kTrackVector);
  for (std::uint32_t k = 0; k < 5; ++k) track->SetKey(k, kKeys[k].frame).value = Vector(kKeys[k].r, kKeys[k].g, kKeys[k].b);
  track->Bake();
  return track;
}

// With q = 15.5 and ahead = 80 the frame is 310 + 80 = 390, which wraps to 70 of 320. A negative
// sum gives frame 0, and frameCount must not be 0.
std::uint32_t ColourFrame(double q, std::uint32_t ahead, std::uint32_t frameCount) {
  const double frame = std::trunc(q * 20.0 + ahead);
  // q comes from a 32-bit millisecond time, so the frame stays far inside 64 bits.
  const auto whole = frame > 0.0 ? static_cast<std::uint64_t>(frame) : 0u;
  return static_cast<std::uint32_t>(whole % frameCount);
}

}  // namespace wobble
