// The grid deformations at chosen vertices and times, against heights worked out
// separately from the formulas (double precision, rounded to float).
#include <gtest/gtest.h>

#include <cmath>

#include "fxgrid/Deform.h"
#include "fxgrid/HeightGrid.h"

namespace {

HeightGrid SheetGrid() { return HeightGrid(63, 63, -10.0f, 10.0f, 5.0f, -5.0f); }

struct HeightCase {
  unsigned number, r, c;
  double time;
  float height;
};

TEST(DeformTest, HeightsAtChosenVerticesAndTimes) {
  const HeightCase cases[] = {
      // 1: only the non-negative parts of the ripple around vertex (0, 0) are stored.
      {1, 31, 31, 500.0, 0.0f},
      {1, 30, 47, 12000.0, 4.93519735f},
      {1, 25, 25, 2000.0, 2.0127461f},
      {1, 32, 33, 444.0, 0.139050364f},
      {1, 20, 40, 7777.0, 1.79657185f},
      {2, 0, 0, 0.0, 0.0f},
      {2, 10, 7, 1234.0, -0.909897625f},
      {2, 63, 63, 40000.0, -1.72946477f},
      {3, 0, 0, 0.0, 1.08766282f},
      {3, 30, 12, 3333.0, -2.99141955f},
      {4, 30, 12, 3333.0, -2.99141955f},
      {3, 63, 63, 12345.0, -2.93537617f},
      {5, 0, 0, 0.0, 0.0f},
      {5, 17, 44, 2100.0, -0.0566347875f},
      {5, 63, 0, 9999.0, -0.268621594f},
      {6, 0, 0, 100.0, -0.0312434584f},
      {6, 31, 31, 720.0, 6.45614767f},
      {6, 40, 5, 5000.0, -0.571872532f},
      {7, 0, 0, 2700.0, 77396.1172f},
      {7, 31, 31, 1000.0, 0.159910545f},
      {7, 50, 10, 8100.0, -14817.2852f},
      {8, 0, 0, 0.0, 0.0f},
      {8, 16, 16, 0.0, -0.099691771f},
      {8, 5, 9, 777.0, -1.17997026f},
  };
  for (const auto& k : cases) {
    HeightGrid grid = SheetGrid();
    Deform(grid, k.time, k.number);
    const float got = grid.Height(k.r, k.c);
    EXPECT_NEAR(got, k.height, 2e-6 * std::max(1.0f, std::fabs(k.height)))
        << "deformation " << k.number << " at (" << k.r << ", " << k.c << "), T = " << k.time;
  }
}

// Deformation 1 writes only the 32 x 32 vertices around the centre, and only where the
// ripple is not negative; everything else keeps what was there.
TEST(DeformTest, RippleWritesOnlyItsWindowAndNonNegativeHeights) {
  HeightGrid grid = SheetGrid();
  std::fill(grid.heights.begin(), grid.heights.end(), 9.0f);
  Deform1(grid, 3000.0);
  int written = 0, kept = 0;
  for (unsigned r = 0; r <= 63; ++r) {
    for (unsigned c = 0; c <= 63; ++c) {
      const bool inside = r >= 16 && r <= 47 && c >= 16 && c <= 47;
      const float h = grid.Height(r, c);
      if (!inside) {
        ASSERT_EQ(h, 9.0f) << r << ", " << c;
      } else if (h == 9.0f) {
        ++kept;
      } else {
        ASSERT_GE(h, 0.0f) << r << ", " << c;
        ++written;
      }
    }
  }
  EXPECT_GT(written, 100);
  EXPECT_GT(kept, 100);  // the negative half of the ripple left alone

  // At T = 0 the factor T makes every stored height 0; at a small T the sheet is barely lifted.
  HeightGrid flat = SheetGrid();
  Deform1(flat, 0.0);
  for (float h : flat.heights) ASSERT_EQ(h, 0.0f);
  Deform1(flat, 16.0);
  for (float h : flat.heights) ASSERT_TRUE(h >= 0.0f && h < 0.03f) << h;

  // A grid smaller than the window is clipped to its own vertices.
  HeightGrid small(8, 6, -1.0f, 1.0f, -1.0f, 1.0f);
  Deform1(small, 5000.0);
  EXPECT_EQ(small.VertexCount(), 9u * 7u);
}

TEST(DeformTest, EggBoxIsFlatAlongColumnZeroAndItsNodalRowsAtTimeZero) {
  // cos(2 pi r / rows) vanishes where 4 r = rows or 4 r = 3 rows: rows 16 and 48 of a 64-row grid.
  HeightGrid grid(32, 64, -1.0f, 1.0f, -1.0f, 1.0f);
  Deform8(grid, 0.0);
  for (unsigned r = 0; r <= 64; ++r) EXPECT_NEAR(grid.Height(r, 0), 0.0f, 1e-6) << r;
  for (unsigned r : {16u, 48u})
    for (unsigned c = 0; c <= 32; ++c) EXPECT_NEAR(grid.Height(r, c), 0.0f, 1e-5) << r << ", " << c;
  EXPECT_NEAR(grid.Height(0, 8), 4.0f, 1e-5);  // sin(pi / 2) * cos(0)
}

// A ripple centre that falls exactly on a vertex takes the limit of sin(k R) / R instead of
// dividing by zero: the centre ripple of an even grid at (rows/2, cols/2) is finite.
TEST(DeformTest, RippleCentreOnAVertexIsFinite) {
  HeightGrid grid(64, 64, -1.0f, 1.0f, -1.0f, 1.0f);
  for (double T : {0.0, 720.0, 1000.0, 33333.0}) {
    Deform6(grid, T);
    for (float h : grid.heights) ASSERT_TRUE(std::isfinite(h)) << T;
  }
  // At T = 720 the centre ripple's amplitude is 15 sin(pi / 2) and its limit there is 1/2.
  Deform6(grid, 720.0);
  const double d = 0.017453292519943295;
  const double X1 = 8 * std::sin((60 + 45) * d), Y1 = 8 * std::cos((60 + 30) * d);
  const double R1 = std::hypot(X1, Y1);
  const double X2 = X1 - 8 * std::sin((72 + 90) * d), Y2 = Y1 - 8 * std::cos((72 + 45) * d);
  const double R2 = std::hypot(X2, Y2);
  const double expected = 7.5 + 6 * std::sin(720 * 3.141592653589793 / 2160) * std::sin(R1 / 2) / R1 +
                          6 * std::sin(720 * 3.141592653589793 / 1800) * std::sin(R2) / R2;
  EXPECT_NEAR(grid.Height(32, 32), expected, 1e-5);
}

TEST(DeformTest, NumbersOutsideOneToEightLeaveTheHeights) {
  for (unsigned n : {0u, 9u, 1000u}) {
    HeightGrid grid = SheetGrid();
    std::fill(grid.heights.begin(), grid.heights.end(), 2.5f);
    Deform(grid, 1234.0, n);
    for (float h : grid.heights) ASSERT_EQ(h, 2.5f) << n;
  }
}

}  // namespace
