// The orbit camera: angles from the nodes, orbiting, panning, copying.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "scene/OrbitCamera.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(OrbitCameraTest, ConstructedState) {
  const OrbitCamera c;
  ASSERT_TRUE(c.eye);
  ASSERT_TRUE(c.target);
  EXPECT_EQ(c.up, Vector(0, 1, 0));
  EXPECT_TRUE(c.name.empty());
  EXPECT_EQ(c.distance, 0.0);
  EXPECT_EQ(c.fov, 0.0);
  EXPECT_FALSE(c.IsAnimated());
  EXPECT_TRUE(c.followsNodes);
}

TEST(OrbitCameraTest, EyeOnXAxisRoundTrips) {
  OrbitCamera c;
  c.eye->position = {10, 0, 0};
  c.InitFromNodes();
  EXPECT_DOUBLE_EQ(c.distance, 10.0);
  EXPECT_DOUBLE_EQ(c.elevation, 0.0);
  EXPECT_DOUBLE_EQ(c.azimuth, 0.0);
  c.Orbit(0, 0, 0, 0, 0);
  EXPECT_NEAR(c.eye->position[0], 10, 1e-12);
  EXPECT_NEAR(c.eye->position[1], 0, 1e-12);
  EXPECT_NEAR(c.eye->position[2], 0, 1e-12);
  EXPECT_NEAR(c.up.x, 0, 1e-7);
  EXPECT_NEAR(c.up.y, 1, 1e-7);
  EXPECT_NEAR(c.up.z, 0, 1e-7);
}

TEST(OrbitCameraTest, InitFromNodesTable) {
  struct Case {
    double eye[3], target[3];
    double distance, elevation, azimuth;
  } cases[] = {
      {{0, 0, 10}, {0, 0, 0}, 10, 0, -kPi / 2},
      {{0, 0, -10}, {0, 0, 0}, 10, 0, kPi / 2},
      {{-4, 0, 0}, {0, 0, 0}, 4, 0, -kPi},
      {{12, 3, 5}, {2, 3, 5}, 10, 0, 0},  // target away from the origin
      {{0, 5, 0}, {0, 0, 0}, 5, kPi / 2, 0},  // straight above: any azimuth places it
      // Off the axes: the angles are the ones Orbit turns back into this eye (an elevation of
      // asin(0.6), not asin(0.6) / cos(0.8), which moved such an eye by about 6 degrees).
      {{0, 6, 8}, {0, 0, 0}, 10, std::asin(0.6), -kPi / 2},
      {{3, 4, -12}, {0, 0, 0}, 13, std::asin(4.0 / 13.0), std::atan2(12.0, 3.0)},
      {{-5, -2, 7}, {1, 1, 1}, 9, std::asin(-3.0 / 9.0), std::atan2(-6.0, -6.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.eye[0] << "," << c.eye[1] << "," << c.eye[2]);
    OrbitCamera cam;
    cam.eye->position = {c.eye[0], c.eye[1], c.eye[2]};
    cam.target->position = {c.target[0], c.target[1], c.target[2]};
    cam.InitFromNodes();
    EXPECT_NEAR(cam.distance, c.distance, 1e-6);
    EXPECT_NEAR(cam.elevation, c.elevation, 1e-6);
    EXPECT_NEAR(cam.azimuth, c.azimuth, 1e-6);
    // The camera is at its base orbit and follows its nodes until Orbit places it.
    EXPECT_EQ(cam.currentAzimuth, cam.azimuth);
    EXPECT_EQ(cam.currentElevation, cam.elevation);
    EXPECT_EQ(cam.currentDistance, cam.distance);
    EXPECT_TRUE(cam.followsNodes);
    cam.Orbit(0, 0, 0, 0, 0);
    EXPECT_FALSE(cam.followsNodes);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(cam.eye->position[i], c.eye[i], 1e-5) << i;
  }
}

TEST(OrbitCameraTest, EyeLevelWithTargetStaysANumber) {
  // In the z = 0 plane the cosine ratio is +-1 and rounding can push it just past 1;
  // these positions used to give an undefined azimuth.
  const double eyes[][3] = {{-20, -17, 0}, {-20, -15, 0}, {3, 4, 0}, {-7, 2, 0}, {13, -11, 0}};
  for (const auto& e : eyes) {
    SCOPED_TRACE(testing::Message() << e[0] << "," << e[1]);
    OrbitCamera cam;
    cam.eye->position = {e[0], e[1], e[2]};
    cam.InitFromNodes();
    ASSERT_FALSE(std::isnan(cam.azimuth));
    cam.Orbit(0, 0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(cam.eye->position[i], e[i], 1e-4) << i;
  }
}

TEST(OrbitCameraTest, OrbitDirectionsAndUpVector) {
  OrbitCamera c;
  c.target->position = {1, 2, 3};
  c.SetAngles(0, 0, 10);
  // A quarter turn of azimuth swings the eye from +x to -z around the target.
  c.Orbit(kPi / 2, 0, 0, 0, 0);
  EXPECT_NEAR(c.eye->position[0], 1, 1e-9);
  EXPECT_NEAR(c.eye->position[1], 2, 1e-9);
  EXPECT_NEAR(c.eye->position[2], 3 - 10, 1e-9);
  EXPECT_DOUBLE_EQ(c.currentAzimuth, kPi / 2);
  // Raising the eye 90 degrees puts it above the target with up pointing back along -x.
  c.Orbit(0, kPi / 2, 5, 0, 0);
  EXPECT_NEAR(c.eye->position[0], 1, 1e-9);
  EXPECT_NEAR(c.eye->position[1], 2 + 15, 1e-9);
  EXPECT_NEAR(c.eye->position[2], 3, 1e-9);
  EXPECT_DOUBLE_EQ(c.currentDistance, 15);
  EXPECT_NEAR(c.up.x, -1, 1e-6);
  EXPECT_NEAR(c.up.y, 0, 1e-6);
  EXPECT_NEAR(c.up.z, 0, 1e-6);
  // 30 degrees up: up tilts toward the target.
  c.Orbit(0, kPi / 6, 0, 0, 0);
  EXPECT_NEAR(c.up.x, -0.5, 1e-6);
  EXPECT_NEAR(c.up.y, std::sqrt(0.75), 1e-6);
}

TEST(OrbitCameraTest, SetAnglesAndPan) {
  OrbitCamera c;
  c.target->position[2] = -20.0;
  c.SetAngles(-kPi / 2, 0, 30.0);
  EXPECT_NEAR(c.eye->position[0], 0, 1e-9);
  EXPECT_NEAR(c.eye->position[1], 0, 1e-9);
  EXPECT_NEAR(c.eye->position[2], 10, 1e-9);

  // The target keeps each pan, so repeated calls keep moving it.
  c.Orbit(0, 0, 0, 1, 2);
  c.Orbit(0, 0, 0, 1, 2);
  EXPECT_NEAR(c.target->position[0], 2, 1e-12);
  EXPECT_NEAR(c.target->position[1], 4, 1e-12);
  // The eye is placed from the target as it was, then shifted with it.
  EXPECT_NEAR(c.eye->position[0], 2, 1e-9);
  EXPECT_NEAR(c.eye->position[1], 4, 1e-9);
  EXPECT_NEAR(c.eye->position[2], 10, 1e-9);
  EXPECT_EQ(c.offsetX, 1);
  EXPECT_EQ(c.offsetY, 2);
}

TEST(OrbitCameraTest, CopyKeepsOwnNodesAndEqualityComparesEverything) {
  OrbitCamera a;
  a.name = "Camera01";
  a.eye->position = {5, 6, 7};
  a.fov = 0.8;
  a.hither = 1;
  a.timeValue = 3;
  a.target->rotationTrack = std::make_unique<Track>(1, 1, kTrackRotation);
  a.InitFromNodes();

  OrbitCamera b;
  SceneNode* eye = b.eye.get();
  b = a;
  EXPECT_EQ(b.eye.get(), eye);  // node contents copied, the node object kept
  EXPECT_EQ(b, a);
  EXPECT_TRUE(b.IsAnimated());
  EXPECT_NE(b.target->rotationTrack.get(), a.target->rotationTrack.get());

  const OrbitCamera c(a);
  EXPECT_EQ(c, a);
  b.eye->position[1] = 0;
  EXPECT_NE(b, a);
  b = a;
  b.far = 100;
  EXPECT_NE(b, a);
  b = a;
  b.up = Vector(0, 0, 1);
  EXPECT_NE(b, a);
  b = a;
  b.followsNodes = false;
  EXPECT_NE(b, a);
  a.followsNodes = false;
  b = a;
  EXPECT_FALSE(b.followsNodes);
}

}  // namespace
