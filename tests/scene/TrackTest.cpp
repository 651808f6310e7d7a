// Keyframe tracks: key binding, frame lookup and baking of vector and rotation splines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "scene/Track.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void ExpectError(const std::function<void()>& f, const char* text) {
  try {
    f();
    ADD_FAILURE() << "expected \"" << text << "\"";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), text);
  }
}

void ExpectVec(const Vector& v, double x, double y, double z, double tol = 1e-5) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

void ExpectQuat(const Quaternion& q, double x, double y, double z, double w, double tol = 1e-5) {
  EXPECT_NEAR(q.x, x, tol);
  EXPECT_NEAR(q.y, y, tol);
  EXPECT_NEAR(q.z, z, tol);
  EXPECT_NEAR(q.w, w, tol);
}

struct VecKey {
  std::uint32_t frame;
  double x, y, z;
  float tension = 0, continuity = 0, bias = 0, easeTo = 0, easeFrom = 0;
};

Track MakeVectorTrack(const std::vector<VecKey>& keys, std::uint32_t frameCount) {
  Track track(static_cast<std::uint32_t>(keys.size()), frameCount, kTrackVector);
  for (std::uint32_t i = 0; i < keys.size(); ++i) {
    TrackFrame& r = track.SetKey(i, keys[i].frame);
    r.value = Vector(float(keys[i].x), float(keys[i].y), float(keys[i].z));
    r.tension = keys[i].tension;
    r.continuity = keys[i].continuity;
    r.bias = keys[i].bias;
    r.easeTo = keys[i].easeTo;
    r.easeFrom = keys[i].easeFrom;
  }
  track.Bake();
  return track;
}

// ---- reference spline, written out from the Kochanek-Bartels formulas in plain doubles ----

struct D3 {
  double v[3];
};

double RefEase(double x, double a, double b) {
  if (a + b == 0) return x;
  if (a + b > 1) {
    const double s = a + b;
    a /= s;
    b /= s;
  }
  const double k = 1 / (2 - a - b);
  if (x < a) return k / a * x * x;
  if (x < 1 - b) return k * (2 * x - a);
  return 1 - k / b * (1 - x) * (1 - x);
}

// Value of the reference spline at frame f, f between the first and the last key.
D3 ReferenceValue(const std::vector<VecKey>& keys, std::uint32_t f) {
  const size_t n = keys.size();
  std::vector<D3> p(n), in(n), out(n);
  for (size_t i = 0; i < n; ++i) p[i] = {{keys[i].x, keys[i].y, keys[i].z}};
  for (int c = 0; c < 3; ++c) {
    if (n == 2) {
      out[0].v[c] = (1 - keys[0].tension) * (p[1].v[c] - p[0].v[c]);
      in[1].v[c] = (1 - keys[1].tension) * (p[1].v[c] - p[0].v[c]);
      continue;
    }
    for (size_t i = 1; i + 1 < n; ++i) {
      const double Np = keys[i - 1].frame, Ni = keys[i].frame, Nn = keys[i + 1].frame;
      const double T = keys[i].tension, C = keys[i].continuity, B = keys[i].bias;
      double fp = (Ni - Np) / (0.5 * (Nn - Np)), fn = (Nn - Ni) / (0.5 * (Nn - Np));
      fp = fp + std::fabs(C) * (1 - fp);
      fn = fn + std::fabs(C) * (1 - fn);
      const double back = p[i].v[c] - p[i - 1].v[c], ahead = p[i + 1].v[c] - p[i].v[c];
      in[i].v[c] = fp * 0.5 * (1 - T) * ((1 - C) * (1 + B) * back + (1 + C) * (1 - B) * ahead);
      out[i].v[c] = fn * 0.5 * (1 - T) * ((1 + C) * (1 + B) * back + (1 - C) * (1 - B) * ahead);
    }
    const double N0 = keys[0].frame, N1 = keys[1].frame, N2 = keys[2].frame;
    const double d0 = 0.75 - (N1 - N0) / (2 * (N2 - N0));
    out[0].v[c] = (1 - keys[0].tension) *
                  (1.5 * ((p[1].v[c] - p[0].v[c]) - 0.5 * (p[2].v[c] - p[0].v[c])) + d0 * (p[2].v[c] - p[0].v[c]));
    const size_t L = n - 1;
    const double NL = keys[L].frame, NL1 = keys[L - 1].frame, NL2 = keys[L - 2].frame;
    const double dL = 0.75 - (NL - NL1) / (2 * (NL - NL2));
    in[L].v[c] = (1 - keys[L].tension) *
                 (1.5 * ((p[L].v[c] - p[L - 1].v[c]) - 0.5 * (p[L].v[c] - p[L - 2].v[c])) + dL * (p[L].v[c] - p[L - 2].v[c]));
  }
  size_t i = 0;
  while (i + 2 < n && f >= keys[i + 1].frame) ++i;
  if (f >= keys[n - 1].frame) return p[n - 1];
  const double span = keys[i + 1].frame - keys[i].frame;
  const double s = RefEase((f - keys[i].frame) / span, keys[i].easeFrom, keys[i + 1].easeTo);
  const double h1 = 2 * s * s * s - 3 * s * s + 1, h2 = 3 * s * s - 2 * s * s * s;
  const double h3 = s * s * s - 2 * s * s + s, h4 = s * s * s - s * s;
  D3 r;
  for (int c = 0; c < 3; ++c)
    r.v[c] = h1 * p[i].v[c] + h2 * p[i + 1].v[c] + h3 * out[i].v[c] + h4 * in[i + 1].v[c];
  return r;
}

TEST(TrackTest, ConstructionAndKeyErrors) {
  ExpectError([] { Track t(0, 10, kTrackVector); }, "invalid number of keys or frames for a track.");
  ExpectError([] { Track t(2, 0, kTrackRotation); }, "invalid number of keys or frames for a track.");

  Track t(2, 10, kTrackVector);
  // The key index is checked before the frame.
  ExpectError([&] { t.SetKey(2, 0); }, "Track: Invalid keyframe index.");
  ExpectError([&] { t.SetKey(2, 10); }, "Track: Invalid keyframe index.");
  ExpectError([&] { t.SetKey(1, 10); }, "Track: Frame exceeds the number of frames in the scene!");
  EXPECT_EQ(t.GetFrame(3).frame, -1);
  TrackFrame& r = t.SetKey(1, 7);
  EXPECT_EQ(&r, &t.SetKey(1, 7));
  EXPECT_EQ(r.frame, 7);
  EXPECT_EQ(t.GetKeyFrames()[1], 7u);
}

TEST(TrackTest, OneKeyFillsEveryFrameAndLookupClamps) {
  Track t(1, 10, kTrackVector);
  TrackFrame& key = t.SetKey(0, 5);
  key.value = Vector(1, 2, 3);
  key.tension = 0.25f;
  t.Bake();
  for (std::uint32_t f = 0; f < 10; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(t.GetFrame(f).value, Vector(1, 2, 3));
    EXPECT_EQ(t.GetFrame(f).frame, 5);
    EXPECT_EQ(t.GetFrame(f).tension, 0.25f);
  }
  EXPECT_EQ(&t.GetFrame(9), &t.GetFrame(5));
  EXPECT_NE(&t.GetFrame(4), &t.GetFrame(5));  // frames before the key are copies
  ExpectError([&] { t.GetFrame(10); }, "no such frame!");
  t.Reset();
  ExpectError([&] { t.GetFrame(0); }, "no such frame!");
  t.Bake();  // an emptied track bakes to nothing
}

TEST(TrackTest, EaseCurve) {
  struct Case {
    double x, a, b, want;
  } cases[] = {
      {0.3, 0, 0, 0.3},        {0.25, 0.5, 0.5, 0.125}, {0.5, 0.5, 0.5, 0.5},  {0.75, 0.5, 0.5, 0.875},
      {0.25, 1, 1, 0.125},     {0.5, 1, 1, 0.5},        {0.1, 0.2, 0, 0.1 * 0.1 / (1.8 * 0.2)},
      {0.5, 0.2, 0, (1.0 - 0.2) / 1.8},                 {0.9, 0, 0.3, 1 - (0.1 * 0.1) / (1.7 * 0.3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.a << " " << c.b);
    EXPECT_NEAR(Ease(c.x, c.a, c.b), c.want, 1e-12);
  }
}

TEST(TrackTest, TwoKeyVectorTrack) {
  const Track plain = MakeVectorTrack({{0, 0, 0, 0}, {10, 10, 0, 0}}, 12);
  ExpectVec(plain.GetFrame(0).outTangent, 10, 0, 0);
  ExpectVec(plain.GetFrame(10).inTangent, 10, 0, 0);
  ExpectVec(plain.GetFrame(5).value, 5, 0, 0);
  ExpectVec(plain.GetFrame(11).value, 10, 0, 0);  // after the last key

  // Tension, ease and a key past frame 0, checked against the reference at every frame.
  std::vector<VecKey> keys = {{3, 1, -2, 4}, {17, -5, 6, 0.5}};
  keys[0].tension = 0.4f;
  keys[1].tension = -0.3f;
  keys[0].easeFrom = 0.3f;
  keys[1].easeTo = 0.6f;
  const Track t = MakeVectorTrack(keys, 20);
  ExpectVec(t.GetFrame(0).value, 1, -2, 4);  // before the first key
  for (std::uint32_t f = 3; f < 20; ++f) {
    SCOPED_TRACE(f);
    const D3 want = ReferenceValue(keys, f);
    ExpectVec(t.GetFrame(f).value, want.v[0], want.v[1], want.v[2], 1e-4);
  }
}

TEST(TrackTest, FiveKeyVectorTrackMatchesReference) {
  std::vector<VecKey> keys = {
      {0, 0, 0, 0}, {4, 3, 1, -1}, {10, 5, -2, 0}, {13, -1, 4, 2}, {25, 2, 2, 2},
  };
  keys[1].tension = 0.5f;
  keys[1].bias = -0.4f;
  keys[2].continuity = 0.6f;
  keys[3].continuity = -0.3f;
  keys[3].bias = 0.7f;
  keys[4].tension = 0.2f;
  keys[0].easeFrom = 0.5f;
  keys[1].easeTo = 0.7f;  // sum above 1: both scaled down
  keys[2].easeFrom = 0.25f;
  const Track t = MakeVectorTrack(keys, 30);
  for (std::uint32_t f = 0; f < 30; ++f) {
    SCOPED_TRACE(f);
    const D3 want = ReferenceValue(keys, f);
    ExpectVec(t.GetFrame(f).value, want.v[0], want.v[1], want.v[2], 1e-4);
  }
  // Keys land exactly on their values.
  for (const VecKey& k : keys) ExpectVec(t.GetFrame(k.frame).value, k.x, k.y, k.z, 1e-6);
}

TEST(TrackTest, TcbParametersShapeTheMiddleTangents) {
  // Keys at x = 0, 10, 30; the middle key sees 10 behind and 20 ahead.
  struct Case {
    const char* name;
    std::uint32_t nextFrame;
    float t, c, b;
    double in, out;
  } cases[] = {
      {"plain", 20, 0, 0, 0, 15, 15},      {"tension 1", 20, 1, 0, 0, 0, 0},
      {"bias 1", 20, 0, 0, 1, 10, 10},     {"bias -1", 20, 0, 0, -1, 20, 20},
      {"continuity 1", 20, 0, 1, 0, 20, 10}, {"continuity -1", 20, 0, -1, 0, 10, 20},
      // Uneven spacing (10 frames behind, 20 ahead) scales in by 2/3 and out by 4/3.
      {"uneven", 30, 0, 0, 0, 10, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<VecKey> keys = {{0, 0, 0, 0}, {10, 10, 0, 0}, {c.nextFrame, 30, 0, 0}};
    keys[1].tension = c.t;
    keys[1].continuity = c.c;
    keys[1].bias = c.b;
    const Track track = MakeVectorTrack(keys, 31);
    ExpectVec(track.GetFrame(10).inTangent, c.in, 0, 0);
    ExpectVec(track.GetFrame(10).outTangent, c.out, 0, 0);
  }
}

TEST(TrackTest, EvenCollinearKeysGiveAStraightLine) {
  const Track t = MakeVectorTrack({{0, 0, 0, 0}, {10, 10, 0, 0}, {20, 20, 0, 0}}, 21);
  ExpectVec(t.GetFrame(0).outTangent, 10, 0, 0);
  ExpectVec(t.GetFrame(20).inTangent, 10, 0, 0);
  for (std::uint32_t f = 0; f <= 20; ++f) ExpectVec(t.GetFrame(f).value, f, 0, 0);
}

TEST(TrackTest, KeysSharingAFrameAndKeysOutOfOrderWriteNothing) {
  // Keys 1 and 2 share frame 5 (and its record): the empty segment between them writes nothing.
  Track t(3, 12, kTrackVector);
  t.SetKey(0, 0).value = Vector(0, 0, 0);
  t.SetKey(1, 5).value = Vector(5, 0, 0);
  t.SetKey(2, 5).value = Vector(5, 0, 0);
  t.Bake();
  EXPECT_EQ(t.GetFrame(5).value, Vector(5, 0, 0));
  EXPECT_EQ(t.GetFrame(11).value, Vector(5, 0, 0));

  // A key bound below its predecessor gives a negative span, which is skipped rather
  // than run over the frame array.
  Track bad(2, 8, kTrackVector);
  bad.SetKey(0, 6).value = Vector(1, 1, 1);
  bad.SetKey(1, 2).value = Vector(2, 2, 2);
  bad.Bake();
  EXPECT_EQ(bad.GetFrame(6).value, Vector(1, 1, 1));
  EXPECT_EQ(&bad.GetFrame(7), &bad.GetFrame(2));  // clamped to the last key's frame
}

TEST(TrackTest, ThreeKeysOnTheFirstOrLastFrameKeepTheTrackFinite) {
  // Samples clamped to the scene's last frame (or sub-frame samples) put several keys on one
  // frame. The spacing of the end keys' neighbours is then zero: the track must still give
  // finite values, running between the distinct frames' values.
  const std::vector<std::vector<VecKey>> cases = {
      {{0, 0, 0, 0}, {10, 4, 0, 0}, {10, 4, 0, 0}, {10, 4, 0, 0}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {10, 4, 0, 0}},
      {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 2, 0, 0}, {5, 3, 0, 0}, {10, 4, 0, 0}, {10, 5, 0, 0}, {10, 6, 0, 0}},
      {{0, 0, 0, 0}, {5, 2, 0, 0}, {5, 2, 0, 0}, {5, 2, 0, 0}, {10, 4, 0, 0}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    const Track t = MakeVectorTrack(cases[c], 11);
    for (std::uint32_t f = 0; f <= 10; ++f) {
      const TrackFrame& r = t.GetFrame(f);
      ASSERT_TRUE(std::isfinite(r.value.x) && std::isfinite(r.value.y) && std::isfinite(r.value.z)) << "frame " << f;
      EXPECT_GE(r.value.x, -1.0f) << f;
      EXPECT_LE(r.value.x, 7.0f) << f;
    }
  }
}

Track MakeRotationTrack(const std::vector<std::uint32_t>& frames, const std::vector<Quaternion>& rotations,
                        const std::vector<float>& angles, float tension = 0) {
  Track t(static_cast<std::uint32_t>(frames.size()), frames.back() + 1, kTrackRotation);
  for (std::uint32_t i = 0; i < frames.size(); ++i) {
    TrackFrame& r = t.SetKey(i, frames[i]);
    r.rotation = rotations[i];
    r.axisAngle[0] = 0;
    r.axisAngle[1] = 1;
    r.axisAngle[2] = 0;
    r.axisAngle[3] = angles[i];
    r.tension = tension;
  }
  t.Bake();
  return t;
}

TEST(TrackTest, RotationTrackOfIdentityKeys) {
  const Quaternion id = Quaternion::identity();
  const Track t = MakeRotationTrack({0, 4, 9, 15}, {id, id, id, id}, {0, 0, 0, 0}, 0.3f);
  for (std::uint32_t f = 0; f < 16; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(t.GetFrame(f).rotation, id);
  }
}

TEST(TrackTest, TwoRotationKeysWithoutTcbFollowTheGreatArc) {
  const Quaternion a = Quaternion::identity();
  const Quaternion b = Quaternion::fromAxisAngle(0, 1, 0, static_cast<float>(kPi / 2));
  const Track t = MakeRotationTrack({0, 10}, {a, b}, {0, static_cast<float>(kPi / 2)});
  for (std::uint32_t f = 0; f <= 10; ++f) {
    SCOPED_TRACE(f);
    const double h = kPi / 4 * f / 10.0;
    ExpectQuat(t.GetFrame(f).rotation, 0, std::sin(h), 0, std::cos(h), 1e-5);
  }
  // The controls of an untensioned pair are the keys themselves.
  ExpectQuat(t.GetFrame(0).outControl, a.x, a.y, a.z, a.w, 1e-6);
  ExpectQuat(t.GetFrame(10).inControl, b.x, b.y, b.z, b.w, 1e-6);
}

TEST(TrackTest, SteadyTurnThroughMiddleKeysKeepsItsSpeed) {
  // Keys turning about y at one radian per 10 frames, evenly and unevenly spaced: the
  // spacing factors of the middle key cancel its controls and the turn stays uniform.
  const std::vector<std::vector<std::uint32_t>> spacings = {{0, 10, 20}, {0, 10, 30}, {0, 5, 20, 25}};
  for (const auto& frames : spacings) {
    SCOPED_TRACE(frames[1]);
    std::vector<Quaternion> rotations;
    std::vector<float> angles;
    for (std::uint32_t f : frames) {
      angles.push_back(f / 10.0f);
      rotations.push_back(Quaternion::fromAxisAngle(0, 1, 0, f / 10.0f));
    }
    const Track t = MakeRotationTrack(frames, rotations, angles);
    for (std::uint32_t f = 0; f <= frames.back(); ++f) {
      SCOPED_TRACE(f);
      const double h = f / 20.0;
      ExpectQuat(t.GetFrame(f).rotation, 0, std::sin(h), 0, std::cos(h), 2e-5);
    }
  }
}

TEST(TrackTest, RotationControlsFromTensionAndFullTurnJump) {
  // With tension 1 the outgoing control of the first key is Q0 * exp(G / 2), G being the
  // log difference to the next key; angles more than a full turn apart replace G with
  // pi/2 times the next key's axis.
  struct Case {
    const char* name;
    float angle;
    double halfLog;  // the y of G / 2
  } cases[] = {
      {"ordinary", 1.0f, 0.25},
      {"full-turn jump", 7.0f, kPi / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Quaternion b = Quaternion::fromAxisAngle(0, 1, 0, c.angle);
    const Track t = MakeRotationTrack({0, 8}, {Quaternion::identity(), b}, {0, c.angle}, 1.0f);
    ExpectQuat(t.GetFrame(0).outControl, 0, std::sin(c.halfLog), 0, std::cos(c.halfLog), 1e-6);
    const Quaternion wantIn = b * Quaternion(0, static_cast<float>(-std::sin(c.halfLog)), 0,
                                             static_cast<float>(std::cos(c.halfLog)));
    ExpectQuat(t.GetFrame(8).inControl, wantIn.x, wantIn.y, wantIn.z, wantIn.w, 1e-6);
    // Tension moves the in-between frames off the plain arc but keeps the keys.
    ExpectQuat(t.GetFrame(0).rotation, 0, 0, 0, 1, 1e-6);
    ExpectQuat(t.GetFrame(8).rotation, b.x, b.y, b.z, b.w, 1e-6);
  }
}

TEST(TrackTest, DeepCopyAndEquality) {
  const Track a = MakeVectorTrack({{0, 0, 0, 0}, {6, 1, 2, 3}}, 8);
  Track b = a;
  EXPECT_EQ(a, b);
  b.SetKey(1, 6).value.x = 9;
  EXPECT_NE(a, b);
  EXPECT_EQ(a.GetFrame(6).value.x, 1.0f);
  b = a;
  EXPECT_EQ(a, b);
  Track c(2, 9, kTrackVector);
  EXPECT_NE(a, c);
}

}  // namespace
