// The scene builder: a scene file's tree into a Scene. Keys of every controller kind with
// their frames and parameters, the Z-up to Y-up turn of points, axes and scales, cameras,
// lights, meshes, materials and maps, groups and the hierarchy, verbose output, a scene and
// its map from a pack, one real export, and hostile files refused with their messages.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ase/ASELoader.h"
#include "base/Error.h"
#include "resources/Slacker.h"
#include "scene/Scene.h"
#include "support/ScratchFiles.h"
#include "support/TempPack.h"

namespace {

using zephtest::CapturedStdout;
using zephtest::ScratchDir;
using zephtest::WriteText;

// The fixture directory comes in through the macro ZEPH_TEST_FIXTURES, which must expand to
// something a std::string can be built from. Names are given relative to its ase folder.
std::string Fixture(const std::string& name) { return std::string(ZEPH_TEST_FIXTURES) + "/ase/" + name; }

// Loads a file from disk, the script's chatter sent to standard error.
void LoadFile(const std::string& path, Scene& scene, bool verbose = false) {
  // Each call makes its own loader and drops it on return, so the Scene that a test inspects
  // afterwards has to stand without the loader that filled it.
  ASELoader loader;
  // The console and the verbosity are set before LoadASE, because the load itself does the
  // printing.
  loader.SetConsole(PerlHost::Console::StdErr);
  loader.SetVerbose(verbose);
  // A null pack as the third argument makes LoadASE read the scene from disk; the pack tests below
  // pass a pack there instead.
  loader.LoadASE(path.c_str(), &scene, nullptr);
}

// The message a scene text is refused with, or "(no error)".
std::string LoadError(const std::string& text) {
  // The scratch directory is declared first and so lives until the function returns. The scene
  // file is therefore still there during the whole load.
  ScratchDir dir;
  const std::string path = dir / "scene.ase";
  WriteText(path, text);
  Scene scene;
  // Only Error is turned into a message. An exception of another type passes through and fails the
  // calling test, so it can't be mistaken for a refusal by the loader.
  try {
    LoadFile(path, scene);
  } catch (const Error& e) {
    // The text is copied into the returned string here, before the exception object that holds it
    // is destroyed at the end of the handler.
    return e.what();
  }
  return "(no error)";
}

// Looks a mesh up by name and reports a failure that names it when there is none; the result is
// null in that case. It uses ADD_FAILURE because the fatal ASSERT macros can only stand in
// functions that return void.
Mesh* MeshNamed(Scene& scene, const std::string& name) {
  Mesh* mesh = scene.FindMesh(name);
  if (!mesh) ADD_FAILURE() << "no mesh " << name;
  return mesh;
}

// The comparison is absolute, within 1e-5 for each component, and doesn't tell -0 from 0. That
// matters because the turn to Y-up negates a component, which is often zero.
void ExpectVector(const Vector& v, float x, float y, float z, const std::string& what) {
  EXPECT_NEAR(v.x, x, 1e-5) << what;
  EXPECT_NEAR(v.y, y, 1e-5) << what;
  EXPECT_NEAR(v.z, z, 1e-5) << what;
}

// The four components are compared one by one, so q and -q count as different although they
// describe the same turn. The expected values must therefore carry the sign the loader produces.
// The tolerance can be widened for data that is itself rounded, as in the real export.
void ExpectQuaternion(const Quaternion& q, double x, double y, double z, double w, const std::string& what,
                      double tolerance = 1e-5) {
  EXPECT_NEAR(q.x, x, tolerance) << what;
  EXPECT_NEAR(q.y, y, tolerance) << what;
  EXPECT_NEAR(q.z, z, tolerance) << what;
  EXPECT_NEAR(q.w, w, tolerance) << what;
}

// The expected values are passed in the order in which a TCB key line lists them. EXPECT_FLOAT_EQ
// allows a few units in the last place, which near zero is practically nothing, so an expected 0
// has to be 0.
void ExpectTcb(const TrackFrame& key, float t, float c, float b, float easeTo, float easeFrom,
               const std::string& what) {
  EXPECT_FLOAT_EQ(key.tension, t) << what;
  EXPECT_FLOAT_EQ(key.continuity, c) << what;
  EXPECT_FLOAT_EQ(key.bias, b) << what;
  EXPECT_FLOAT_EQ(key.easeTo, easeTo) << what;
  EXPECT_FLOAT_EQ(key.easeFrom, easeFrom) << what;
}

// GoogleTest builds a new fixture object for each TEST_F, so the file is loaded again for every
// test and no test can see changes another made to the scene.
class AnimatedScene : public testing::Test {
 protected:
  void SetUp() override { LoadFile(Fixture("loader_animated.ase"), scene); }
  Scene scene;
};

// Follows the three TCB tracks of Box01 from key lines to baked frames. It checks where keys land,
// how values are turned, how rotations add up, and that the five parameters are picked from the
// right place on the line for each kind of key.
TEST_F(AnimatedScene, TcbKeysLandOnFramesWithTheirValuesAndParameters) {
  const SceneNode& box = *MeshNamed(scene, "Box01")->node;
  // The tracks are optional pointers, and all three are dereferenced below, so the test stops here
  // if one was not built.
  ASSERT_TRUE(box.positionTrack && box.rotationTrack && box.scaleTrack);

  // Ticks / 160 per frame: 1920 is frame 12; 20000 (frame 125) is held at the last frame, 99.
  const Track& position = *box.positionTrack;
  EXPECT_EQ(position.GetKind(), kTrackVector);
  // A scene with a last frame of 100 gives tracks of 100 frames, numbered 0 to 99. That is why a
  // key past the end is held at 99 and not at 100.
  EXPECT_EQ(position.GetFrameCount(), 100u);
  EXPECT_EQ(position.GetKeyFrames(), (std::vector<std::uint32_t>{0, 12, 99}));
  ExpectVector(position.GetFrame(0).value, 0, 0, 0, "key 0");
  // The file's point (10, 20, 30) becomes x = 10, y = its z = 30, z = minus its y = -20.
  ExpectVector(position.GetFrame(12).value, 10, 30, -20, "key 1, (x, z, -y)");
  ExpectVector(position.GetFrame(99).value, 5, 7, -6, "key 2");
  // Tension, continuity, bias, ease to and ease from follow the position.
  ExpectTcb(position.GetFrame(0), 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, "position key 0");
  ExpectTcb(position.GetFrame(12), -0.5f, 0.25f, 0.75f, 0.0f, 1.0f, "position key 1");

  // File axis (0, 0, 1) is (0, -1, 0) here; each key turns on from the one before it, so
  // angles 0.1, 0.2, 0.3 give 0.1, 0.3, 0.6 in all: (0, -sin h, 0, cos h), h = half of it.
  const Track& rotation = *box.rotationTrack;
  EXPECT_EQ(rotation.GetKind(), kTrackRotation);
  EXPECT_EQ(rotation.GetKeyFrames(), (std::vector<std::uint32_t>{0, 5, 10}));
  // Half of each running total: 0.1 / 2 = 0.05, (0.1 + 0.2) / 2 = 0.15 and (0.1 + 0.2 + 0.3) / 2 =
  // 0.3.
  const double halves[] = {0.05, 0.15, 0.3};
  const std::uint32_t frames[] = {0, 5, 10};
  for (int k = 0; k < 3; ++k)
    ExpectQuaternion(rotation.GetFrame(frames[k]).rotation, 0, -std::sin(halves[k]), 0, std::cos(halves[k]),
                     "rotation key " + std::to_string(k));
  const TrackFrame& second = rotation.GetFrame(5);
  // A key keeps two things. Its axisAngle is the key's own turn, here 0.2 about -y, while its
  // rotation is the total so far, 0.3. Code that takes one for the other would add the earlier
  // turns twice or not at all.
  EXPECT_FLOAT_EQ(second.axisAngle[1], -1.0f);
  EXPECT_FLOAT_EQ(second.axisAngle[3], 0.2f);
  // A rotation key's parameters come after its angle.
  ExpectTcb(rotation.GetFrame(0), 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, "rotation key 0");

  const Track& scale = *box.scaleTrack;
  EXPECT_EQ(scale.GetKind(), kTrackVector);
  EXPECT_EQ(scale.GetKeyFrames(), (std::vector<std::uint32_t>{0, 20}));
  // Scales go through the same (x, z, -y) turn as points, so a file scale of (1, 1, 1) ends with
  // -1 as its third value, and (2, 3, 4) becomes (2, 4, -3). Whoever uses these values has to
  // expect the negative sign.
  ExpectVector(scale.GetFrame(0).value, 1, 1, -1, "scale key 0");
  ExpectVector(scale.GetFrame(20).value, 2, 4, -3, "scale key 1");
  ExpectTcb(scale.GetFrame(0), 0.5f, -0.5f, 0.25f, 0.125f, 0.0625f, "scale key 0");

  // Baked: frames between keys are filled in, frames past the last key read it.
  EXPECT_GT(position.GetFrame(6).value.x, 0.0f);
  // The bounds are the x values of the keys at frames 0 and 12. Only being strictly between them
  // is asked for, so the test doesn't depend on the exact shape of the curve.
  EXPECT_LT(position.GetFrame(6).value.x, 10.0f);
  ExpectVector(scale.GetFrame(50).value, 2, 4, -3, "after the last scale key");
}

// Sphere01 carries the controller kinds without tension, continuity and the other parameters. The
// main risk here is numbers after the value on a Bezier line being taken for such parameters, and
// the first sampled rotation being applied on top of the node's own turn.
TEST_F(AnimatedScene, BezierAndSampledKeysHaveNoParametersAndSampledRotationStartsAtTheNodesTurn) {
  const SceneNode& sphere = *MeshNamed(scene, "Sphere01")->node;
  ASSERT_TRUE(sphere.positionTrack && sphere.rotationTrack && sphere.scaleTrack);

  // Bezier keys: the value is read, the tangents after it are not.
  const Track& position = *sphere.positionTrack;
  EXPECT_EQ(position.GetKeyFrames(), (std::vector<std::uint32_t>{0, 10}));
  ExpectVector(position.GetFrame(0).value, 1, 3, -2, "bezier key 0");
  ExpectVector(position.GetFrame(10).value, 4, 6, -5, "bezier key 1");
  // All five parameters must be zero: had the tangents that follow the value been read as
  // parameters, some of them would show up here.
  ExpectTcb(position.GetFrame(10), 0, 0, 0, 0, 0, "bezier key 1");
  ExpectVector(sphere.scaleTrack->GetFrame(0).value, 1, 3, -2, "bezier scale key");
  // A track with a single key is valid and keeps its one key; nothing is added at the end of the
  // scene.
  EXPECT_EQ(sphere.scaleTrack->GetKeyCount(), 1u);

  // The first sample is the node's own turn, as exporters write it: file axis (1, 0, 0) and
  // 0.7, that is 0.7 about (-1, 0, 0) here; the second turns on from it by 0.5 about -y.
  const Track& rotation = *sphere.rotationTrack;
  EXPECT_EQ(rotation.GetKeyFrames(), (std::vector<std::uint32_t>{0, 1}));
  const TrackFrame& first = rotation.GetFrame(0);
  // The expected quaternion is built from half the angle, 0.7 / 2 = 0.35. The minus sign comes
  // from the axis, which is (-1, 0, 0) after the turn.
  ExpectQuaternion(first.rotation, -std::sin(0.35), 0, 0, std::cos(0.35), "first sample");
  EXPECT_EQ(first.axisAngle[0], -1.0f);
  EXPECT_FLOAT_EQ(first.axisAngle[3], 0.7f);
  // The new turn is the left factor and the turn so far the right one. The two axes differ (y and
  // x), so swapping the factors would give another quaternion; this makes the check sensitive to
  // the order, unlike the Box01 keys, which share one axis.
  const Quaternion both = Quaternion::multiply(Quaternion::fromAxisAngle(0, -1, 0, 0.5f), first.rotation);
  ExpectQuaternion(rotation.GetFrame(1).rotation, both.x, both.y, both.z, both.w, "second sample");
}

// Checks what is read apart from the tracks: scene settings, node transforms, mesh data, the
// camera with its target, and the parent links. Most values are compared exactly, since the turn
// to Y-up only swaps and negates numbers.
TEST_F(AnimatedScene, TransformsCamerasAndMeshesAreTurnedToYUp) {
  EXPECT_EQ(scene.lastFrame, 100);
  EXPECT_EQ(scene.frameSpeed, 25);
  EXPECT_EQ(scene.ticksPerFrame, 160);
  EXPECT_EQ(scene.materialCount, 0u);

  Mesh& box = *MeshNamed(scene, "Box01");
  const SceneNode& node = *box.node;
  EXPECT_EQ(node.name, "Box01");
  EXPECT_EQ(node.position, (SceneNode::Double3{10, 30, -20}));
  // The translation sits in elements 12 to 14 of the matrix and repeats the turned position held
  // in node.position.
  EXPECT_FLOAT_EQ(node.transform.m[12], 10.0f);
  EXPECT_FLOAT_EQ(node.transform.m[13], 30.0f);
  EXPECT_FLOAT_EQ(node.transform.m[14], -20.0f);
  EXPECT_FLOAT_EQ(node.transform.m[0], 1.0f);  // the rotation rows are not kept
  // The file axis (0, 0, 1) becomes (0, 1, -0.0) by the rule for points. Rotation keys hold the
  // opposite axis, (0, -1, 0), for the same file axis, so a node's axis and a key's axis can't be
  // compared without negating one of them. The sign of the zero doesn't matter, as -0.0 == 0.0.
  EXPECT_EQ(node.rotationAxis, (SceneNode::Double3{0, 1, -0.0}));
  EXPECT_DOUBLE_EQ(node.rotationAngle, 0.5);
  EXPECT_EQ(node.scale, (SceneNode::Double3{2, 4, -3}));
  EXPECT_EQ(node.scaleFactor, (SceneNode::Double3{1, 1, 1}));
  // Taken as they are.
  EXPECT_EQ(node.scaleAxis, (SceneNode::Double3{0.1, 0.2, 0.3}));
  EXPECT_DOUBLE_EQ(node.scaleAxisAngle, 0.25);
  EXPECT_EQ(node.inheritPosition, (SceneNode::Double3{0, 1, 0}));
  EXPECT_EQ(node.inheritRotation, (SceneNode::Double3{1, 0, 0}));
  EXPECT_EQ(node.inheritScale, (SceneNode::Double3{0, 0, 1}));

  // An object that names no parent gets the text <ROOT> as its parent name; the links at the end
  // of this test show the same thing as a null parent.
  EXPECT_EQ(box.parentName, "<ROOT>");
  EXPECT_EQ(box.timeValue, 7);
  EXPECT_EQ(box.hasWireColor, 1);
  EXPECT_EQ(box.wireColor, (std::array<double, 3>{0.5, 0.25, 1.0}));
  // The reference is kept as the file gives it, although this scene has no materials at all. A
  // materialRef of 0 or more is thus no proof that the material exists.
  EXPECT_EQ(box.materialRef, 0);
  ASSERT_EQ(box.vertexCount, 4u);
  // The count and the vector are separate members that must agree. Both are checked with ASSERT
  // because elements 2 and 3 are read next.
  ASSERT_EQ(box.vertices.size(), 4u);
  // File vertices are turned like node positions: (1, 1, 0) becomes (1, 0, -1), and the next one,
  // (0, 1, 2), becomes (0, 2, -1). Face indices are not touched by this.
  EXPECT_EQ(box.vertices[2].position, (std::array<float, 3>{1, 0, -1}));
  EXPECT_EQ(box.vertices[3].position, (std::array<float, 3>{0, 2, -1}));
  ASSERT_EQ(box.faceCount, 2u);
  EXPECT_EQ(box.faces[0].vertex, (std::array<std::uint32_t, 3>{0, 1, 2}));
  EXPECT_EQ(box.faces[1].vertex, (std::array<std::uint32_t, 3>{0, 2, 3}));
  ASSERT_EQ(box.textureVertexCount, 4u);
  EXPECT_FLOAT_EQ(box.textureVertices[3].u, 0.0f);
  EXPECT_FLOAT_EQ(box.textureVertices[3].v, 0.5f);
  ASSERT_EQ(box.textureFaceCount, 2u);
  EXPECT_EQ(box.textureFaces[1].vertex, (std::array<std::uint32_t, 3>{0, 2, 3}));
  EXPECT_EQ(box.colorVertexCount, 0u);

  Mesh& sphere = *MeshNamed(scene, "Sphere01");
  EXPECT_EQ(sphere.parentName, "Box01");
  EXPECT_EQ(sphere.hasWireColor, 0);
  // An object without a material reference gets -1, so that it differs from a reference to
  // material 0.
  EXPECT_EQ(sphere.materialRef, -1);
  EXPECT_EQ(sphere.textureVertexCount, 0u);
  EXPECT_EQ(sphere.timeValue, 0);

  ASSERT_EQ(scene.cameraCount, 1u);
  const Camera& camera = *scene.cameras[0];
  EXPECT_EQ(camera.name, "Camera01");
  EXPECT_EQ(camera.eye->name, "Camera01");
  // The file's (0, -100, 50) becomes (0, 50, 100). The eye takes its name from the camera, the
  // target its own, and both are nodes of their own.
  EXPECT_EQ(camera.eye->position, (SceneNode::Double3{0, 50, 100}));
  EXPECT_EQ(camera.target->name, "Camera01.Target");
  EXPECT_DOUBLE_EQ(camera.fov, 0.7854);
  EXPECT_DOUBLE_EQ(camera.near, 1.0);
  EXPECT_DOUBLE_EQ(camera.far, 500.0);
  EXPECT_DOUBLE_EQ(camera.targetDistance, 111.8);
  EXPECT_DOUBLE_EQ(camera.hither, 0.0);  // the defaults where the file has no value
  EXPECT_DOUBLE_EQ(camera.yon, 1000.0);
  EXPECT_FALSE(camera.IsAnimated());

  // Sphere01 hangs from Box01, Box01 from the root.
  ASSERT_EQ(scene.links.size(), 2u);
  // A null parent stands for the root. Links are compared by address, so they must point at the
  // nodes the meshes own and not at copies of them.
  EXPECT_EQ(scene.links[0].parent, nullptr);
  EXPECT_EQ(scene.links[0].child, box.node.get());
  EXPECT_EQ(scene.links[1].parent, box.node.get());
  EXPECT_EQ(scene.links[1].child, sphere.node.get());
}

// Loads a scene with two materials, two lights, one free mesh and one group. It checks mainly what
// happens where the file gives less than a full description, and that group members are kept apart
// from the scene's own objects.
TEST(ASELoader, MaterialsLightsAndAGroupWithItsHelper) {
  Scene scene;
  LoadFile(Fixture("loader_group.ase"), scene);

  ASSERT_EQ(scene.materialCount, 2u);
  const Material& painted = *scene.materials[0];
  // The file gives three colour values; the fourth is filled in as 1.
  EXPECT_EQ(painted.ambient, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 1.0f}));
  EXPECT_EQ(painted.diffuse, (std::array<float, 4>{0.4f, 0.5f, 0.6f, 1.0f}));
  EXPECT_EQ(painted.specular, (std::array<float, 4>{0.7f, 0.8f, 0.9f, 1.0f}));
  EXPECT_EQ(painted.shininess, 33);  // 100 * 0.333, truncated
  EXPECT_FLOAT_EQ(painted.shine, 0.25f);
  // A map of another class than Bitmap stays empty, its tiling unread.
  ASSERT_TRUE(painted.diffuseMap);
  EXPECT_EQ(painted.diffuseMap->GetBitmap(), nullptr);
  EXPECT_STREQ(painted.diffuseMap->GetName(), "");
  EXPECT_EQ(painted.diffuseMap->uTiling, 0.0);
  // A bitmap that is not on disk: no picture, but its tiling and angle.
  ASSERT_TRUE(painted.bumpMap);
  EXPECT_EQ(painted.bumpMap->GetBitmap(), nullptr);
  EXPECT_DOUBLE_EQ(painted.bumpMap->uTiling, 2.0);
  EXPECT_DOUBLE_EQ(painted.bumpMap->vTiling, 3.0);
  EXPECT_DOUBLE_EQ(painted.bumpMap->angle, 0.5);
  // No map block at all leaves the pointer null. That differs from the two cases above, where a
  // block is there and a Map object exists even though it holds no picture, so a test of the
  // pointer alone doesn't tell whether there is something to draw.
  EXPECT_FALSE(painted.shineStrengthMap);
  // Only the diffuse colour given: everything else keeps its default.
  const Material& plain = *scene.materials[1];
  EXPECT_EQ(plain.diffuse, (std::array<float, 4>{0, 1, 0, 1}));
  EXPECT_EQ(plain.ambient, (std::array<float, 4>{0.2f, 0.2f, 0.2f, 1.0f}));
  // These are the values of a material whose file block sets neither: 50 and 25 stay in place.
  EXPECT_EQ(plain.shininess, 50);
  EXPECT_FLOAT_EQ(plain.shine, 25.0f);
  EXPECT_FALSE(plain.diffuseMap);

  // The target light stays white and unanimated although the file animates it.
  ASSERT_EQ(scene.lightCount, 2u);
  const Light& spot = *scene.lights[0];
  EXPECT_EQ(spot.name, "Spot01");
  EXPECT_EQ(spot.color, (std::array<float, 3>{1, 1, 1}));
  EXPECT_FALSE(spot.node->HasTracks());
  // File z is up, so a light at height 100 in the file has y = 100 here; the -0.0 is the negated
  // file y and compares equal to 0.
  EXPECT_EQ(spot.node->position, (SceneNode::Double3{0, 100, -0.0}));
  const Light& omni = *scene.lights[1];
  EXPECT_EQ(omni.color, (std::array<float, 3>{0.2f, 0.4f, 0.6f}));
  ASSERT_TRUE(omni.node->positionTrack);
  EXPECT_EQ(omni.node->positionTrack->GetKeyFrames(), (std::vector<std::uint32_t>{0, 2}));

  // Only Floor counts as a mesh of the scene. Left and Right belong to the group and are found
  // through group.meshes, so code that walks scene.meshes alone doesn't meet them.
  ASSERT_EQ(scene.meshCount, 1u);
  EXPECT_EQ(scene.meshes[0]->name, "Floor");
  EXPECT_EQ(scene.meshes[0]->materialRef, 1);

  ASSERT_EQ(scene.groupCount, 1u);
  const Group& group = *scene.groups[0];
  EXPECT_EQ(group.name, "Pair");
  EXPECT_EQ(group.helper->name, "Pair");
  EXPECT_EQ(group.helper->position, (SceneNode::Double3{1, 3, -2}));
  // The helper can be found by name like the other nodes, and the result is the node the group
  // owns.
  EXPECT_EQ(scene.FindNode("Pair"), group.helper.get());
  ASSERT_EQ(group.meshCount, 2u);
  EXPECT_EQ(group.cameraCount, 0u);
  EXPECT_EQ(group.lightCount, 0u);
  const Mesh& left = *group.meshes[0];
  const Mesh& right = *group.meshes[1];
  EXPECT_EQ(left.parentName, "<ROOT>");
  // The parent of a group member may be another member of the same group; the link table below
  // expects the same relation.
  EXPECT_EQ(right.parentName, "Left");
  ASSERT_TRUE(left.node->positionTrack);  // a group member's animation finds its node
  EXPECT_EQ(left.node->positionTrack->GetKeyFrames(), (std::vector<std::uint32_t>{0, 3}));

  // Scene meshes, then group members, then the groups under the root.
  const std::vector<std::pair<const SceneNode*, const SceneNode*>> links = {
      {nullptr, scene.meshes[0]->node.get()},
      {nullptr, left.node.get()},
      {left.node.get(), right.node.get()},
      {nullptr, group.helper.get()}};
  // The sizes must match before the loop, which indexes both lists with the same i.
  ASSERT_EQ(scene.links.size(), links.size());
  for (std::size_t i = 0; i < links.size(); ++i) {
    EXPECT_EQ(scene.links[i].parent, links[i].first) << "link " << i;
    EXPECT_EQ(scene.links[i].child, links[i].second) << "link " << i;
  }
}

// Checks that the verbose output comes in the order of the load: the script's banners, the
// loader's steps, then the hierarchy. Other text may stand between the pieces, so adding a message
// doesn't break the test, but moving one of the listed ones does.
TEST(ASELoader, VerboseLoadPrintsBannersStepsAndTheHierarchy) {
  Scene scene;
  // Capturing starts before the loader is made. No console is chosen here, so the loader writes to
  // standard output, its default.
  CapturedStdout capture;
  {
    ASELoader loader;
    loader.SetVerbose(true);
    loader.LoadASE(Fixture("loader_group.ase").c_str(), &scene, nullptr);
  }
  // The loader lived in the block above and is destroyed by now, so the captured text holds
  // whatever it wrote up to its end.
  const std::string out = capture.Take();
  const std::vector<std::string> inOrder = {
      "--- Perl ASE loader starts ------------------------------------------------\n\n",
      "Loading from file...\n",
      "\n--- Perl ASE loader ends ------------------------------------------------\n",
      "--- C++ ASE loader starts -------------------------------------------------\n\n",
      "[LoadScene] number of frames: 50, speed (FPS): 30, ticks: 160\n",
      "[LoadMaterial] Bump maps: MAP_BUMP\n",
      "  [LoadMap] not found: no such folder/bumps.png\n",
      "  [LoadMap] U tiling: 2.000000\n",
      "  [LoadMap] angle: 0.500000\n",
      "[LoadMeshArray] 1 meshes\n",
      "[LoadMesh] node: Floor, parent: <ROOT>\n",
      "[LoadMesh] material ref: 1\n",
      "3 vertices\n1 faces\n0 texture vertices\n0 texture faces\n",
      "[LoadGroupArray] 1 groups\n",
      "[LoadGroupArray] group name: Pair\n",
      "  [LoadTrack] type: CONTROL_POS_TRACK, keys: 2\n",
      "[LoadMesh] node: Right, parent: Left\n",
      "\n--- C++ ASE loader ends -------------------------------------------------\n",
      "--- Hierarchy graph starts -----------------------------------------------\n\n",
      "  <ROOT>\n    Floor\n    Left\n      Right\n    Pair\n",
      "\n--- Hierarchy Graph ends -------------------------------------------------\n",
  };
  std::size_t at = 0;
  for (const std::string& piece : inOrder) {
    // Each search starts where the previous piece ended. The same stretch of output can't satisfy
    // two pieces, and a piece that occurs too early is reported as out of order.
    const std::size_t found = out.find(piece, at);
    // This has to stop the test: npos plus the length of the piece would wrap round to a small
    // offset, and the later searches would start from a wrong place.
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << piece << "\nin:\n" << out;
    at = found + piece.size();
  }
  // The helper is a Dummy: its class is not printed.
  EXPECT_EQ(out.find("Helper class"), std::string::npos);
}

TEST(ASELoader, QuietLoadPrintsOnlyTheScriptAndTheGroupCount) {
  Scene scene;
  CapturedStdout capture;
  {
    ASELoader loader;
    loader.LoadASE(Fixture("loader_group.ase").c_str(), &scene, nullptr);
  }
  const std::string out = capture.Take();
  // The group count is printed without SetVerbose(true) as well, unlike the count of meshes or
  // materials. The three searches after it make sure that no step, banner or hierarchy line slips
  // into a quiet load.
  EXPECT_NE(out.find("[LoadGroupArray] 1 groups\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("[LoadMesh]"), std::string::npos) << out;
  EXPECT_EQ(out.find("loader starts"), std::string::npos) << out;
  EXPECT_EQ(out.find("<ROOT>"), std::string::npos) << out;
}

// A 2 x 2 24-bit BMP.
std::vector<std::uint8_t> TinyBmp() {
  std::vector<std::uint8_t> b = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                                 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                                 16, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The bytes are 0 to 5 in the first row and 40 to 45 in the second, so the two rows differ.
  for (int row = 0; row < 2; ++row) {
    for (int i = 0; i < 6; ++i) b.push_back(static_cast<std::uint8_t>(40 * row + i));
    // BMP rows are padded to a multiple of four bytes: two pixels of three bytes make 6, and two
    // zeros bring the row to 8. The 54 bytes before the pixels and two rows of 8 give the 70 bytes
    // of the whole picture.
    b.push_back(0);
    b.push_back(0);
  }
  return b;
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

// A scene with one material, one bitmap and no objects. The doubled backslashes are C++ escapes,
// so the scene text itself has single ones. No UVW_ANGLE is given on purpose: the test below reads
// the default.
const char kPackedScene[] =
    "*SCENE {\n*SCENE_LASTFRAME 10\n*SCENE_FRAMESPEED 30\n*SCENE_TICKSPERFRAME 160\n}\n"
    "*MATERIAL_LIST {\n*MATERIAL_COUNT 1\n*MATERIAL 0 {\n*MAP_DIFFUSE {\n*MAP_CLASS \"Bitmap\"\n"
    "*BITMAP \"C:\\Maps\\Wall.bmp\"\n*UVW_U_TILING 4.0\n*UVW_V_TILING 2.0\n}\n}\n}\n";

TEST(ASELoader, SceneAndMapsComeFromThePack) {
  // The map's pack name is in lower case while the scene writes C:\Maps\Wall.bmp, so the lookup
  // without regard to letter case is tested for the map as well as for the scene.
  auto pack = OpenTempPack({{"C:\\Scenes\\Packed.ase", Bytes(kPackedScene)}, {"c:\\maps\\wall.bmp", TinyBmp()}});
  ASSERT_TRUE(pack);
  Scene scene;
  ASELoader loader;
  loader.SetConsole(PerlHost::Console::StdErr);
  // Pack names are found without regard to letter case.
  loader.LoadASE("c:\\scenes\\PACKED.ASE", &scene, pack.get());
  EXPECT_EQ(scene.lastFrame, 10);
  ASSERT_EQ(scene.materialCount, 1u);
  const Map* map = scene.materials[0]->diffuseMap.get();
  ASSERT_TRUE(map);
  // The map keeps the name as the scene file spells it, not as the pack does.
  EXPECT_STREQ(map->GetName(), "C:\\Maps\\Wall.bmp");
  EXPECT_NE(map->GetBitmap(), nullptr);
  EXPECT_EQ(map->GetWidth(), 2u);
  EXPECT_EQ(map->GetHeight(), 2u);
  EXPECT_DOUBLE_EQ(map->uTiling, 4.0);
  EXPECT_DOUBLE_EQ(map->vTiling, 2.0);
  EXPECT_DOUBLE_EQ(map->angle, 0.0);  // no UVW_ANGLE
  // The loader still exists, but LoadASE has already closed the interpreter it used for the
  // script.
  EXPECT_FALSE(loader.HasInterpreter());
}

// A verbose load writes everything, the hierarchy included, to the console it was given:
// with standard error chosen, standard output (a tool's JSON) stays empty.
TEST(ASELoader, VerboseLoadKeepsToItsConsole) {
  auto pack = OpenTempPack({{"scene.ase", Bytes(kPackedScene)}, {"c:\\maps\\wall.bmp", TinyBmp()}});
  ASSERT_TRUE(pack);
  Scene scene;
  ASELoader loader;
  loader.SetConsole(PerlHost::Console::StdErr);
  loader.SetVerbose(true);
  // Both streams are captured, so text that went to the wrong one is noticed and not just absent
  // from the other. The capture must be in place before LoadASE starts to write.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  loader.LoadASE("scene.ase", &scene, pack.get());
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("--- Hierarchy graph starts"), std::string::npos);
  // The scene has no objects, so the root line is all there is to the graph.
  EXPECT_NE(err.find("  <ROOT>\n"), std::string::npos) << err;
}

TEST(ASELoader, PackMissesAreRefused) {
  std::string missingMap = kPackedScene;
  // Both names have eight characters, so the replacement changes the file name and nothing around
  // it.
  missingMap.replace(missingMap.find("Wall.bmp"), 8, "Gone.bmp");
  auto pack = OpenTempPack({{"scene.ase", Bytes(kPackedScene)}, {"other.ase", Bytes(missingMap)}});
  ASSERT_TRUE(pack);
  // The return type is spelled out because both return statements yield a const char*. A deduced
  // type would hand back the pointer from what() after the exception it belongs to is gone.
  auto error = [&](const char* name) -> std::string {
    Scene scene;
    ASELoader loader;
    loader.SetConsole(PerlHost::Console::StdErr);
    try {
      loader.LoadASE(name, &scene, pack.get());
    } catch (const Error& e) {
      // The interpreter must be closed on the way out of a failed load too, not just after a
      // successful one.
      EXPECT_FALSE(loader.HasInterpreter()) << name;
      return e.what();
    }
    return "(no error)";
  };
  EXPECT_EQ(error("nothing.ase"), "LoadASE: File does not exist in memory.");
  // The prefix shows that the scene itself was found and the load ended at its map. In a pack a
  // map that can't be found refuses the whole scene, while on disk it just leaves the Map without
  // a picture, as the group fixture shows.
  EXPECT_EQ(error("other.ase"), "Map: File does not exist in memory.");
}

TEST(ASELoader, RealExportWithASampledTargetCamera) {
  const std::string path = std::string(ZEPH_ASE_CORPUS) + "/TargetCameraAnim.ase";
  // Without the corpus file the test is reported as skipped, not as failed.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus file " << path;
  Scene scene;
  LoadFile(path, scene);
  EXPECT_EQ(scene.lastFrame, 300);
  EXPECT_EQ(scene.frameSpeed, 30);
  ASSERT_EQ(scene.meshCount, 1u);
  const Mesh& box = *scene.meshes[0];
  EXPECT_EQ(box.name, "Box01");
  EXPECT_EQ(box.vertexCount, 8u);
  EXPECT_EQ(box.faceCount, 12u);
  EXPECT_EQ(box.textureFaceCount, 12u);

  ASSERT_EQ(scene.cameraCount, 1u);
  const Camera& camera = *scene.cameras[0];
  EXPECT_DOUBLE_EQ(camera.fov, 0.7854);
  ASSERT_TRUE(camera.eye->positionTrack && camera.eye->rotationTrack && camera.target->positionTrack);
  // The target of a camera can move but has no turn of its own in this file, so only its position
  // track is built.
  EXPECT_FALSE(camera.target->rotationTrack);
  EXPECT_EQ(camera.eye->positionTrack->GetKeyCount(), 61u);
  EXPECT_EQ(camera.eye->rotationTrack->GetKeyCount(), 91u);
  EXPECT_EQ(camera.target->positionTrack->GetKeyCount(), 31u);
  // At 160 ticks per frame, 9600 / 160 = 60.
  EXPECT_EQ(camera.target->positionTrack->GetKeyFrames().back(), 60u);  // 9600 ticks
  ExpectVector(camera.eye->positionTrack->GetFrame(0).value, -65.8677f, 0.0f, -16.1213f, "first eye sample");
  // The first rotation sample is the camera's own turn, its TM_ROTAXIS and TM_ROTANGLE.
  const SceneNode& eye = *camera.eye;
  // The node holds its axis in the (x, z, -y) form and rotation keys hold the opposite one, so all
  // three components are negated before the two are compared. The angle keeps its sign; negating
  // it as well would undo the change of axis.
  const Quaternion own =
      Quaternion::fromAxisAngle(static_cast<float>(-eye.rotationAxis[0]), static_cast<float>(-eye.rotationAxis[1]),
                                static_cast<float>(-eye.rotationAxis[2]), static_cast<float>(eye.rotationAngle));
  EXPECT_NEAR(eye.rotationAngle, 2.0103, 1e-9);
  // (Baking normalises the key, whose four-decimal axis is not quite of unit length.)
  ExpectQuaternion(camera.eye->rotationTrack->GetFrame(0).rotation, own.x, own.y, own.z, own.w,
                   "first rotation sample", 1e-4);
}

// ---- hostile and incomplete files ----

// A small complete scene; each case below edits one piece of it.
const std::string kBase =
    "*SCENE {\n"
    "  *SCENE_LASTFRAME 100\n"
    "  *SCENE_FRAMESPEED 30\n"
    "  *SCENE_TICKSPERFRAME 160\n"
    "}\n"
    "*MATERIAL_LIST {\n"
    "  *MATERIAL_COUNT 1\n"
    "  *MATERIAL 0 {\n"
    "    *MATERIAL_DIFFUSE 1 0 0\n"
    "  }\n"
    "}\n"
    "*CAMERAOBJECT {\n"
    "  *NODE_NAME \"Camera01\"\n"
    "  *CAMERA_TYPE Target\n"
    "  *NODE_TM {\n"
    "    *NODE_NAME \"Camera01\"\n"
    "    *TM_ROW0 1 0 0\n    *TM_ROW1 0 1 0\n    *TM_ROW2 0 0 1\n    *TM_ROW3 0 -10 0\n"
    "    *TM_POS 0 -10 0\n"
    "  }\n"
    "  *NODE_TM {\n"
    "    *NODE_NAME \"Camera01.Target\"\n"
    "    *TM_ROW0 1 0 0\n    *TM_ROW1 0 1 0\n    *TM_ROW2 0 0 1\n    *TM_ROW3 0 0 0\n"
    "    *TM_POS 0 0 0\n"
    "  }\n"
    "  *CAMERA_SETTINGS {\n"
    "    *CAMERA_FOV 0.8\n"
    "  }\n"
    "}\n"
    "*GEOMOBJECT {\n"
    "  *NODE_NAME \"Box01\"\n"
    "  *NODE_TM {\n"
    "    *NODE_NAME \"Box01\"\n"
    "    *TM_ROW0 1 0 0\n    *TM_ROW1 0 1 0\n    *TM_ROW2 0 0 1\n    *TM_ROW3 1 2 3\n"
    "    *TM_POS 1 2 3\n"
    "  }\n"
    "  *MESH {\n"
    "    *MESH_NUMVERTEX 3\n"
    "    *MESH_NUMFACES 1\n"
    "    *MESH_VERTEX_LIST {\n"
    "      *MESH_VERTEX 0 0 0 0\n"
    "      *MESH_VERTEX 1 1 0 0\n"
    "      *MESH_VERTEX 2 0 1 0\n"
    "    }\n"
    "    *MESH_FACE_LIST {\n"
    "      *MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1\n"
    "    }\n"
    "    *MESH_NUMTVERTEX 3\n"
    "    *MESH_TVERTLIST {\n"
    "      *MESH_TVERT 0 0 0 0\n"
    "      *MESH_TVERT 1 1 0 0\n"
    "      *MESH_TVERT 2 0 1 0\n"
    "    }\n"
    "    *MESH_NUMTVFACES 1\n"
    "    *MESH_TFACELIST {\n"
    "      *MESH_TFACE 0 0 1 2\n"
    "    }\n"
    "  }\n"
    "  *TM_ANIMATION {\n"
    "    *NODE_NAME \"Box01\"\n"
    "    *CONTROL_POS_TRACK {\n"
    "      *CONTROL_POS_SAMPLE 0 0 0 0\n"
    "      *CONTROL_POS_SAMPLE 160 1 0 0\n"
    "    }\n"
    "  }\n"
    "}\n";

// The smallest group that loads: a helper with a name and a transform, and no members. It is added
// after kBase, which has no group of its own.
const char kGroup[] =
    "*GROUP \"Pair\" {\n"
    "  *HELPEROBJECT {\n"
    "    *NODE_NAME \"Pair\"\n"
    "    *NODE_TM {\n"
    "      *NODE_NAME \"Pair\"\n"
    "      *TM_ROW0 1 0 0\n      *TM_ROW1 0 1 0\n      *TM_ROW2 0 0 1\n      *TM_ROW3 0 0 0\n"
    "      *TM_POS 0 0 0\n"
    "    }\n"
    "  }\n"
    "}\n";

// kBase with one piece replaced (it must be there) and more text added at the end.
std::string Edited(const std::string& piece, const std::string& replacement, const std::string& added = "") {
  std::string text = kBase;
  // With an empty piece nothing is replaced and the text is merely extended.
  if (!piece.empty()) {
    // Only the first occurrence is replaced. A piece that occurs more than once, such as the name
    // Box01, has to bring along enough of the next line to single out the right place.
    const std::size_t at = text.find(piece);
    // A piece that no longer matches kBase ends the test here. Without this the unedited scene
    // would be loaded, and the failure would point at the loader and not at the stale edit.
    if (at == std::string::npos) throw std::runtime_error("no piece " + piece);
    text.replace(at, piece.size(), replacement);
  }
  return text + added;
}

// The refusal tests below mean something only if the unedited scene loads; otherwise a message
// could come from the base and not from the edit.
TEST(ASELoader, BaseSceneLoads) {
  EXPECT_EQ(LoadError(kBase), "(no error)");
  EXPECT_EQ(LoadError(kBase + kGroup), "(no error)");
}

// Each case changes one thing in a scene that otherwise loads, so the message belongs to exactly
// that change. Where a block has to vanish, its tag is renamed (SCENERY, NODE_TX, MESSY) and not
// cut out, which keeps the braces balanced and the rest of the tree as it was.
TEST(ASELoader, HostileAndIncompleteFilesAreRefusedWithTheirMessages) {
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  // Some numbers are picked for a reason. 4294967396 is 2^32 + 100 and would read as a harmless
  // 100 if cut to 32 bits. A key time of -1 gives frame 0 when divided by 160 and truncated, so
  // the sign has to be checked on the ticks; -320 would give frame -2. The times 480 and 160 are
  // frames 3 and 1, out of order. The short TCB rotation line has 9 values where 10 are needed:
  // time, axis and angle, then five parameters.
  const std::vector<Case> cases = {
      // Required tags.
      {"no SCENE", Edited("*SCENE {", "*SCENERY {"), "LoadASE: Missing tag SCENE in the scene file."},
      {"SCENE as a value", "*SCENE 12\n", "LoadASE: Tag SCENE in the scene file is not a block."},
      {"no last frame", Edited("*SCENE_LASTFRAME 100\n", ""), "LoadScene: Missing tag SCENE_LASTFRAME in SCENE."},
      {"no frame speed", Edited("*SCENE_FRAMESPEED 30\n", ""), "LoadScene: Missing tag SCENE_FRAMESPEED in SCENE."},
      {"no ticks per frame", Edited("*SCENE_TICKSPERFRAME 160\n", ""),
       "LoadScene: Missing tag SCENE_TICKSPERFRAME in SCENE."},
      {"last frame as a block", Edited("*SCENE_LASTFRAME 100\n", "*SCENE_LASTFRAME {\n}\n"),
       "LoadScene: Tag SCENE_LASTFRAME in SCENE is not a value."},
      {"last frame without a value", Edited("*SCENE_LASTFRAME 100\n", "*SCENE_LASTFRAME\n"),
       "LoadScene: Tag SCENE_LASTFRAME in SCENE has no value."},
      {"last frame past 32 bits", Edited("*SCENE_LASTFRAME 100", "*SCENE_LASTFRAME 4294967396"),
       "LoadScene: Tag SCENE_LASTFRAME in SCENE is out of range."},
      {"no material count", Edited("*MATERIAL_COUNT 1\n", ""),
       "LoadMaterialList: Missing tag MATERIAL_COUNT in MATERIAL_LIST."},
      {"no camera type", Edited("*CAMERA_TYPE Target\n", ""), "LoadCamera: Missing tag CAMERA_TYPE in camera 0."},
      {"no camera settings", Edited("*CAMERA_SETTINGS {\n    *CAMERA_FOV 0.8\n  }\n", ""),
       "LoadCamera: Missing tag CAMERA_SETTINGS in camera Camera01."},
      {"no camera fov", Edited("*CAMERA_FOV 0.8\n", ""), "LoadCamera: Missing tag CAMERA_FOV in camera Camera01."},
      {"camera with one NODE_TM",
       Edited("*NODE_TM {\n    *NODE_NAME \"Camera01.Target\"", "*NODE_TX {\n    *NODE_NAME \"Camera01.Target\""),
       "LoadCamera: Missing the target's NODE_TM in camera Camera01."},
      {"no object name", Edited("*NODE_NAME \"Box01\"\n  *NODE_TM", "*NODE_TM"), "LoadMesh: Missing tag NODE_NAME in mesh 0."},
      {"no mesh NODE_TM", Edited("*NODE_TM {\n    *NODE_NAME \"Box01\"", "*NODE_TX {\n    *NODE_NAME \"Box01\""),
       "LoadMesh: Missing tag NODE_TM in mesh Box01."},
      {"no node name", Edited("*NODE_TM {\n    *NODE_NAME \"Box01\"", "*NODE_TM {\n"),
       "LoadNodeTM: Missing tag NODE_NAME in NODE_TM of mesh Box01."},
      {"no TM_POS", Edited("*TM_POS 1 2 3\n", ""), "LoadNodeTM: Missing tag TM_POS in node Box01."},
      {"no TM_ROW1", Edited("*TM_ROW1 0 1 0\n    *TM_ROW2 0 0 1\n    *TM_ROW3 1 2 3", "*TM_ROW2 0 0 1\n *TM_ROW3 1 2 3"),
       "LoadNodeTM: Missing tag TM_ROW1 in node Box01."},
      {"short TM_ROW3", Edited("*TM_ROW3 1 2 3", "*TM_ROW3 1 2"),
       "LoadNodeTM: Tag TM_ROW3 in node Box01 has fewer than 3 values."},
      {"no vertex count", Edited("*MESH_NUMVERTEX 3\n", ""), "LoadMesh: Missing tag MESH_NUMVERTEX in mesh Box01."},
      {"no animated node", Edited("*NODE_NAME \"Box01\"\n    *CONTROL_POS_TRACK", "*NODE_NAME \"Nobody\"\n    *CONTROL_POS_TRACK"),
       "LoadAnimation: No node named Nobody for TM_ANIMATION 0 of mesh Box01."},
      {"animation without a node name", Edited("*NODE_NAME \"Box01\"\n    *CONTROL_POS_TRACK", "*CONTROL_POS_TRACK"),
       "LoadAnimation: Missing tag NODE_NAME in TM_ANIMATION 0 of mesh Box01."},
      {"group without its helper", kBase + "*GROUP \"Lonely\" {\n}\n",
       "LoadHelper: Missing tag HELPEROBJECT in group Lonely."},
      {"helper without NODE_TM", kBase + "*GROUP \"G\" {\n  *HELPEROBJECT {\n    *NODE_NAME \"G\"\n  }\n}\n",
       "LoadHelper: Missing tag NODE_TM in the helper of group G."},
      // Counts, indices and key lines.
      {"material count past its blocks", Edited("*MATERIAL_COUNT 1", "*MATERIAL_COUNT 1000000000"),
       "LoadMaterialList: MATERIAL_COUNT 1000000000 in MATERIAL_LIST is larger than its 1 MATERIAL blocks."},
      {"negative material count", Edited("*MATERIAL_COUNT 1", "*MATERIAL_COUNT -1"),
       "LoadMaterialList: Invalid count MATERIAL_COUNT -1 in MATERIAL_LIST."},
      {"vertex count past its lines", Edited("*MESH_NUMVERTEX 3", "*MESH_NUMVERTEX 100"),
       "LoadMesh: MESH_NUMVERTEX 100 in mesh Box01 is larger than its 3 MESH_VERTEX lines."},
      {"huge vertex count", Edited("*MESH_NUMVERTEX 3", "*MESH_NUMVERTEX 4000000000"),
       "LoadMesh: MESH_NUMVERTEX 4000000000 in mesh Box01 is larger than its 3 MESH_VERTEX lines."},
      {"negative face count", Edited("*MESH_NUMFACES 1", "*MESH_NUMFACES -5"),
       "LoadMesh: Invalid count MESH_NUMFACES -5 in mesh Box01."},
      {"face count without a face list", Edited("*MESH_FACE_LIST {", "*MESH_FACE_LIZT {"),
       "LoadMesh: MESH_NUMFACES 1 in mesh Box01 is larger than its 0 MESH_FACE lines."},
      {"texture vertex count past its lines", Edited("*MESH_NUMTVERTEX 3", "*MESH_NUMTVERTEX 4"),
       "LoadMesh: MESH_NUMTVERTEX 4 in mesh Box01 is larger than its 3 MESH_TVERT lines."},
      {"texture face count past its lines", Edited("*MESH_NUMTVFACES 1", "*MESH_NUMTVFACES 2"),
       "LoadMesh: MESH_NUMTVFACES 2 in mesh Box01 is larger than its 1 MESH_TFACE lines."},
      {"faces without texture faces", Edited("*MESH_NUMTVFACES 1", "*MESH_NUMTVFACES 0"),
       "LoadMesh: MESH_NUMTVFACES 0 in mesh Box01 is below its 1 faces."},
      {"face index past the vertices", Edited("C: 2 AB", "C: 3 AB"), "LoadMesh: Face 0 of mesh Box01 names vertex 3 of 3."},
      {"negative face index", Edited("A: 0 B", "A: -1 B"), "LoadMesh: Face 0 of mesh Box01 names vertex -1 of 3."},
      {"texture face index past the texture vertices", Edited("*MESH_TFACE 0 0 1 2", "*MESH_TFACE 0 0 1 7"),
       "LoadMesh: Texture face 0 of mesh Box01 names texture vertex 7 of 3."},
      {"short vertex line", Edited("*MESH_VERTEX 1 1 0 0", "*MESH_VERTEX 1 1 0"),
       "LoadMesh: Line 1 of MESH_VERTEX in mesh Box01 has fewer than 3 values."},
      {"short face line", Edited("*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1", "*MESH_FACE 0: A: 0 B: 1 C:"),
       "LoadMesh: Line 0 of MESH_FACE in mesh Box01 has fewer than 6 values."},
      {"short key line", Edited("*CONTROL_POS_SAMPLE 160 1 0 0", "*CONTROL_POS_SAMPLE 160 1 0"),
       "LoadTrack: Line 1 of CONTROL_POS_SAMPLE in node Box01 has fewer than 4 values."},
      {"short TCB key line",
       Edited("*CONTROL_POS_TRACK {", "*CONTROL_ROT_TCB {\n*CONTROL_TCB_ROT_KEY 0 0 0 1 0.5 0 0 0 0\n}\n*CONTROL_POS_TRACK {"),
       "LoadTrack: Line 0 of CONTROL_TCB_ROT_KEY in node Box01 has fewer than 10 values."},
      {"negative key time", Edited("*CONTROL_POS_SAMPLE 0 0 0 0", "*CONTROL_POS_SAMPLE -1 0 0 0"),
       "LoadTrack: Negative key time."},
      {"negative key time of a whole frame", Edited("*CONTROL_POS_SAMPLE 160 1 0 0", "*CONTROL_POS_SAMPLE -320 1 0 0"),
       "LoadTrack: Negative key time."},
      {"keys out of time order", Edited("*CONTROL_POS_SAMPLE 0 0 0 0", "*CONTROL_POS_SAMPLE 480 0 0 0"),
       "LoadTrack: Key 1 of CONTROL_POS_TRACK in node Box01 comes before the key ahead of it."},
      {"no ticks per frame with tracks", Edited("*SCENE_TICKSPERFRAME 160", "*SCENE_TICKSPERFRAME 0"),
       "LoadTrack: Invalid SCENE_TICKSPERFRAME 0 for the keys of node Box01."},
      {"negative ticks per frame", Edited("*SCENE_TICKSPERFRAME 160", "*SCENE_TICKSPERFRAME -160"),
       "LoadTrack: Invalid SCENE_TICKSPERFRAME -160 for the keys of node Box01."},
      {"no frames with tracks", Edited("*SCENE_LASTFRAME 100", "*SCENE_LASTFRAME 0"),
       "LoadTrack: Invalid SCENE_LASTFRAME 0 for the keys of node Box01."},
      {"negative frames with tracks", Edited("*SCENE_LASTFRAME 100", "*SCENE_LASTFRAME -7"),
       "LoadTrack: Invalid SCENE_LASTFRAME -7 for the keys of node Box01."},
      {"more frames than a track may hold", Edited("*SCENE_LASTFRAME 100", "*SCENE_LASTFRAME 2000000000"),
       "LoadTrack: Invalid SCENE_LASTFRAME 2000000000 for the keys of node Box01."},
      // Blocks where values belong and the reverse.
      {"MESH as a value", Edited("*MESH {", "*MESH 5\n*MESHY {"), "LoadMesh: Tag MESH in mesh Box01 is not a block."},
      {"vertex list as a value", Edited("*MESH_VERTEX_LIST {", "*MESH_VERTEX_LIST 1\n*X {"),
       "LoadMesh: Tag MESH_VERTEX_LIST in mesh Box01 is not a block."},
      {"a map as a value", Edited("*MATERIAL_DIFFUSE 1 0 0", "*MAP_DIFFUSE 1 0 0"),
       "LoadMaterial: Tag MAP_DIFFUSE in material 0 is not a block."},
      // The builder's own refusals.
      {"camera that is not a target camera", Edited("*CAMERA_TYPE Target", "*CAMERA_TYPE Free"),
       "LoadCamera: Camera type is not Target."},
      {"geometry without MESH", Edited("*MESH {", "*MESSY {"), "LoadMesh: Mesh does not exist."},
      {"geometry with a bare MESH line", Edited("*MESH {", "*MESH\n*MESSY {"), "LoadMesh: Mesh does not exist."},
      {"face-mapped material", Edited("*MATERIAL_DIFFUSE 1 0 0", "*MATERIAL_FACEMAP"),
       "LoadMaterial: Face-mapped materials are not supported.\nApply UVW-mapping on the meshes instead."},
  };
  // EXPECT keeps the loop going after a mismatch, and LoadError uses a new directory, scene and
  // loader each time, so one case can't influence the next. The label tells which case failed.
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.text), c.message) << c.what;
}

TEST(ASELoader, MapStepNamesItsMaterial) {
  // A map block is read in its own step: its messages name the map and the material.
  const std::string text =
      Edited("*MATERIAL_DIFFUSE 1 0 0", "*MAP_BUMP {\n*MAP_CLASS \"Bitmap\"\n*UVW_U_TILING 2\n}");
  // The class is Bitmap, so a BITMAP line is required; the tiling alone isn't enough. A map of
  // another class is accepted without one, as the group fixture shows.
  EXPECT_EQ(LoadError(text), "LoadMap: Missing tag BITMAP in MAP_BUMP of material 0.");
}

TEST(ASELoader, TracksPastTheFrameBudgetAreRefused) {
  // Each track holds every frame of the scene: many tracks of long scenes stop the load
  // before the memory they would need is asked for. Here with a budget of 350 frames: the
  // base track and two more of 100 frames fit, a fourth does not.
  ScratchDir dir;
  // Writes the base scene with the given number of extra tracks over the same file and loads it,
  // giving back the message. The return type is spelled out so that the text is copied before the
  // exception is gone.
  auto load = [&](int extraTracks) -> std::string {
    std::string text = kBase;
    std::string animations;
    for (int i = 0; i < extraTracks; ++i)
      animations += "*TM_ANIMATION {\n*NODE_NAME \"Box01\"\n*CONTROL_POS_TRACK {\n*CONTROL_POS_SAMPLE 0 0 0 0\n}\n}\n";
    // The last closing brace in kBase ends the GEOMOBJECT block, so the extra TM_ANIMATION blocks
    // land inside Box01 beside its first one. Appended after the brace, they would no longer
    // belong to the mesh.
    text.insert(text.rfind("}\n"), animations);
    WriteText(dir / "budget.ase", text);
    Scene scene;
    ASELoader loader;
    loader.SetConsole(PerlHost::Console::StdErr);
    // The budget is for the whole scene, not for one track. With the base track, load(2) needs 3 *
    // 100 = 300 frames and load(3) needs 4 * 100 = 400. The extra tracks count although they all
    // animate the position of the same node.
    loader.SetTrackFrameBudget(350);
    try {
      loader.LoadASE((dir / "budget.ase").c_str(), &scene, nullptr);
    } catch (const Error& e) {
      return e.what();
    }
    return "(no error)";
  };
  EXPECT_EQ(load(2), "(no error)");
  EXPECT_EQ(load(3), "LoadTrack: The tracks of the scene need more than 350 frames.");
  // The default budget.
  EXPECT_EQ(ASELoader::kMaxTrackFrames, 4194304);
}

// ---- the tree itself ----

// A script that builds the tree by hand, with shapes the scene script never makes.
const char kTreeScript[] =
    "our %hash = ("
    "  BLOCK => { X => ['7'] },"
    "  VALUES => ['12.75', 'two'],"
    "  LIST => [['1', '2'], ['3']],"
    "  EMPTY => [],"
    "  PLAIN => 'not a reference',"
    "  TEXTREF => \\'text',"
    ");";

// Covers the lookup that the other readers rest on, using shapes chosen one by one. It shows which
// of them are followed, which are returned as they are, and which are refused.
TEST(ASELoader, GetTagValueFollowsReferencesIntoArraysAndBlocks) {
  ASELoader loader;
  ASSERT_TRUE(loader.RunScript(kTreeScript, "", ""));
  // Scripts leave their result in the global %hash of package main, which is why it is declared
  // with "our". The pointers obtained from it belong to the interpreter and can be used only while
  // that is open.
  HV* hash = loader.GetHash("main::hash");
  ASSERT_TRUE(hash);

  // Nothing is found in no hash, nor under a missing tag.
  EXPECT_EQ(loader.GetTagValue(nullptr, "BLOCK", 0), nullptr);
  EXPECT_EQ(loader.GetTagValue(hash, "MISSING", 0), nullptr);
  // A block is returned as it is, whatever the index.
  SV* block = loader.GetTagValue(hash, "BLOCK", 3);
  ASSERT_TRUE(loader.AsHash(block));
  EXPECT_EQ(loader.GetInteger(loader.AsHash(block), "X"), 7);
  // An array: itself for a negative index, else its element; an element that is a reference
  // gives what it refers to.
  EXPECT_TRUE(loader.AsArray(loader.GetTagValue(hash, "VALUES", -1)));
  EXPECT_EQ(loader.StringOf(loader.GetTagValue(hash, "VALUES", 1)), "two");
  // LIST holds references to arrays. Element 1 refers to ['3'], and the lookup follows that
  // reference to the inner array, which has one element.
  AV* second = loader.AsArray(loader.GetTagValue(hash, "LIST", 1));
  ASSERT_TRUE(second);
  EXPECT_EQ(loader.ArrayCount(second), 1);
  // A reference to a text gives the text.
  EXPECT_EQ(loader.StringOf(loader.GetTagValue(hash, "TEXTREF", 0)), "text");

  auto error = [&](const char* tag, std::int64_t index) -> std::string {
    try {
      loader.GetTagValue(hash, tag, index);
    } catch (const Error& e) {
      return e.what();
    }
    return "(no error)";
  };
  EXPECT_EQ(error("PLAIN", 0), "GetTagValue: SV is not a reference.");
  // A negative index doesn't avoid the check: the value has to be a reference before the index is
  // looked at.
  EXPECT_EQ(error("PLAIN", -1), "GetTagValue: SV is not a reference.");
  // VALUES has two elements, so index 2 is the first one past its end.
  EXPECT_EQ(error("VALUES", 2), "GetTagValue: Error fetching SV from array.");
  EXPECT_EQ(error("EMPTY", 0), "GetTagValue: Error fetching SV from array.");
  // With a negative index the array itself is returned and no element is fetched, so an empty one
  // is no error. Callers can thus ask for a list first and count it afterwards.
  EXPECT_EQ(error("EMPTY", -1), "(no error)");

  // The typed readers convert as the interpreter does.
  EXPECT_EQ(loader.GetInteger(hash, "VALUES"), 12);
  EXPECT_DOUBLE_EQ(loader.GetDouble(hash, "VALUES"), 12.75);
  EXPECT_EQ(loader.GetString(hash, "VALUES"), "12.75");
  // RunScript leaves the interpreter open so that the tree can be read. After this line hash,
  // block and second must not be used any more.
  loader.CloseInterpreter();
}

TEST(ASELoader, TypedReadersTurnPointsToYUpAndKeepTriples) {
  ASELoader loader;
  ASSERT_TRUE(loader.RunScript("our %hash = (P => ['1', '2', '3'], S => ['1', '2']);", "", ""));
  HV* hash = loader.GetHash("main::hash");
  // GetTriple gives the three values as written, while GetPoint applies the turn: (1, 2, 3)
  // becomes (1, 3, -2). Values that must not be turned, like the scale axis in the animated
  // fixture, need the first.
  EXPECT_EQ(loader.GetTriple(hash, "P"), (ASELoader::Double3{1, 2, 3}));
  EXPECT_EQ(loader.GetPoint(hash, "P"), (ASELoader::Double3{1, 3, -2}));
  try {
    loader.GetPoint(hash, "S");
    // Reached only if GetPoint returned. Without this line a reader that accepted two values would
    // let the test pass, as the check of the message would never run.
    ADD_FAILURE() << "a two-value point was read";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "LoadASE: Tag S in the scene file has fewer than 3 values.");
  }
}

// The scene script builds trees of a fixed form, so the checks on other forms can't be reached by
// editing a scene file. Here small scripts put the wrong shapes straight into %hash.
TEST(ASELoader, TreesTheScriptNeverMakesAreRefused) {
  struct Case {
    const char* script;
    std::string message;
  };
  // The scripts that test a later tag give SCENE all three of its values, because the load would
  // otherwise stop there with another message. The first script runs without error but sets no
  // %hash. The last one gives GROUP a name and then its contents, which must be a block and are a
  // list here.
  const std::vector<Case> cases = {
      {"1;", "LoadASE: Error getting data hash."},
      {"our %hash = (SCENE => 'flat');", "GetTagValue: SV is not a reference."},
      {"our %hash = (SCENE => {SCENE_LASTFRAME => ['1'], SCENE_FRAMESPEED => ['1'], SCENE_TICKSPERFRAME => ['1']},"
       " MATERIAL_LIST => 'flat');",
       "GetTagValue: SV is not a reference."},
      {"our %hash = (SCENE => {SCENE_LASTFRAME => [[1]], SCENE_FRAMESPEED => ['1'], SCENE_TICKSPERFRAME => ['1']});",
       "LoadScene: Tag SCENE_LASTFRAME in SCENE is not a value."},
      {"our %hash = (SCENE => {SCENE_LASTFRAME => ['1'], SCENE_FRAMESPEED => ['1'], SCENE_TICKSPERFRAME => ['1']},"
       " GEOMOBJECT => {});",
       "LoadMeshArray: Tag GEOMOBJECT in the scene is not a list."},
      {"our %hash = (SCENE => {SCENE_LASTFRAME => ['1'], SCENE_FRAMESPEED => ['1'], SCENE_TICKSPERFRAME => ['1']},"
       " GROUP => [\\'G', ['not a block']]);",
       "LoadGroupArray: Tag GROUP in group 0 is not a block."},
  };
  for (const Case& c : cases) {
    Scene scene;
    ASELoader loader;
    // The given script takes the place of the scene script, so the tree doesn't depend on the file
    // name handed to LoadASE below.
    loader.UseScriptForTests(c.script);
    // The default text stays if nothing is thrown, so a tree that was accepted shows up as a
    // mismatch with the expected message.
    std::string message = "(no error)";
    try {
      loader.LoadASE("unused.ase", &scene, nullptr);
    } catch (const Error& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message) << c.script;
    // These refusals happen while the tree is being read, with the interpreter open, and it must
    // be closed all the same.
    EXPECT_FALSE(loader.HasInterpreter()) << c.script;
  }
}

TEST(ASELoader, KeyTagForNamesTheKeyLinesOfEveryController) {
  // The key tag can't be made from the controller's name by adding an ending: for TCB and Bezier
  // the words change places (CONTROL_POS_TCB has CONTROL_TCB_POS_KEY), and sampled tracks swap
  // TRACK for SAMPLE. Each pair is therefore listed.
  const std::vector<std::pair<const char*, const char*>> table = {
      {"CONTROL_POS_TCB", "CONTROL_TCB_POS_KEY"},       {"CONTROL_ROT_TCB", "CONTROL_TCB_ROT_KEY"},
      {"CONTROL_SCALE_TCB", "CONTROL_TCB_SCALE_KEY"},   {"CONTROL_POS_BEZIER", "CONTROL_BEZIER_POS_KEY"},
      {"CONTROL_SCALE_BEZIER", "CONTROL_BEZIER_SCALE_KEY"}, {"CONTROL_POS_TRACK", "CONTROL_POS_SAMPLE"},
      {"CONTROL_ROT_TRACK", "CONTROL_ROT_SAMPLE"},      {"CONTROL_SCALE_TRACK", "CONTROL_SCALE_SAMPLE"},
  };
  for (const auto& [controller, keys] : table) EXPECT_STREQ(KeyTagFor(controller), keys) << controller;
  // A controller outside the table gives null and not a guessed name, so a caller has to test the
  // result before using it as a tag. A null name is answered the same way.
  EXPECT_EQ(KeyTagFor("CONTROL_ROT_BEZIER"), nullptr);
  EXPECT_EQ(KeyTagFor(nullptr), nullptr);
}

}  // namespace
