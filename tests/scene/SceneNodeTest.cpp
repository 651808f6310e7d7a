// Scene nodes: evaluation of their tracks, deep copy and equality.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "base/Error.h"
#include "scene/SceneNode.h"

namespace {

// Keys sit on the first and last frame, so 11 frames puts them at 0 and 10. Pass at least 2
// frames: with 1 both keys share frame 0, and with 0 the unsigned subtraction wraps.
std::unique_ptr<Track> VectorTrack(const Vector& from, const Vector& to, std::uint32_t frames) {
  auto t = std::make_unique<Track>(2, frames, kTrackVector);
  t->SetKey(0, 0).value = from;
  t->SetKey(1, frames - 1).value = to;
  t->Bake();
  return t;
}

// The end key states one turn twice, as a quaternion and as axis and angle about z, so change both
// together.
std::unique_ptr<Track> RotationTrack(float angle, std::uint32_t frames) {
  auto t = std::make_unique<Track>(2, frames, kTrackRotation);
  TrackFrame& k0 = t->SetKey(0, 0);
  k0.rotation = Quaternion::identity();
  TrackFrame& k1 = t->SetKey(1, frames - 1);
  k1.rotation = Quaternion::fromAxisAngle(0, 0, 1, angle);
  k1.axisAngle[2] = 1;
  k1.axisAngle[3] = angle;
  t->Bake();
  return t;
}

TEST(SceneNodeTest, ConstructedState) {
  const SceneNode n;
  Matrix identity;
  identity.setIdentity();
  EXPECT_TRUE(n.name.empty());
  EXPECT_EQ(n.position, (SceneNode::Double3{0, 0, 0}));
  // The scale factor starts at zero, not one, although both matrices start as identity.
  EXPECT_EQ(n.scaleFactor, (SceneNode::Double3{0, 0, 0}));
  EXPECT_EQ(n.transform, identity);
  EXPECT_EQ(n.rotationMatrix, identity);
  EXPECT_FALSE(n.HasTracks());
}

TEST(SceneNodeTest, EvaluateAppliesEachPresentTrack) {
  SceneNode n;
  // No track yields 7, so a position left unevaluated would show.
  n.position = {7, 7, 7};
  n.scale = {2, 4, 0.5};
  n.positionTrack = VectorTrack(Vector(0, 0, 0), Vector(10, -20, 30), 11);
  n.rotationTrack = RotationTrack(1.0f, 11);
  n.scaleTrack = VectorTrack(Vector(2, 4, 0.5f), Vector(4, 4, 2), 11);
  n.Evaluate(10);
  EXPECT_EQ(n.position, (SceneNode::Double3{10, -20, 30}));
  EXPECT_EQ(n.rotationMatrix, Quaternion::fromAxisAngle(0, 0, 1, 1.0f).toMatrix());
  // Each factor is the track's value divided by the static scale: 4/2 = 2, 4/4 = 1, 2/0.5 = 4.
  EXPECT_EQ(n.scaleFactor, (SceneNode::Double3{2, 1, 4}));
  n.Evaluate(0);
  EXPECT_EQ(n.position, (SceneNode::Double3{0, 0, 0}));
  EXPECT_EQ(n.scaleFactor, (SceneNode::Double3{1, 1, 1}));

  // A zero static scale component leaves the scale factor as it was.
  n.scale = {1, 0, 1};
  // The nonzero components would give 4/1 and 2/1, so keeping all three 9s shows that one zero
  // blocks the whole update.
  n.scaleFactor = {9, 9, 9};
  n.Evaluate(10);
  EXPECT_EQ(n.scaleFactor, (SceneNode::Double3{9, 9, 9}));

  try {
    // Eleven frames are numbered 0 to 10, which makes 11 the first one out of range.
    n.Evaluate(11);
    FAIL() << "no throw";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "no such frame!");
  }
}

TEST(SceneNodeTest, EvaluateWithoutTracksChangesNothing) {
  SceneNode n;
  n.position = {1, 2, 3};
  const SceneNode before = n;
  // With no track to ask, even this large frame number raises no error.
  n.Evaluate(12345);
  EXPECT_EQ(n, before);
}

TEST(SceneNodeTest, BakeTracksBakesEveryTrack) {
  SceneNode n;
  n.positionTrack = std::make_unique<Track>(2, 5, kTrackVector);
  n.positionTrack->SetKey(0, 0).value = Vector(0, 0, 0);
  n.positionTrack->SetKey(1, 4).value = Vector(4, 0, 0);
  n.scaleTrack = std::make_unique<Track>(1, 3, kTrackVector);
  // The only key is on the last frame, and baking must carry its value back to frame 0.
  n.scaleTrack->SetKey(0, 2).value = Vector(1, 1, 1);
  n.BakeTracks();
  EXPECT_NEAR(n.positionTrack->GetFrame(2).value.x, 2.0f, 1e-6);
  EXPECT_EQ(n.scaleTrack->GetFrame(0).value, Vector(1, 1, 1));
}

TEST(SceneNodeTest, CopyIsDeepAndEqualityComparesTracks) {
  SceneNode a;
  a.name = "Camera01";
  a.position = {1, 2, 3};
  a.transform.m[12] = 5;
  a.positionTrack = VectorTrack(Vector(0, 0, 0), Vector(1, 1, 1), 4);
  a.rotationTrack = RotationTrack(0.5f, 4);

  SceneNode b(a);
  EXPECT_EQ(a, b);
  EXPECT_NE(a.positionTrack.get(), b.positionTrack.get());
  // The edit goes through b alone; a's last frame must still read 1 afterwards.
  b.positionTrack->SetKey(1, 3).value.x = 42;
  EXPECT_NE(a, b);
  EXPECT_EQ(a.positionTrack->GetFrame(3).value.x, 1.0f);

  // Assignment reuses, creates and deletes the destination's tracks to match.
  SceneNode c;
  c.scaleTrack = VectorTrack(Vector(1, 1, 1), Vector(2, 2, 2), 3);
  Track* reused = nullptr;
  c.positionTrack = VectorTrack(Vector(), Vector(), 2);
  reused = c.positionTrack.get();
  c = a;
  EXPECT_EQ(c, a);
  EXPECT_EQ(c.positionTrack.get(), reused);
  EXPECT_TRUE(c.rotationTrack);
  EXPECT_FALSE(c.scaleTrack);

  SceneNode d = a;
  d.name = "Camera02";
  EXPECT_NE(d, a);
  // Equality is restored first, so the missing rotation track is the sole difference tested next.
  d = a;
  d.rotationTrack.reset();
  EXPECT_NE(d, a);

  c.Reset();
  EXPECT_EQ(c, SceneNode());
}

}  // namespace
