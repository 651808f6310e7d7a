// The production's 3D scenes: the ASE writer gives back through our own loader what it was
// handed; every generated scene loads from a pack with its textures, has the cameras, tracks
// and groups of its kind, and a production player scene has the markers its configuration
// decorates; the files are the same every run; each scene draws a picture that is neither
// black nor flat.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AseWriter.h"
#include "Scenes.h"
#include "ase/ASELoader.h"
#include "base/Error.h"
#include "fx/EffectHost.h"
#include "fxplayer/FXPlayer.h"
#include "fxplayer/ProductionPlayer.h"
#include "fxplayer/SceneConfig.h"
#include "resources/Map.h"
#include "scene/Scene.h"
#include "support/GlContext.h"
#include "support/ScratchFiles.h"
#include "support/TempPack.h"

namespace {

using zephtest::ReadText;
using zephtest::ScratchDir;

// Runs the callable and hands back the message of the Error it throws, so a test can compare
// messages as plain strings. The fallback text differs from the messages the tests expect, so a
// missing throw shows up as a readable mismatch. An exception of another type is not caught here
// and fails the calling test.
std::string Thrown(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

// The tolerance is absolute, because the values have been through text and, in places, single
// precision on their way back. EXPECT is used rather than ASSERT, so a wrong vector reports its
// bad axes together.
void ExpectNear(const SceneNode::Double3& got, const ase::Vec3& want, const char* what) {
  EXPECT_NEAR(got[0], want.x, 1e-4) << what;
  EXPECT_NEAR(got[1], want.y, 1e-4) << what;
  EXPECT_NEAR(got[2], want.z, 1e-4) << what;
}
// Widens the engine's vector and forwards, so both overloads share one tolerance.
void ExpectNear(const Vector& got, const ase::Vec3& want, const char* what) {
  ExpectNear(SceneNode::Double3{got.x, got.y, got.z}, want, what);
}

// Leaves the remaining key fields at their defaults; a test that needs tension or ease sets them
// on the stored key afterwards.
ase::VectorKey VKey(int frame, ase::Vec3 v) {
  ase::VectorKey k;
  k.frame = frame;
  k.value = v;
  return k;
}

// A small scene using every part of the writer.
ase::Scene SmallScene(const std::string& bitmap) {
  ase::Scene s;
  // Keys must lie below this frame: the last ones here sit at 49, and the refusal test below
  // expects a key at 50 to be rejected.
  s.lastFrame = 50;
  s.frameSpeed = 25;
  s.ticksPerFrame = 160;
  ase::Material m;
  m.name = "Stone";
  m.bitmap = bitmap;
  m.uTiling = 2;
  m.vTiling = 3;
  s.materials.push_back(m);
  ase::Material plain;  // no map
  plain.name = "Plain";
  s.materials.push_back(plain);

  ase::Geometry tri;
  tri.node.name = "Tri";
  // Node positions and vertices are both given in scene space, so the first vertex coincides with
  // the node's own position instead of being (0, 0, 0).
  tri.node.position = {1, 2, 3};
  tri.mesh.vertices = {{1, 2, 3}, {4, 2, 3}, {1, 5, -6}};
  tri.mesh.faces = {{0, 1, 2}};
  tri.mesh.uvs = {{0, 0}, {1, 0.25}, {0.5, 1}};
  // The texture corners run in the opposite order to the vertex corners, so a loader that mixed up
  // the two index lists could not pass the comparison.
  tri.mesh.uvFaces = {{2, 1, 0}};
  tri.material = 0;
  tri.wire = {0.25, 0.5, 0.75};
  tri.node.positionTrack.controller = ase::Controller::Tcb;
  tri.node.positionTrack.keys = {VKey(0, {1, 2, 3}), VKey(20, {-7, 8, 9.5}), VKey(49, {0, 0, -4})};
  // Just the middle key gets its own tension and ease, which shows that the parameters travel with
  // their key and not with the track.
  tri.node.positionTrack.keys[1].tension = 0.5;
  tri.node.positionTrack.keys[1].easeTo = 0.25;
  ase::RotationKey r0, r1;
  r0.frame = 0;
  r0.axis = {0, 1, 0};
  r0.angle = 0;
  r1.frame = 30;
  r1.axis = {0, 0, 1};
  r1.angle = 0.75;
  tri.node.rotationTrack.keys = {r0, r1};
  s.meshes.push_back(tri);

  ase::Geometry quad;
  quad.node.name = "Quad";
  quad.node.position = {0, 0, 0};
  quad.mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  quad.mesh.faces = {{0, 1, 2}, {0, 2, 3}};
  // This mesh has no texture vertices, which goes with material 1 having no map.
  quad.material = 1;
  quad.node.scaleTrack.controller = ase::Controller::Bezier;
  quad.node.scaleTrack.keys = {VKey(0, {1, 1, 1}), VKey(40, {2, 3, 4})};
  s.meshes.push_back(quad);

  ase::Group g;
  g.name = "Group01";
  // The helper stands away from the origin on purpose. With a helper at (0, 0, 0), scene-space and
  // helper-relative member keys would be equal and the conversion would go untested.
  g.helperPosition = {10, 0, -5};
  ase::Geometry member;
  member.node.name = "Member";
  member.node.position = {12, 1, -5};
  member.mesh.vertices = {{12, 1, -5}, {13, 1, -5}, {12, 2, -5}};
  member.mesh.faces = {{0, 1, 2}};
  member.node.positionTrack.controller = ase::Controller::Sampled;
  // Member keys are handed over in scene space, like the vertices; the loaded track is expected to
  // hold them relative to the helper.
  member.node.positionTrack.keys = {VKey(0, {12, 1, -5}), VKey(10, {14, 1, -5}), VKey(20, {16, 3, -5})};
  g.meshes.push_back(member);
  s.groups.push_back(g);

  ase::Camera c;
  c.name = "Cam";
  c.eye.name = "Cam";
  c.eye.position = {0, 10, 100};
  c.target.name = "Cam.Target";
  c.target.position = {0, 5, 0};
  c.fov = 0.9;
  c.hither = 2;
  c.eye.positionTrack.controller = ase::Controller::Sampled;
  c.eye.positionTrack.keys = {VKey(0, {0, 10, 100}), VKey(25, {50, 10, 80})};
  c.target.positionTrack.controller = ase::Controller::Bezier;
  c.target.positionTrack.keys = {VKey(0, {0, 5, 0}), VKey(49, {3, 5, 0})};
  // Although it is built among the camera's lines, this key is used for the Quad mesh, which is
  // meshes[1] because it was pushed second.
  ase::RotationKey spin;
  spin.frame = 10;
  spin.axis = {1, 0, 0};
  spin.angle = 2;  // a sampled track's first sample is the node's turn at its frame
  s.cameras.push_back(c);
  s.meshes[1].node.rotationTrack.controller = ase::Controller::Sampled;
  // Both samples carry the same turn of 2 radians, so the expected angle at the second one is
  // still 2. If samples were added up as steps, the loaded track would reach 4 there.
  s.meshes[1].node.rotationTrack.keys = {spin, spin};
  s.meshes[1].node.rotationTrack.keys[1].frame = 20;

  ase::Light l;
  l.node.name = "Lamp";
  l.node.position = {-3, 40, 7};
  l.colour = {0.5, 0.25, 1};
  s.lights.push_back(l);
  return s;
}

// Looks through the top-level meshes first and then through the members of each group, skipping
// empty slots. The first match wins and null means no such mesh. The pointer is borrowed from the
// scene and dies with it.
const Mesh* MeshNamed(const Scene& scene, const std::string& name) {
  for (const auto& m : scene.meshes)
    if (m && m->name == name) return m.get();
  for (const auto& g : scene.groups)
    for (const auto& m : g->meshes)
      if (m && m->name == name) return m.get();
  return nullptr;
}

TEST(AseWriter, WhatIsWrittenLoadsBackThroughOurLoader) {
  ScratchDir dir;
  content::WriteSceneTexture("scene-map-photo.jpg", dir / "stone.jpg");
  // The picture is written before this point because the material stores its path and the loader
  // is expected to come back with a decoded bitmap.
  const ase::Scene written = SmallScene(dir / "stone.jpg");
  zephtest::WriteText(dir / "small.ase", ase::WriteAse(written));

  Scene scene;
  ASELoader loader;
  loader.SetConsole(PerlHost::Console::StdErr);
  // A null pack is passed since the scene and its picture are loose files in the scratch folder;
  // the generated scenes further down are loaded from a pack instead.
  loader.LoadASE((dir / "small.ase").c_str(), &scene, nullptr);

  EXPECT_EQ(scene.lastFrame, 50);
  EXPECT_EQ(scene.frameSpeed, 25);
  EXPECT_EQ(scene.ticksPerFrame, 160);
  // ASSERT stops the test here, as the lines below index both materials and would read past the
  // end if one were missing.
  ASSERT_EQ(scene.materialCount, 2u);
  ASSERT_TRUE(scene.materials[0]->diffuseMap);
  EXPECT_NE(scene.materials[0]->diffuseMap->GetBitmap(), nullptr);
  EXPECT_EQ(scene.materials[0]->diffuseMap->uTiling, 2.0);
  EXPECT_EQ(scene.materials[0]->diffuseMap->vTiling, 3.0);
  EXPECT_FALSE(scene.materials[1]->diffuseMap);

  // Geometry in the engine's space, as handed over.
  const Mesh* tri = MeshNamed(scene, "Tri");
  ASSERT_NE(tri, nullptr);
  // A mesh outside any group reports this root name as its parent, whereas a group member reports
  // the name of its group.
  EXPECT_EQ(tri->parentName, "<ROOT>");
  ASSERT_EQ(tri->vertexCount, 3u);
  for (int i = 0; i < 3; ++i) {
    const auto& p = tri->vertices[i].position;
    ExpectNear(SceneNode::Double3{p[0], p[1], p[2]}, written.meshes[0].mesh.vertices[i], "vertex");
  }
  ASSERT_EQ(tri->faceCount, 1u);
  EXPECT_EQ(tri->faces[0].vertex, (std::array<std::uint32_t, 3>{0, 1, 2}));
  ASSERT_EQ(tri->textureVertexCount, 3u);
  EXPECT_FLOAT_EQ(tri->textureVertices[1].u, 1.0f);
  EXPECT_FLOAT_EQ(tri->textureVertices[1].v, 0.25f);
  EXPECT_EQ(tri->textureFaces[0].vertex, (std::array<std::uint32_t, 3>{2, 1, 0}));
  EXPECT_EQ(tri->materialRef, 0);
  EXPECT_EQ(tri->wireColor, (std::array<double, 3>{0.25, 0.5, 0.75}));
  ExpectNear(tri->node->position, {1, 2, 3}, "position");
  // Elements 12 to 14 of the 16-element matrix are its translation, which has to agree with the
  // node's position.
  const float* pivot = tri->node->transform.data() + 12;
  ExpectNear(SceneNode::Double3{pivot[0], pivot[1], pivot[2]}, {1, 2, 3}, "pivot");

  // TCB position keys at their frames with their parameters; a rotation key as given.
  ASSERT_TRUE(tri->node->positionTrack);
  EXPECT_EQ(tri->node->positionTrack->GetKeyFrames(), (std::vector<std::uint32_t>{0, 20, 49}));
  ExpectNear(tri->node->positionTrack->GetFrame(20).value, {-7, 8, 9.5}, "key 1");
  EXPECT_FLOAT_EQ(tri->node->positionTrack->GetFrame(20).tension, 0.5f);
  EXPECT_FLOAT_EQ(tri->node->positionTrack->GetFrame(20).easeTo, 0.25f);
  ExpectNear(tri->node->positionTrack->GetFrame(49).value, {0, 0, -4}, "key 2");
  ASSERT_TRUE(tri->node->rotationTrack);
  // Elements 0 to 2 hold the axis and element 3 the angle in radians. Frame 30 is the second key
  // itself, so no interpolation enters the comparison.
  const TrackFrame& turn = tri->node->rotationTrack->GetFrame(30);
  ExpectNear(SceneNode::Double3{turn.axisAngle[0], turn.axisAngle[1], turn.axisAngle[2]}, {0, 0, 1}, "axis");
  EXPECT_NEAR(turn.axisAngle[3], 0.75, 1e-4);

  // Bezier scale factors come back as factors; a sampled rotation starts at its first sample.
  const Mesh* quad = MeshNamed(scene, "Quad");
  ASSERT_NE(quad, nullptr);
  ASSERT_TRUE(quad->node->scaleTrack);
  // The factor is a result of evaluating the node, not a stored field of the mesh. Frame 40 is the
  // last scale key, so the expected value is exactly what that key was given.
  quad->node->Evaluate(40);
  ExpectNear(quad->node->scaleFactor, {2, 3, 4}, "scale factor");
  ASSERT_TRUE(quad->node->rotationTrack);
  // The first sample lies at frame 10, yet the track must already hold its angle at frame 0.
  EXPECT_EQ(quad->node->rotationTrack->GetFrame(0).axisAngle[3], 2.0f);
  EXPECT_NEAR(quad->node->rotationTrack->GetFrame(20).axisAngle[3], 2.0, 1e-4);

  // The group: its helper, and its member's keys relative to the helper.
  ASSERT_EQ(scene.groupCount, 1u);
  EXPECT_EQ(scene.groups[0]->name, "Group01");
  ExpectNear(scene.groups[0]->helper->position, {10, 0, -5}, "helper");
  const Mesh* member = MeshNamed(scene, "Member");
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->parentName, "Group01");
  ASSERT_TRUE(member->node->positionTrack);
  // The key was written as (16, 3, -5) and the helper stands at (10, 0, -5), which leaves (6, 3,
  // 0).
  ExpectNear(member->node->positionTrack->GetFrame(20).value, {6, 3, 0}, "member key");

  // The camera, its animated ends and the light.
  ASSERT_EQ(scene.cameraCount, 1u);
  const Camera& cam = *scene.cameras[0];
  EXPECT_EQ(cam.name, "Cam");
  EXPECT_EQ(cam.eye->name, "Cam");
  EXPECT_EQ(cam.target->name, "Cam.Target");
  EXPECT_NEAR(cam.fov, 0.9, 1e-9);
  EXPECT_NEAR(cam.hither, 2.0, 1e-9);
  ExpectNear(cam.target->position, {0, 5, 0}, "target");
  ASSERT_TRUE(cam.eye->positionTrack);
  ExpectNear(cam.eye->positionTrack->GetFrame(25).value, {50, 10, 80}, "eye key");
  ASSERT_TRUE(cam.target->positionTrack);
  ExpectNear(cam.target->positionTrack->GetFrame(49).value, {3, 5, 0}, "target key");
  ASSERT_EQ(scene.lightCount, 1u);
  ExpectNear(scene.lights[0]->node->position, {-3, 40, 7}, "light");
  EXPECT_EQ(scene.lights[0]->color, (std::array<float, 3>{0.5f, 0.25f, 1.0f}));
}

TEST(AseWriter, RefusesWhatTheFormatCannotHold) {
  // Each entry breaks one thing in an otherwise valid scene, mostly by the smallest step over a
  // limit. Tri has 3 vertices, so index 3 is the first missing one, and with 2 materials the same
  // holds for material 2. Its position keys are at 0, 20 and 49: moving the last to 10 puts it
  // behind its neighbour, and moving it to 50 reaches the scene's end, which is already outside.
  const struct {
    const char* what;
    std::function<void(ase::Scene&)> spoil;
    const char* message;
  } cases[] = {
      {"quote in a name", [](ase::Scene& s) { s.meshes[0].node.name = "A\"B"; },
       "AseWriter: the name \"A\"B\" cannot be written."},
      {"empty name", [](ase::Scene& s) { s.lights[0].node.name.clear(); }, "AseWriter: a name is empty."},
      {"brace in a name", [](ase::Scene& s) { s.materials[0].name = "x}"; },
       "AseWriter: the name \"x}\" cannot be written."},
      {"keys out of order", [](ase::Scene& s) { s.meshes[0].node.positionTrack.keys[2].frame = 10; },
       "AseWriter: a key of Tri is outside the scene or out of frame order."},
      {"key past the end", [](ase::Scene& s) { s.meshes[0].node.positionTrack.keys[2].frame = 50; },
       "AseWriter: a key of Tri is outside the scene or out of frame order."},
      {"face past the vertices", [](ase::Scene& s) { s.meshes[0].mesh.faces[0][2] = 3; },
       "AseWriter: a face of Tri names a missing vertex."},
      {"texture face past the uvs", [](ase::Scene& s) { s.meshes[0].mesh.uvFaces[0][0] = 3; },
       "AseWriter: a texture face of Tri names a missing texture vertex."},
      {"Bezier rotation", [](ase::Scene& s) { s.meshes[0].node.rotationTrack.controller = ase::Controller::Bezier; },
       "AseWriter: rotations of Tri have no Bezier controller."},
      {"missing material", [](ase::Scene& s) { s.meshes[0].material = 2; },
       "AseWriter: the mesh Tri names a missing material."},
      {"no frames", [](ase::Scene& s) { s.lastFrame = 0; },
       "AseWriter: the scene needs frames, a frame speed and ticks per frame."},
  };
  for (const auto& c : cases) {
    // A fresh scene for each case keeps one spoiled field from showing in the next. The picture
    // has no file behind it, and none of the expected messages concerns it.
    ase::Scene s = SmallScene("x.jpg");
    c.spoil(s);
    EXPECT_EQ(Thrown([&] { ase::WriteAse(s); }), c.message) << c.what;
  }
}

// ---- the generated scenes ----

// Every scene and texture written once, packed with the particles' sprite.
class GeneratedScenes : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, since writing and packing the scenes is shared
  // work. The order matters: the files must be on disk before they are read back, and the entry
  // list must be complete before the pack is opened. The tests then treat the results as
  // read-only.
  static void SetUpTestSuite() {
    dir = new ScratchDir;
    // Each pair holds the name inside the pack first and the file name relative to the scratch
    // folder second.
    entries = new std::vector<std::pair<std::string, std::string>>(content::WriteScenes(dir->path.string()));
    PackEntries packed;
    for (const auto& [entry, file] : *entries) {
      const std::string bytes = ReadText(*dir / file);
      packed.emplace_back(entry, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    // The sprite the production player loads: any small picture will do here.
    content::WriteSceneTexture("scene-map-photo.jpg", *dir / "flare.jpg");
    const std::string flare = ReadText(*dir / "flare.jpg");
    packed.emplace_back(FXParticles::kFlareName, std::vector<std::uint8_t>(flare.begin(), flare.end()));
    // The static raw pointer takes over ownership here, and TearDownTestSuite deletes it.
    pack = OpenTempPack(packed).release();
  }
  // Deletes in the reverse order of creation, so the pack is gone before the scratch folder is.
  static void TearDownTestSuite() {
    delete pack;
    delete entries;
    delete dir;
  }

  // Builds the name inside the pack, which is also what the players receive as their parameter.
  // For a production scene the stem carries a prefix before the key.
  static std::string EntryOf(const content::SceneInfo& info) {
    return content::kSceneFolder + info.parameter + ".ase";
  }
  // Parses the scene anew on each call, with textures looked up in the shared pack. The caller
  // owns the result, and a loader error passes through as an exception.
  static std::unique_ptr<Scene> Load(const content::SceneInfo& info) {
    auto scene = std::make_unique<Scene>();
    ASELoader loader;
    loader.SetConsole(PerlHost::Console::StdErr);
    loader.LoadASE(EntryOf(info).c_str(), scene.get(), pack);
    return scene;
  }
  // Reads the loose file and not the pack entry, for checks on wording that is easier to see in
  // the text than in a loaded scene.
  static std::string Text(const content::SceneInfo& info) { return ReadText(*dir / ("scene-" + info.parameter + ".ase")); }

  static ScratchDir* dir;
  static std::vector<std::pair<std::string, std::string>>* entries;
  static Slacker* pack;
};
ScratchDir* GeneratedScenes::dir = nullptr;
std::vector<std::pair<std::string, std::string>>* GeneratedScenes::entries = nullptr;
Slacker* GeneratedScenes::pack = nullptr;

TEST_F(GeneratedScenes, EveryEntryIsAFileAndEverySceneIsListed) {
  std::set<std::string> names;
  for (const auto& [entry, file] : *entries) {
    // insert reports false for a name already in the set, so two entries with the same pack name
    // fail here.
    EXPECT_TRUE(names.insert(entry).second) << entry;
    EXPECT_FALSE(ReadText(*dir / file).empty()) << file;
  }
  int players = 0, production = 0;
  for (const content::SceneInfo& info : content::SceneCatalogue()) {
    EXPECT_TRUE(names.count(EntryOf(info))) << info.parameter;
    if (info.effect == "Player") ++players;
    if (info.effect == "Player_QOR") {
      ++production;
      // The catalogue, the pack name and the player have to agree on the key. For a key "abc" the
      // parameter is "qor_abc", and the player must get "abc" back out of the full entry name.
      EXPECT_EQ(info.parameter, "qor_" + info.key);
      EXPECT_EQ(ProductionPlayer::SceneKeyOf(EntryOf(info).c_str()), info.key);
      EXPECT_GT(SceneConfigurationNumber(info.key.c_str()), 0) << info.key;
    }
  }
  // These are lower bounds, so scenes can be added to the catalogue without touching the test.
  EXPECT_GE(players, 3);
  EXPECT_GE(production, 6);
}

TEST_F(GeneratedScenes, LoadWithTheirTexturesCamerasAndLength) {
  for (const content::SceneInfo& info : content::SceneCatalogue()) {
    SCOPED_TRACE(info.parameter);
    std::unique_ptr<Scene> scene;
    ASSERT_NO_THROW(scene = Load(info));
    // Frames over frames per second gives the length: 50 frames at 25 would be 2000 ms. The factor
    // is a double so that the division keeps its fraction until lround.
    EXPECT_EQ(std::lround(1000.0 * scene->lastFrame / scene->frameSpeed), info.lengthMs);
    // Must stop the test on a mismatch, because the loop below indexes the loaded cameras by the
    // catalogue's count.
    ASSERT_EQ(scene->cameraCount, info.cameras.size());
    EXPECT_GE(scene->cameraCount, 2u);
    for (std::size_t i = 0; i < info.cameras.size(); ++i) EXPECT_EQ(scene->cameras[i]->name, info.cameras[i]);
    int textured = 0;
    for (const auto& m : scene->materials) {
      // A material without a map is allowed, but the count below demands at least one that has a
      // map.
      if (!m->diffuseMap) continue;
      ++textured;
      EXPECT_NE(m->diffuseMap->GetBitmap(), nullptr);
      EXPECT_TRUE(m->diffuseMap->IsPowerOfTwo());
    }
    EXPECT_GT(textured, 0);
    // Every textured mesh has its texture corners.
    for (const auto& m : scene->meshes) {
      // A negative reference means the mesh has no material, so it is tested before being used as
      // an index.
      if (m->materialRef >= 0 && scene->materials[m->materialRef]->diffuseMap) {
        EXPECT_GT(m->textureVertexCount, 0u);
      }
    }
  }
}

TEST_F(GeneratedScenes, PlayerScenesAreAnimatedWithEveryControllerAndGrouped) {
  for (const content::SceneInfo& info : content::SceneCatalogue()) {
    if (info.effect != "Player") continue;
    SCOPED_TRACE(info.parameter);
    const std::string text = Text(info);
    // Searches the written text, where each kind of position controller has its own keyword.
    for (const char* controller : {"*CONTROL_POS_TCB", "*CONTROL_POS_BEZIER", "*CONTROL_POS_TRACK"})
      EXPECT_NE(text.find(controller), std::string::npos) << controller;
    // The shortened keywords match any kind of controller, as rotation and scale need just one of
    // some kind.
    EXPECT_NE(text.find("*CONTROL_ROT_"), std::string::npos);
    EXPECT_NE(text.find("*CONTROL_SCALE_"), std::string::npos);
    const auto scene = Load(info);
    EXPECT_GE(scene->cameraCount, 3u);
    EXPECT_GE(scene->groupCount, 1u);
    int animatedCameras = 0;
    // Adds a bool, so each animated camera counts as one.
    for (const auto& c : scene->cameras) animatedCameras += c->IsAnimated();
    EXPECT_GE(animatedCameras, 2);
    EXPECT_GE(scene->lightCount, 1u);
  }
}

// What a production player configuration uses over the scene's length.
struct ConfigUse {
  // The pass flags of the sampled moments, combined; a pass used only briefly still leaves its bit
  // here.
  std::uint32_t flags = 0;
  // Numbers of the lines whose echo was active at one or more sampled moments.
  std::set<std::uint32_t> echoLines;
  std::set<std::uint32_t> emitters;  // boxes given a moving formation
  // Taken from the last sampled moment that had the group pass on, not merged over time.
  GroupSettings groups;
};

// Finds what a configuration needs by running it through the scene's length in steps of 50 ms and
// noting what it switches on. A length of 120 ms is sampled at 0, 50 and 100, so something that
// lives entirely between two samples goes unnoticed.
ConfigUse UseOf(const std::string& key, int lengthMs, std::uint32_t boxCount) {
  ConfigUse use;
  // One object serves all steps, so whatever ConfigureScene does not rewrite carries over from one
  // step to the next.
  SceneConfig config;
  for (int t = 0; t <= lengthMs; t += 50) {
    ConfigureScene(key.c_str(), static_cast<std::uint32_t>(t), boxCount, config);
    use.flags |= config.passFlags;
    // Starts at 1 because the marker names count their lines from 1.
    for (std::uint32_t l = 1; l < SceneConfig::kLineCount; ++l)
      if ((config.passFlags & SceneConfig::kEchoes) && EchoActive(config.echoes[l], t * 0.001)) use.echoLines.insert(l);
    if (config.passFlags & SceneConfig::kGroups) use.groups = config.groups;
  }
  // Reads the emitters once, as they stand after the last step. The upper end includes boxCount,
  // since boxes numbered from 1 end at that number; the second limit keeps the index inside the
  // array.
  for (std::uint32_t n = 0; n <= boxCount && n < SceneConfig::kEmitterCount; ++n)
    if (config.emitters[n].kind != 0) use.emitters.insert(n);
  return use;
}

TEST_F(GeneratedScenes, ProductionScenesCarryTheMarkersOfTheirConfiguration) {
  std::uint32_t allFlags = 0;
  bool anyEmitters = false;
  for (const content::SceneInfo& info : content::SceneCatalogue()) {
    if (info.effect != "Player_QOR") continue;
    SCOPED_TRACE(info.parameter);
    const auto scene = Load(info);
    auto has = [&](const std::string& name) { return MeshNamed(*scene, name) != nullptr; };
    // Counts the points of one line by name, beginning at _Box1 and stopping at the first gap:
    // with _Box1, _Box2 and _Box4 present the result is 2.
    auto points = [&](std::uint32_t l) {
      int n = 0;
      while (has("Line" + std::to_string(l) + "_Box" + std::to_string(n + 1))) ++n;
      return n;
    };
    // Boxes numbered without gaps from 0 or 1, at the top level.
    std::uint32_t boxes = 0, first = has("Box0") ? 0 : 1;
    while (has("Box" + std::to_string(first + boxes))) ++boxes;
    // This is a count and not the last number. Five boxes may be Box0 to Box4 or Box1 to Box5, so
    // later checks work with first + boxCount.
    const std::uint32_t boxCount = boxes;
    const ConfigUse use = UseOf(info.key, info.lengthMs, boxCount);
    allFlags |= use.flags;
    // Every echo drawn has its line and the picture it grows about.
    if (!use.echoLines.empty()) {
      EXPECT_TRUE(has("Photo"));
    }
    for (std::uint32_t l : use.echoLines) EXPECT_GE(points(l), 2) << "echo line " << l;
    // Group copies: the first group's helper, every group box, and lines in the copied range.
    if (use.flags & SceneConfig::kGroups) {
      EXPECT_GE(scene->groupCount, 1u);
      for (std::uint32_t g = 1; g <= use.groups.groupCount; ++g) {
        // Group boxes have two-digit numbers, as in Group_Box03, while the line and box names
        // above are not padded.
        char name[32];
        std::snprintf(name, sizeof name, "Group_Box%02u", g);
        EXPECT_NE(scene->FindNode(name), nullptr) << name;
      }
      int copied = 0;
      // The comparison adds 1 for each line that has at least two points, so one usable line in
      // the range is enough.
      for (std::uint32_t l = use.groups.firstLine; l <= use.groups.lastLine && l < 64; ++l) copied += points(l) >= 2;
      EXPECT_GT(copied, 0);
    }
    // Emitters with a moving formation stand at boxes.
    for (std::uint32_t n : use.emitters) {
      // With Box0 to Box4 the count is 5, so record 5 is the first without a box and is passed
      // over; with Box1 to Box5 the first such record is 6.
      if (n >= first + boxCount) continue;  // "every box" records beyond the last box
      EXPECT_TRUE(has("Box" + std::to_string(n))) << n;
      anyEmitters = true;
    }
    // Every line is a path of at least 1 unit, as the player's line tracks need.
    for (std::uint32_t l = 1; l < 64; ++l) EXPECT_NE(points(l), 1) << "line " << l << " has a single point";
  }
  // The checks inside the loop apply only to features a configuration uses. These totals make sure
  // the catalogue as a whole uses each of them, so the loop cannot pass by having nothing to
  // check.
  EXPECT_TRUE(allFlags & SceneConfig::kGlowMask);
  EXPECT_TRUE(allFlags & SceneConfig::kEchoes);
  EXPECT_TRUE(allFlags & SceneConfig::kGroups);
  EXPECT_TRUE(anyEmitters);
}

TEST_F(GeneratedScenes, WrittenTheSameEveryRun) {
  // A different folder also brings to light any output that depends on where the files are
  // written.
  ScratchDir again;
  const auto second = content::WriteScenes(again.path.string());
  // The lists must match before the files are compared, because the loop uses names from the
  // second run to open files of the first.
  ASSERT_EQ(second, *entries);
  for (const auto& [entry, file] : second) EXPECT_EQ(ReadText(again / file), ReadText(*dir / file)) << file;
}

// ---- drawn ----

class ScopeHost : public EffectHost {
 public:
  explicit ScopeHost(int w, int h) : w(w), h(h) {}
  int GetWidth() const override { return w; }
  int GetHeight() const override { return h; }
  std::uint32_t GetScopeWidth() const override { return w; }
  std::uint32_t GetScopeHeight() const override { return h; }
  // Clears as well as setting the viewport, so anything already drawn in the window is lost when
  // an effect calls this.
  void RestoreScopeViewport() override {
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // A constant clock keeps the pictures repeatable; the moment to draw is passed to Render
  // instead.
  std::uint32_t GetTime() const override { return 0; }
  void ShowMessage(const char*) override {}
  int w, h;
};

TEST_F(GeneratedScenes, EveryCameraShowsAPictureNeitherBlackNorFlat) {
  constexpr int kWidth = 240, kHeight = 180;
  gltest::GlContext context{kWidth, kHeight};
  ZEPH_REQUIRE_GL(context);
  ScopeHost host{kWidth, kHeight};
  for (const content::SceneInfo& info : content::SceneCatalogue()) {
    SCOPED_TRACE(info.parameter);
    const std::string entry = EntryOf(info);
    std::unique_ptr<FX> fx;
    if (info.effect == "Player")
      fx = std::make_unique<FXPlayer>("Player", entry.c_str(), &host, pack);
    else
      fx = std::make_unique<ProductionPlayer>("Player_QOR", entry.c_str(), &host, pack);
    ASSERT_NO_THROW(fx->Load(nullptr));
    ASSERT_EQ(fx->GetModeCount(), info.cameras.size());
    // Modes count from 1 and there is one for each camera, so mode 1 is the first camera in the
    // catalogue's list.
    for (std::uint32_t mode = 1; mode <= fx->GetModeCount(); ++mode) {
      // Picks a moment inside the scene instead of at either end, where tracks start and stop: a
      // scene of 10000 ms is drawn at 4500.
      const std::uint32_t time = static_cast<std::uint32_t>(info.lengthMs * 0.45);
      fx->SetMode(mode);
      glViewport(0, 0, kWidth, kHeight);
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      // Keeps the state changes covered by the mask from leaking out of one camera's drawing into
      // the next; the matching pop follows Render.
      glPushAttrib(0x61C9);
      fx->SetStates();
      fx->SetProjection(kWidth, kHeight);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      // Has to come after SetStates, which may have chosen its own blending.
      glDisable(GL_BLEND);
      ASSERT_NO_THROW(fx->Render(time));
      glPopAttrib();
      // The frame comes back as three bytes per pixel, which is why the loop below steps by 3 and
      // the pixel count is the size divided by 3.
      const std::vector<std::uint8_t> frame = context.Read(0, 0, kWidth, kHeight);
      context.Shot("scene_" + info.parameter + "_" + std::to_string(mode));
      // Mean brightness, and how much of the frame is lit and how varied it is.
      double sum = 0, sumSquares = 0;
      int lit = 0;
      for (std::size_t i = 0; i < frame.size(); i += 3) {
        // The weights add up to 1, so the brightness stays between 0 and 255 and the limits below
        // are on that scale.
        const double y = 0.3 * frame[i] + 0.59 * frame[i + 1] + 0.11 * frame[i + 2];
        sum += y;
        sumSquares += y * y;
        lit += y > 24;
      }
      // The deviation is the root of the mean square minus the squared mean. Half the pixels at 0
      // and half at 100 give a mean of 50, a mean square of 5000 and a deviation of 50. An even
      // grey of 100 gives 0, so it passes the brightness check and fails the next one.
      const double n = frame.size() / 3.0, mean = sum / n, deviation = std::sqrt(sumSquares / n - mean * mean);
      EXPECT_GT(mean, 20.0) << "camera " << mode;
      EXPECT_GT(deviation, 12.0) << "camera " << mode;
      // At 240 by 180 there are 43200 pixels, so more than 6480 must be brighter than 24. This
      // catches a picture whose mean is carried by a small, very bright spot.
      EXPECT_GT(lit, n * 0.15) << "camera " << mode;
    }
  }
}

}  // namespace
