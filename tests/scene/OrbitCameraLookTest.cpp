// The orbit camera's Look on a real GL context: the modelview matrix it leaves takes the
// eye to the origin, the target onto -z and the up vector onto +y.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "scene/OrbitCamera.h"
#include "platform/Platform.h"

namespace {

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return Sys().DefWindowProc(hwnd, message, wParam, lParam);
}

// (m * (x, y, z, 1)).xyz for a column-major matrix.
void Transform(const GLdouble m[16], const double p[3], double out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}

TEST(OrbitCameraLookTest, ModelviewLooksFromEyeToTarget) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display (DISPLAY is not set)";
  const std::string cls = "zephlook" + std::to_string(getpid());
  ASSERT_TRUE(Sys().RegisterClass(cls.c_str(), PlainProc));
  HWND hwnd = Sys().CreateWindow(cls.c_str(), "look", WS_OVERLAPPEDWINDOW, 0, 0, 32, 32);
  ASSERT_NE(hwnd, nullptr);
  HDC dc = Sys().GetDC(hwnd);
  PIXELFORMATDESCRIPTOR pfd;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.cColorBits = 24;
  pfd.cDepthBits = 16;
  const int format = Sys().ChoosePixelFormat(dc, &pfd);
  ASSERT_GT(format, 0);
  ASSERT_TRUE(Sys().SetPixelFormat(dc, format, &pfd));
  HGLRC rc = Sys().CreateContext(dc);
  ASSERT_NE(rc, nullptr);
  ASSERT_TRUE(Sys().MakeCurrent(dc, rc));

  OrbitCamera cam;
  cam.target->position = {1, 2, 3};
  cam.SetAngles(0.7, 0.4, 12.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  cam.Look();
  GLdouble m[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, m);

  double eye[3], target[3], up[3];
  Transform(m, cam.eye->position.data(), eye);
  Transform(m, cam.target->position.data(), target);
  const double upPoint[3] = {cam.eye->position[0] + cam.up.x, cam.eye->position[1] + cam.up.y,
                             cam.eye->position[2] + cam.up.z};
  Transform(m, upPoint, up);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(eye[i], 0, 1e-5) << i;
  EXPECT_NEAR(target[0], 0, 1e-5);
  EXPECT_NEAR(target[1], 0, 1e-5);
  EXPECT_NEAR(target[2], -12, 1e-4);
  EXPECT_NEAR(up[0], 0, 1e-5);  // the orbit's up is perpendicular to the view direction
  EXPECT_NEAR(up[1], 1, 1e-5);
  EXPECT_NEAR(up[2], 0, 1e-5);

  // A camera that follows its nodes looks from its eye to its target with the world's up: the
  // picture's right is level, so the point above the eye lands straight up on the screen. A
  // view straight down has -z up on the screen. The up vector it holds plays no part.
  struct Case {
    double eye[3], target[3], above[3];
  } cases[] = {
      {{3, 5, 9}, {1, 1, 1}, {0, 1, 0}},
      {{-7, 2, -4}, {2, 6, 1}, {0, 1, 0}},
      {{0, 10, 0}, {0, 0, 0}, {0, 0, -1}},
      {{2, -8, 1}, {2, 3, 1}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.eye[0] << "," << c.eye[1] << "," << c.eye[2]);
    OrbitCamera still;
    still.eye->position = {c.eye[0], c.eye[1], c.eye[2]};
    still.target->position = {c.target[0], c.target[1], c.target[2]};
    still.up = Vector(1, 0, 0);
    ASSERT_TRUE(still.followsNodes);
    glLoadIdentity();
    still.Look();
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    Transform(m, still.target->position.data(), target);
    const double length = std::sqrt((c.eye[0] - c.target[0]) * (c.eye[0] - c.target[0]) +
                                    (c.eye[1] - c.target[1]) * (c.eye[1] - c.target[1]) +
                                    (c.eye[2] - c.target[2]) * (c.eye[2] - c.target[2]));
    EXPECT_NEAR(target[0], 0, 1e-4);
    EXPECT_NEAR(target[1], 0, 1e-4);
    EXPECT_NEAR(target[2], -length, 1e-4);
    const double abovePoint[3] = {c.eye[0] + c.above[0], c.eye[1] + c.above[1], c.eye[2] + c.above[2]};
    Transform(m, abovePoint, up);
    EXPECT_NEAR(up[0], 0, 1e-5);
    EXPECT_GT(up[1], 0.1);
  }

  Sys().MakeCurrent(nullptr, nullptr);
  Sys().DeleteContext(rc);
  Sys().ReleaseDC(hwnd, dc);
  Sys().DestroyWindow(hwnd);
  Sys().UnregisterClass(cls.c_str());
}

}  // namespace
