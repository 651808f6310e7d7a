/*
 * Computes vertex heights from row, column and time, with one formula per deformation number.
 * Deform picks the formula; all but the first work through ForEachVertex, which overwrites the
 * whole sheet, while Deform1 leaves some vertices untouched and so depends on what they held
 * before. Apart from the heights nothing is kept between calls, so times can be asked for in any
 * order.
 */
#include "fxgrid/Deform.h"

#include <algorithm>
#include <cmath>

#include "fxgrid/HeightGrid.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = 0.017453292519943295;    // pi / 180
constexpr double kPiOver9 = 0.3490658503988659;       // pi / 9
constexpr double kPiOver1440 = 0.002181661564992912;  // pi / 1440
constexpr double kPiOver2160 = 0.001454441043328608;  // pi / 2160
constexpr double kPiOver1800 = 0.0017453292519943296;  // pi / 1800
constexpr double kPiOver5400 = 0.0005817764173314432;  // pi / 5400
constexpr double kTwoDegToRad = 0.03490658503988659;   // 2 pi / 180

// sin(k R) / R, continued by its limit k at R = 0 (a ripple centre exactly on a vertex).
double Sinc(double k, double R) { return R == 0.0 ? k : std::sin(k * R) / R; }

// A grid has one more vertex than quads each way, hence the <= in both loops. Heights lie row
// after row: with 63 columns, vertex (1, 0) is at index 64.
template <typename F>
void ForEachVertex(HeightGrid& grid, F height) {
  for (std::uint32_t r = 0; r <= grid.rows; ++r)
    for (std::uint32_t c = 0; c <= grid.cols; ++c)
      grid.heights[r * (grid.cols + 1) + c] = static_cast<float>(height(r, c));
}

}  // namespace

void Deform(HeightGrid& grid, double time, std::uint32_t number) {
  switch (number) {
    case 1: Deform1(grid, time); break;
    case 2: Deform2(grid, time); break;
    case 3: Deform3(grid, time); break;
    case 4: Deform4(grid, time); break;
    case 5: Deform5(grid, time); break;
    case 6: Deform6(grid, time); break;
    case 7: Deform7(grid, time); break;
    case 8: Deform8(grid, time); break;
    default: break;
  }
}

void Deform1(HeightGrid& grid, double T) {
  // The window of 32 x 32 vertices around the centre, kept inside the grid.
  const std::uint32_t rHalf = grid.rows / 2;
  const std::uint32_t cHalf = grid.cols / 2;
  // The halves are unsigned, so below 30 rows rHalf - 15 would wrap to a huge number without this
  // test. On 63 rows the window runs from 16 to 47.
  const std::uint32_t rFirst = rHalf >= 15 ? rHalf - 15 : 0;
  const std::uint32_t cFirst = cHalf >= 15 ? cHalf - 15 : 0;
  const std::uint32_t rLast = std::min(rHalf + 16, grid.rows);
  const std::uint32_t cLast = std::min(cHalf + 16, grid.cols);
  for (std::uint32_t r = rFirst; r <= rLast; ++r) {
    for (std::uint32_t c = cFirst; c <= cLast; ++c) {
      // The distance is taken from vertex (0, 0), not from the centre.
      const double dist = std::sqrt(static_cast<double>(r * r + c * c));
      // The last factor is 1 / 1500, so at T = 3000 the height is at most 4.
      const double h = (std::sin(0.5 * dist + 0.004 * T) + std::cos(static_cast<double>(r))) * T *
                       0.0006666666666666666;
      // A vertex skipped here keeps its old height, so the caller has to clear the grid first, as
      // FXGrid::Render does.
      if (h >= 0.0) grid.heights[r * (grid.cols + 1) + c] = static_cast<float>(h);
    }
  }
}

void Deform2(HeightGrid& grid, double T) {
  const double rowsPlus1 = static_cast<double>(grid.rows + 1);
  ForEachVertex(grid, [&](std::uint32_t r, std::uint32_t c) {
    // On 63 rows each step of r + c adds 11.25 degrees of phase, so the waves repeat every 32
    // steps. The cosine term shifts the phase by less than 2 degrees.
    const double a = static_cast<double>(r) * std::cos(360.0 * c) + 360.0 * (static_cast<double>(r) + c);
    return 2.0 * std::sin(a / rowsPlus1 * kTwoDegToRad + 0.002 * T);
  });
}

void Deform3(HeightGrid& grid, double T) {
  const double S = (2.0 / 3.0) * T;
  const double cx = 3.0 * std::cos(0.01 * S);
  const double cy = 3.0 * std::sin(0.01 * S);
  const double swell = 5.0 * std::sin(S / 1500.0);
  const std::uint32_t cHalf = grid.cols / 2;
  ForEachVertex(grid, [&](std::uint32_t r, std::uint32_t c) {
    const double X = 0.5 * (static_cast<double>(c + cHalf) + cx);
    // The row sum is halved in integers before cy is added: on 63 rows, rows 1 and 2 both give 32
    // and get equal heights. Halving in double would change the shape.
    const double Y = 0.5 * (static_cast<double>((grid.rows + r) / 2) + cy);
    return 3.0 * std::sin((2.0 / 3.0) * (std::sqrt(X * X + Y * Y) + swell));
  });
}

// FXGrid::Render draws a different picture for each of the two numbers, so both stay selectable.
void Deform4(HeightGrid& grid, double T) { Deform3(grid, T); }

void Deform5(HeightGrid& grid, double T) {
  const double pulse = std::sin(T / 2100.0) * kPiOver9;
  ForEachVertex(grid, [&](std::uint32_t r, std::uint32_t c) {
    const std::uint32_t a = grid.rows + r;
    const std::uint32_t b = grid.cols + c;
    // Evaluated left to right in integers: a = 63 gives 31 * 63 / 2 = 976, not 992.25. Regrouping
    // the factors would move the rings.
    const std::uint32_t E = (a / 2) * a / 2 + (b / 2) * b / 2;
    return std::sin(std::sqrt(static_cast<double>(E)) * pulse) +
           std::sin(static_cast<double>(grid.cols * c) * kPiOver1440 + 0.002 * T) *
               std::cos(static_cast<double>(grid.rows * r) * kPiOver1440 + 0.002 * T);
  });
}

void Deform6(HeightGrid& grid, double T) {
  const double halfCols = grid.cols / 2.0;
  const double halfRows = grid.rows / 2.0;
  const double k0 = 15.0 * std::sin(T * kPiOver1440);
  const double k1 = 6.0 * std::sin(T * kPiOver2160);
  const double k2 = 6.0 * std::sin(T * kPiOver1800);
  // The first offset pair repeats every 4320 ms and the second every 3600 ms, the same periods as
  // k1 and k2.
  const double ox1 = 8.0 * std::sin((T / 12.0 + 45.0) * kDegToRad);
  const double oy1 = 8.0 * std::cos((T / 12.0 + 30.0) * kDegToRad);
  const double ox2 = 8.0 * std::sin((T / 10.0 + 90.0) * kDegToRad);
  const double oy2 = 8.0 * std::cos((T / 10.0 + 45.0) * kDegToRad);
  ForEachVertex(grid, [&](std::uint32_t r, std::uint32_t c) {
    const double dx = c - halfCols;
    const double dy = r - halfRows;
    const double R0 = std::sqrt(dx * dx + dy * dy);
    const double X1 = dx + ox1;
    const double Y1 = dy + oy1;
    const double R1 = std::sqrt(X1 * X1 + Y1 * Y1);
    // The third centre is placed relative to the second, so it moves with both offsets.
    const double X2 = X1 - ox2;
    const double Y2 = Y1 - oy2;
    const double R2 = std::sqrt(X2 * X2 + Y2 * Y2);
    // Sinc never exceeds its k in size, so the three terms are bounded by 7.5, 3 and 6.
    return k0 * Sinc(0.5, R0) + k1 * Sinc(0.5, R1) + k2 * Sinc(1.0, R2);
  });
}

void Deform7(HeightGrid& grid, double T) {
  const double swing = std::sin(T * kPiOver5400);
  const double halfCols = grid.cols / 2.0;
  const double halfRows = grid.rows / 2.0;
  ForEachVertex(grid, [&](std::uint32_t r, std::uint32_t c) {
    const double dx = c - halfCols;
    const double dy = r - halfRows;
    const double s = 0.27 * (dy - dx * dx);
    // The bracket is never negative, so the whole sheet lies on one side of zero and changes side
    // every 5400 ms. At dx = 2, dy = 4, s is 0 and the height is 4 * swing.
    return swing * (s * s + dx * dx);
  });
}

void Deform8(HeightGrid& grid, double T) {
  const double cols = grid.cols;
  const double rows = grid.rows;
  ForEachVertex(grid, [&](std::uint32_t r, std::uint32_t c) {
    // One full wave spans the sheet each way, so opposite edges have equal heights up to rounding.
    // Both counts must be nonzero, or the first vertex becomes 0 / 0.
    return 4.0 * std::sin(2.0 * kPi * c / cols + 0.002 * T) * std::cos(2.0 * kPi * r / rows + 0.002 * T);
  });
}
