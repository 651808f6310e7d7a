// The effect base: setters and their bounds, mode acknowledgement and the base mouse
// handler that moves the orbit camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#include "base/Error.h"
#include "fx/FX.h"

namespace {

// Radians per degree. The effect keeps its drag angles in degrees while the camera keeps radians,
// so the tests convert between them.
constexpr double kDeg = 0.017453292519943295;

// Minimal concrete effect; exposes the base's mouse-drag state for inspection.
class ProbeFx : public FX {
 public:
  void Load(const char*) override {}
  void SetStates() override {}
  void SetProjection(std::uint32_t, std::uint32_t) override {}
  void Render(std::uint32_t) override {}

  using FX::azimuthBase;
  using FX::elevationBase;
  using FX::mouseAzimuth;
  using FX::mouseElevation;
  using FX::panX;
  using FX::panY;
  using FX::pressX;
  using FX::pressY;
  using FX::zoom;
};

// Checks the whole message, not just that something was thrown. Exceptions of other types are not
// caught here and fail the test on their own.
void ExpectError(const std::function<void()>& f, const char* text) {
  try {
    f();
    ADD_FAILURE() << "expected \"" << text << "\"";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), text);
  }
}

// Packs the position the way window messages carry it, x in the low word and y in the high word.
// The casts keep the low 16 bits, so a negative coordinate would stay intact as a signed 16-bit
// value.
MSG Mouse(UINT message, WPARAM wParam, int x = 0, int y = 0) {
  MSG m;
  m.message = message;
  m.wParam = wParam;
  m.lParam = MAKELPARAM(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
  return m;
}

// The wheel movement goes in the high word and the key bits in the low word. A delta of -120
// becomes 0xFF88, to be read back as signed.
WPARAM Wheel(int delta, std::uint16_t keys) { return MAKEWPARAM(keys, static_cast<std::uint16_t>(delta)); }

// An effect whose camera looks at the origin from (10, 0, 0).
std::unique_ptr<ProbeFx> FxAtTen() {
  auto fx = std::make_unique<ProbeFx>();
  fx->GetCamera().eye->position = {10, 0, 0};
  // Must follow the placing of the eye, because the orbit's distance of 10 is worked out from the
  // two nodes.
  fx->GetCamera().InitFromNodes();
  return fx;
}

TEST(FXTest, ConstructedState) {
  ProbeFx fx;
  EXPECT_EQ(fx.GetName(), nullptr);
  EXPECT_EQ(fx.GetParameter(), nullptr);
  EXPECT_EQ(fx.GetLength(), 0);
  EXPECT_EQ(fx.GetMode(), 0u);
  EXPECT_EQ(fx.GetModeCount(), 0u);
  EXPECT_EQ(fx.GetAlpha(), 1.0f);
  EXPECT_FALSE(fx.HasModeChanged());
  EXPECT_EQ(fx.zoom, 0.0);
  EXPECT_EQ(fx.GetCamera().up, Vector(0, 1, 0));
}

TEST(FXTest, NameAndParameterAreOwnedCopies) {
  ProbeFx fx;
  char buffer[16];
  std::strcpy(buffer, "Film");
  fx.SetName(buffer);
  // The buffer is reused while the name is still needed, so a setter that kept the pointer would
  // now show the wrong name.
  std::strcpy(buffer, "film.jpg");
  fx.SetParameter(buffer);
  buffer[0] = 'X';
  EXPECT_STREQ(fx.GetName(), "Film");
  EXPECT_STREQ(fx.GetParameter(), "film.jpg");

  ExpectError([&] { fx.SetName(nullptr); }, "FX: Null name.");
  ExpectError([&] { fx.SetName(""); }, "FX: Null name.");
  ExpectError([&] { fx.SetParameter(nullptr); }, "FX: Null parameter.");
  ExpectError([&] { fx.SetParameter(""); }, "FX: Null parameter.");
  // A refused value must leave the earlier one in place.
  EXPECT_STREQ(fx.GetName(), "Film");
  EXPECT_STREQ(fx.GetParameter(), "film.jpg");
  // One space is not an empty string and is accepted, so no trimming takes place.
  fx.SetParameter(" ");
  EXPECT_STREQ(fx.GetParameter(), " ");
}

// Seconds become whole milliseconds by dropping the fraction: 0.0019 s is 1.9 ms and gives 1. A
// tiny positive length such as 0.0009 s is valid even though it ends up as 0.
TEST(FXTest, LengthBounds) {
  struct Case {
    double seconds;
    std::int32_t want;
  } cases[] = {
      {5.4, 5400},
      {0.0009, 0},
      {1.0, 1000},
      {0.0019, 1},
      // Beyond the 32-bit millisecond range the length stays at the largest value.
      {1e12, std::numeric_limits<std::int32_t>::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    ProbeFx fx;
    fx.SetLength(c.seconds);
    EXPECT_EQ(fx.GetLength(), c.want);
  }
  ProbeFx fx;
  fx.SetLength(2.5);
  // NaN makes every ordered comparison false, so it is listed to hold the range check to a form
  // that refuses it. The earlier 2500 ms must survive each attempt.
  for (double bad : {0.0, -0.0, -3.0, std::nan("")}) {
    SCOPED_TRACE(bad);
    ExpectError([&] { fx.SetLength(bad); }, "FX: Invalid length range.");
    EXPECT_EQ(fx.GetLength(), 2500);
  }
}

TEST(FXTest, ModeBoundsAndAcknowledgement) {
  ProbeFx fx;
  fx.SetMode(0);  // always accepted, even with no modes
  ExpectError([&] { fx.SetMode(1); }, "FX: Invalid mode to set.");
  fx.SetModeCount(3);
  fx.SetMode(3);
  EXPECT_EQ(fx.GetMode(), 3u);
  ExpectError([&] { fx.SetMode(4); }, "FX: Invalid mode to set.");
  EXPECT_EQ(fx.GetMode(), 3u);
  EXPECT_TRUE(fx.HasModeChanged());
  fx.AcknowledgeMode();
  EXPECT_FALSE(fx.HasModeChanged());
  // Setting the mode that is already acknowledged does not count as a change, while the different
  // mode after it does.
  fx.SetMode(3);
  EXPECT_FALSE(fx.HasModeChanged());
  fx.SetMode(1);
  EXPECT_TRUE(fx.HasModeChanged());
}

TEST(FXTest, AlphaBounds) {
  ProbeFx fx;
  // The order matters: 0.25 comes last, and the refused values below are checked to leave exactly
  // that value behind.
  for (float ok : {0.0f, 1.0f, 0.25f}) {
    fx.SetAlpha(ok);
    EXPECT_EQ(fx.GetAlpha(), ok);
  }
  for (float bad : {1.0001f, -0.0001f, -1.0f, 2.0f}) {
    SCOPED_TRACE(bad);
    ExpectError([&] { fx.SetAlpha(bad); }, "FX :: Invalid alpha value");
    EXPECT_EQ(fx.GetAlpha(), 0.25f);
  }
}

TEST(FXTest, ResetClearsBaseFieldsAndDefaultHooksDoNothing) {
  auto fx = FxAtTen();
  fx->SetName("Grid");
  fx->SetParameter("grid.jpg");
  fx->SetLength(3);
  fx->SetModeCount(2);
  fx->SetMode(2);
  fx->AcknowledgeMode();
  fx->SetAlpha(0.5f);
  // The press and the wheel notch give the mouse fields values other than zero, so that Reset has
  // something to clear.
  fx->OnMouse(Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 4, 5));
  fx->OnMouse(Mouse(WM_MOUSEWHEEL, Wheel(120, 0)));

  // A copy and not a reference, since a reference would follow the effect's camera and equal it
  // whatever happened.
  const OrbitCamera camera = fx->GetCamera();
  fx->Restart();
  fx->OnKey(0x1E);
  EXPECT_EQ(fx->GetCamera(), camera);
  EXPECT_EQ(fx->GetMode(), 2u);
  EXPECT_FALSE(fx->HasModeChanged());

  fx->Reset();
  EXPECT_EQ(fx->GetName(), nullptr);
  EXPECT_EQ(fx->GetParameter(), nullptr);
  EXPECT_EQ(fx->GetLength(), 0);
  EXPECT_EQ(fx->GetMode(), 0u);
  EXPECT_EQ(fx->GetModeCount(), 0u);
  EXPECT_EQ(fx->GetAlpha(), 1.0f);
  EXPECT_FALSE(fx->HasModeChanged());
  EXPECT_EQ(fx->pressX, 0);
  EXPECT_EQ(fx->pressY, 0);
  EXPECT_EQ(fx->zoom, 0.0);
  EXPECT_EQ(fx->GetCamera(), camera);  // the camera is not part of the reset
}

TEST(FXTest, LeftDragOrbitsAndReleaseKeepsTheAngles) {
  auto fx = FxAtTen();
  fx->OnMouse(Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 100, 200));
  EXPECT_EQ(fx->pressX, 100);
  EXPECT_EQ(fx->pressY, 200);
  // 60 pixels right and 30 down: -10 degrees of azimuth, +10 of elevation.
  fx->OnMouse(Mouse(WM_MOUSEMOVE, MK_LBUTTON, 160, 230));
  // Sideways, 6 pixels make one degree and moving right lowers the azimuth: 60 / 6 = 10.
  // Vertically, 3 pixels make one degree: 30 / 3 = 10.
  EXPECT_DOUBLE_EQ(fx->mouseAzimuth, -10.0);
  EXPECT_DOUBLE_EQ(fx->mouseElevation, 10.0);
  const OrbitCamera& cam = fx->GetCamera();
  EXPECT_NEAR(cam.currentAzimuth, -10 * kDeg, 1e-12);
  EXPECT_NEAR(cam.currentElevation, 10 * kDeg, 1e-12);
  // The eye stays on a sphere of radius 10 about the target. With both angles at 10 degrees in
  // size, its height is about 1.736 and its z about 1.710.
  EXPECT_NEAR(cam.eye->position[1], 10 * std::sin(10 * kDeg), 1e-5);
  EXPECT_NEAR(cam.eye->position[2], std::sin(10 * kDeg) * std::cos(10 * kDeg) * 10, 1e-5);

  fx->OnMouse(Mouse(WM_LBUTTONUP, 0, 160, 230));
  // The kept angles are whole degrees, which is why a release can drop a fraction.
  EXPECT_EQ(fx->azimuthBase, -10);
  EXPECT_EQ(fx->elevationBase, 10);
  // The next drag starts from the kept angles.
  fx->OnMouse(Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 0, 0));
  fx->OnMouse(Mouse(WM_MOUSEMOVE, MK_LBUTTON, 6, 0));
  // The 6 pixels take one degree off the kept -10.
  EXPECT_DOUBLE_EQ(fx->mouseAzimuth, -11.0);
  EXPECT_DOUBLE_EQ(fx->mouseElevation, 10.0);
  // A release after a fractional angle keeps the angle truncated toward zero.
  fx->OnMouse(Mouse(WM_MOUSEMOVE, MK_LBUTTON, 4, 1));
  // Drags are measured from the press point and not from the previous move. The position (4, 1)
  // therefore gives -10 - 4/6 and 10 + 1/3, with nothing left over from the move to (6, 0).
  fx->OnMouse(Mouse(WM_LBUTTONUP, 0, 4, 1));
  EXPECT_EQ(fx->azimuthBase, -10);  // -10.666...
  EXPECT_EQ(fx->elevationBase, 10);  // 10.333...
}

// One notch of 120 changes the distance by 2.5, and partial notches are dropped. The movement is
// scaled down from the whole signed wParam, so key bits pull a negative value toward zero: -120
// with a key becomes -119, which is no full notch, and -240 becomes -239, which is one. Positive
// values lose the key bits in the division and keep their notches.
TEST(FXTest, WheelNotchesWithAndWithoutKeyBits) {
  struct Case {
    const char* name;
    int delta;
    std::uint16_t keys;
    double zoom;
  } cases[] = {
      {"toward", -120, 0, -2.5},
      {"toward with control", -120, MK_CONTROL, 0.0},  // -119 after scaling
      {"away", 120, 0, 2.5},
      {"away with shift", 120, MK_SHIFT, 2.5},
      {"two notches toward", -240, 0, -5.0},
      {"two notches toward with shift", -240, MK_SHIFT, -2.5},
      {"half notch", 60, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fx = FxAtTen();
    fx->OnMouse(Mouse(WM_MOUSEWHEEL, Wheel(c.delta, c.keys)));
    EXPECT_DOUBLE_EQ(fx->zoom, c.zoom);
    EXPECT_DOUBLE_EQ(fx->GetCamera().currentDistance, 10 + c.zoom);
    EXPECT_NEAR(fx->GetCamera().eye->position[0], 10 + c.zoom, 1e-9);
  }
}

TEST(FXTest, MiddleDragPansEyeAndTarget) {
  auto fx = FxAtTen();
  fx->OnMouse(Mouse(WM_MBUTTONDOWN, MK_MBUTTON, 100, 100));
  fx->OnMouse(Mouse(WM_MOUSEMOVE, MK_MBUTTON, 118, 64));
  // 18 pixels make one unit, against the pointer's movement: 18 to the right gives -1 and 36
  // upward, which is -36, gives -2.
  EXPECT_DOUBLE_EQ(fx->panX, -1.0);
  EXPECT_DOUBLE_EQ(fx->panY, -2.0);
  const OrbitCamera& cam = fx->GetCamera();
  EXPECT_EQ(cam.offsetX, -1.0);
  EXPECT_EQ(cam.offsetY, -2.0);
  EXPECT_NEAR(cam.target->position[0], -1.0, 1e-12);
  EXPECT_NEAR(cam.target->position[1], -2.0, 1e-12);
  // Eye and target move by the same amount, so the viewing direction and the distance of 10 are
  // kept.
  EXPECT_NEAR(cam.eye->position[0], 9.0, 1e-9);
  EXPECT_NEAR(cam.eye->position[1], -2.0, 1e-9);
  // Every move while held shifts again.
  fx->OnMouse(Mouse(WM_MOUSEMOVE, MK_MBUTTON, 118, 64));
  // The pointer has not moved since the last message, yet the whole offset from the press point is
  // added a second time.
  EXPECT_NEAR(cam.target->position[0], -2.0, 1e-12);
  EXPECT_NEAR(cam.target->position[1], -4.0, 1e-12);
}

TEST(FXTest, MovesWithOtherButtonStatesAreIgnored) {
  // The button state must match exactly. Left together with Shift or with the middle button is no
  // drag, just like no button at all.
  for (WPARAM state : {WPARAM(MK_LBUTTON | MK_MBUTTON), WPARAM(0), WPARAM(MK_LBUTTON | MK_SHIFT),
                       WPARAM(MK_RBUTTON)}) {
    SCOPED_TRACE(state);
    auto fx = FxAtTen();
    // Taken before the press, so the test also shows that pressing alone leaves the camera where
    // it was.
    const OrbitCamera before = fx->GetCamera();
    fx->OnMouse(Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10));
    fx->OnMouse(Mouse(WM_MOUSEMOVE, state, 70, 40));
    EXPECT_EQ(fx->GetCamera(), before);
    EXPECT_EQ(fx->mouseAzimuth, 0.0);
    EXPECT_EQ(fx->panX, 0.0);
  }
}

TEST(FXTest, AnimatedCameraIgnoresTheMouse) {
  auto fx = FxAtTen();
  auto track = std::make_unique<Track>(1, 2, kTrackVector);
  track->SetKey(0, 0).value = Vector(10, 0, 0);
  track->Bake();
  // A track on the target alone is enough for the camera to count as animated; the eye has none
  // here.
  fx->GetCamera().target->positionTrack = std::move(track);
  ASSERT_TRUE(fx->GetCamera().IsAnimated());
  const OrbitCamera before = fx->GetCamera();

  fx->OnMouse(Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 10, 20));
  fx->OnMouse(Mouse(WM_MOUSEMOVE, MK_LBUTTON, 70, 50));
  fx->OnMouse(Mouse(WM_MBUTTONDOWN, MK_MBUTTON, 30, 40));
  fx->OnMouse(Mouse(WM_MOUSEMOVE, MK_MBUTTON, 90, 90));
  fx->OnMouse(Mouse(WM_MOUSEWHEEL, Wheel(-120, 0)));
  fx->OnMouse(Mouse(WM_LBUTTONUP, 0, 90, 90));
  // Both drags and the wheel notch would have moved a camera without tracks, as the tests above
  // show.
  EXPECT_EQ(fx->GetCamera(), before);
  EXPECT_EQ(fx->zoom, 0.0);
  EXPECT_EQ(fx->mouseAzimuth, 0.0);
  EXPECT_EQ(fx->mouseElevation, 0.0);
  EXPECT_EQ(fx->panX, 0.0);
  EXPECT_EQ(fx->panY, 0.0);
  // Presses and releases are still recorded.
  EXPECT_EQ(fx->pressX, 30);
  EXPECT_EQ(fx->pressY, 40);
  // The release stores the drag angle, which is still 0 because the moves before it were ignored.
  EXPECT_EQ(fx->azimuthBase, 0);
}

}  // namespace
