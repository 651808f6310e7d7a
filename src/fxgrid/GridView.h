// The view of the grid effect as plain functions of the mode and the time (no GL), so the
// camera path, the spin and the sheet's texture coordinates can be checked on their own.
#pragma once

#include <cmath>
#include <cstdint>

namespace gridview {

// Vertical field of view, degrees: 70 degrees divided by the scope's aspect ratio.
inline double FieldOfView(std::uint32_t width, std::uint32_t height) {
  const double aspect = static_cast<double>(width) / static_cast<double>(height);
  return 1.2217304763960306 / aspect * 57.29577951308232;
}

// Eye height along z: in mode 1 the eye flies forward one unit every 30 s from -7, swaying
// a little; every other mode looks from the origin.
inline double EyeHeight(std::uint32_t mode, double T) {
  if (mode != 1) return 0.0;
  return 0.3 * std::sin(0.0001 * T) + T * 3.3333333333333335e-05 - 7.0;
}

// Spin of the sheet about z in mode 1, degrees.
inline double SpinDegrees(double T) { return (std::sin(0.0002 * T) + std::cos(0.0002 * T)) * 90.0; }

// Texture coordinates that stretch one picture over the whole sheet: u = c / cols across,
// v = 1 - r / rows down (row 0 is the top, and t = 0 is the bottom of a picture).
inline void FillSheetCoordinates(std::uint32_t cols, std::uint32_t rows, float* u, float* v) {
  for (std::uint32_t r = 0; r <= rows; ++r) {
    for (std::uint32_t c = 0; c <= cols; ++c) {
      const std::uint32_t i = r * (cols + 1) + c;
      u[i] = static_cast<float>(static_cast<double>(c) / cols);
      v[i] = static_cast<float>(1.0 - static_cast<double>(r) / rows);
    }
  }
}

}  // namespace gridview
