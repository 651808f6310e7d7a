// The grid effect's view as functions of mode and time: the eye's flight in mode 1, the
// spin, the field of view for the scope, and the texture coordinates of the pictures.
#include <gtest/gtest.h>

#include <vector>

#include "fxgrid/GridView.h"

namespace {

TEST(GridViewTest, EyeSpinAndFieldOfView) {
  const struct {
    unsigned mode;
    double T, eye;
  } eyes[] = {
      {1, 0, -7.0}, {1, 30000, -5.95766399758204}, {1, 12345, -6.305305002816647}, {5, 30000, 0.0}, {0, 100, 0.0},
  };
  for (const auto& k : eyes) EXPECT_NEAR(gridview::EyeHeight(k.mode, k.T), k.eye, 1e-9) << k.mode << " " << k.T;

  const struct {
    double T, degrees;
  } spins[] = {{0, 90.0}, {3926.990816987241, 127.27922061357854}, {10000, 44.38355312506854}};
  for (const auto& k : spins) EXPECT_NEAR(gridview::SpinDegrees(k.T), k.degrees, 1e-9) << k.T;

  EXPECT_NEAR(gridview::FieldOfView(800, 340), 29.75, 1e-9);  // 70 degrees over the 2.35:1 scope
  EXPECT_NEAR(gridview::FieldOfView(800, 600), 52.5, 1e-9);
}

TEST(GridViewTest, SheetCoordinatesSpanThePictureOnceTopRowFirst) {
  std::vector<float> u(65 * 65, -1.0f), v(65 * 65, -1.0f);
  gridview::FillSheetCoordinates(63, 63, u.data(), v.data());
  const auto at = [](unsigned r, unsigned c) { return r * 64 + c; };
  EXPECT_EQ(u[at(0, 0)], 0.0f);
  EXPECT_EQ(v[at(0, 0)], 1.0f);  // the top row shows the top of the picture
  EXPECT_EQ(u[at(0, 63)], 1.0f);
  EXPECT_EQ(v[at(63, 0)], 0.0f);
  EXPECT_FLOAT_EQ(u[at(10, 21)], 21.0f / 63.0f);
  EXPECT_FLOAT_EQ(v[at(21, 10)], 1.0f - 21.0f / 63.0f);
  EXPECT_EQ(u[64 * 64], -1.0f);  // nothing written past the 64 x 64 vertices
}

}  // namespace
