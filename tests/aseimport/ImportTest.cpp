// zephkit ase import, run as a program on the scenes of tests/fixtures/aseimport (written by
// its make.py as today's tools export them), against the import library's own view of the same
// files: the counts, every vertex where the file's node transforms put it at several times
// (as the engine draws it: the scene loaded by the player's loader, its node and link
// transforms composed by the renderer's own calls), the animation of moving nodes and cameras
// as `zephkit ase dump` shows it, the pictures, the names, what `zephkit ase check` says, and
// the failures (nothing written). The Player effect draws the imported animation where the
// source puts it.
#include <GL/gl.h>
#include <assimp/Importer.hpp>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AseImport.h"
#include "ase/ASELoader.h"
#include "fxplayer/FXPlayer.h"
#include "scene/Scene.h"
#include "scene/SceneRules.h"
#include "support/GlContext.h"
#include "support/ScratchFiles.h"
#include "../tools/JsonTree.h"

namespace {

namespace fs = std::filesystem;

const std::string kTool = ZEPH_BIN_DIR "/zephkit";
constexpr int kFps = 30;

std::string Fixture(const std::string& name) { return std::string(ZEPH_TEST_FIXTURES) + "/aseimport/" + name; }

// zephkit run in a folder (the scene's pictures are found from there, as the player finds them).
zephtest::RunResult Zephkit(const fs::path& folder, std::vector<std::string> args) {
  zephtest::ChangeDir in(folder);
  args.insert(args.begin(), kTool);
  return zephtest::RunProgram(args);
}

// ---- the import library's view ----

struct Source {
  Assimp::Importer importer;
  const aiScene* scene = nullptr;
  const aiAnimation* animation = nullptr;

  explicit Source(const std::string& path) {
    scene = importer.ReadFile(path, aseimport::ImportFlags());
    if (scene && scene->mNumAnimations > 0) animation = scene->mAnimations[0];
  }

  const aiNodeAnim* Channel(const aiNode* node) const {
    if (!animation) return nullptr;
    for (unsigned i = 0; i < animation->mNumChannels; ++i)
      if (animation->mChannels[i]->mNodeName == node->mName) return animation->mChannels[i];
    return nullptr;
  }

  template <class Key>
  static unsigned Before(const Key* keys, unsigned n, double t) {
    unsigned i = 0;
    while (i + 1 < n && keys[i + 1].mTime <= t) ++i;
    return i;
  }
  static aiVector3D Lerp(const aiVectorKey* k, unsigned n, double t) {
    const unsigned i = Before(k, n, t);
    if (i + 1 >= n || t <= k[i].mTime) return k[i].mValue;
    const float u = static_cast<float>((t - k[i].mTime) / (k[i + 1].mTime - k[i].mTime));
    return k[i].mValue + (k[i + 1].mValue - k[i].mValue) * u;
  }
  static aiQuaternion Slerp(const aiQuatKey* k, unsigned n, double t) {
    const unsigned i = Before(k, n, t);
    if (i + 1 >= n || t <= k[i].mTime) return k[i].mValue;
    aiQuaternion q;
    aiQuaternion::Interpolate(q, k[i].mValue, k[i + 1].mValue,
                              static_cast<float>((t - k[i].mTime) / (k[i + 1].mTime - k[i].mTime)));
    return q.Normalize();
  }

  // The node's transform in its parent at frame f (kFps frames a second).
  aiMatrix4x4 Local(const aiNode* node, int frame) const {
    const aiNodeAnim* c = Channel(node);
    if (!c) return node->mTransformation;
    const double tick = frame / static_cast<double>(kFps) * animation->mTicksPerSecond;
    aiVector3D s, p;
    aiQuaternion r;
    node->mTransformation.Decompose(s, r, p);
    if (c->mNumPositionKeys) p = Lerp(c->mPositionKeys, c->mNumPositionKeys, tick);
    if (c->mNumRotationKeys) r = Slerp(c->mRotationKeys, c->mNumRotationKeys, tick);
    if (c->mNumScalingKeys) s = Lerp(c->mScalingKeys, c->mNumScalingKeys, tick);
    // T R S (the library's own constructor from the three scales the turned rows instead).
    aiMatrix4x4 t, sc;
    aiMatrix4x4::Translation(p, t);
    aiMatrix4x4::Scaling(s, sc);
    return t * aiMatrix4x4(r.GetMatrix()) * sc;
  }
  aiMatrix4x4 World(const aiNode* node, int frame) const {
    return node->mParent ? World(node->mParent, frame) * Local(node, frame) : Local(node, frame);
  }

  // Every mesh of every node, under the name the import gives it (a node of one mesh lends it
  // its name, a node of several has its meshes by their own names).
  struct Instance {
    std::string name;
    const aiNode* node;
    const aiMesh* mesh;
  };
  std::vector<Instance> Instances() const {
    std::vector<Instance> out;
    Collect(scene->mRootNode, out);
    return out;
  }
  void Collect(const aiNode* node, std::vector<Instance>& out) const {
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
      const aiMesh* mesh = scene->mMeshes[node->mMeshes[i]];
      out.push_back({node->mNumMeshes == 1 ? node->mName.C_Str() : mesh->mName.C_Str(), node, mesh});
    }
    for (unsigned i = 0; i < node->mNumChildren; ++i) Collect(node->mChildren[i], out);
  }
};

// The names the import gives meshes the production player would hide or fade.
std::string Imported(const std::string& name) {
  static const std::map<std::string, std::string> kRenamed = {
      {"Box01", "Box_01"}, {"Group7", "Group_7"}, {"head1", "head_1"}};
  const auto it = kRenamed.find(name);
  return it == kRenamed.end() ? name : it->second;
}

// ---- the imported scene as the engine draws it ----

std::unique_ptr<Scene> LoadAse(const std::string& path) {
  auto scene = std::make_unique<Scene>();
  ASELoader loader;
  loader.SetConsole(PerlHost::Console::StdErr);
  loader.LoadASE(path.c_str(), scene.get(), nullptr);
  return scene;
}

// The modelview matrix the renderer draws the mesh's node with at the frame: the links from
// the root down to it, each link's and node's transform applied as the walk applies them.
std::vector<double> DrawnMatrix(Scene& scene, const Mesh& mesh, std::uint32_t frame) {
  std::vector<const NodeLink*> chain;
  const SceneNode* node = mesh.node.get();
  for (int guard = 0; node && guard < 64; ++guard) {
    const NodeLink* found = nullptr;
    for (const NodeLink& link : scene.links)
      if (link.child == node) found = &link;
    if (!found) break;
    chain.insert(chain.begin(), found);
    node = found->parent;
  }
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  for (const NodeLink* link : chain) {
    if (link->parent) scene.ApplyLinkTransform(*link);
    link->child->Evaluate(frame);
    scene.ApplyNodeTransform(*link->child);
  }
  std::vector<double> m(16);
  glGetDoublev(GL_MODELVIEW_MATRIX, m.data());
  return m;
}

aiVector3D Transform(const std::vector<double>& m, const std::array<float, 3>& p) {
  return aiVector3D(static_cast<float>(m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12]),
                    static_cast<float>(m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13]),
                    static_cast<float>(m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]));
}

const Mesh* FindMesh(const Scene& scene, const std::string& name) {
  for (const auto& m : scene.meshes)
    if (m && m->name == name) return m.get();
  return nullptr;
}

class Import : public ::testing::Test {
 protected:
  // Imports the fixture into the scratch folder; its output's path.
  std::string Run(const std::string& fixture, std::vector<std::string> extra = {}) {
    const std::string out = dir / (fs::path(fixture).stem().string() + ".ase");
    std::vector<std::string> args = {"ase", "import", Fixture(fixture), "-o", out};
    args.insert(args.end(), extra.begin(), extra.end());
    last = Zephkit(dir.path, args);
    EXPECT_EQ(last.status, 0) << last.err;
    return out;
  }
  jsontree::Value Dump(const std::string& ase, const std::string& frames) {
    const zephtest::RunResult r = Zephkit(dir.path, {"ase", "dump", ase, "--frames", frames});
    EXPECT_EQ(r.status, 0) << r.err;
    return jsontree::Parse(r.out);
  }

  zephtest::ScratchDir dir;
  zephtest::RunResult last;
};

// ---- counts, names, pictures, the check ----

TEST_F(Import, CountsMatchTheLibrarysViewAndTheCheckFindsNothing) {
  struct Case {
    const char* file;
    unsigned lights;
    int pictures;
  };
  for (const Case& c : {Case{"animated.gltf", 3, 0}, Case{"textured.glb", 0, 1}, Case{"scene.obj", 0, 1},
                        Case{"player.gltf", 1, 0}, Case{"harbour.dae", 0, 0}}) {
    SCOPED_TRACE(c.file);
    const Source source(Fixture(c.file));
    ASSERT_NE(source.scene, nullptr);
    const std::string ase = Run(c.file);
    const jsontree::Value dump = Dump(ase, "0");
    const auto instances = source.Instances();
    EXPECT_EQ(dump["counts"]["meshes"].number, instances.size());
    double vertices = 0, faces = 0;
    for (const auto& i : instances) {
      vertices += i.mesh->mNumVertices;
      faces += i.mesh->mNumFaces;
    }
    double dumpedVertices = 0, dumpedFaces = 0;
    for (const jsontree::Value& m : dump["meshes"].items) {
      dumpedVertices += m["vertexCount"].number;
      dumpedFaces += m["faceCount"].number;
    }
    EXPECT_EQ(dumpedVertices, vertices);
    EXPECT_EQ(dumpedFaces, faces);
    // A file without a camera gets one.
    EXPECT_EQ(dump["counts"]["cameras"].number, std::max(1u, source.scene->mNumCameras));
    EXPECT_EQ(dump["counts"]["lights"].number, source.scene->mNumLights);
    EXPECT_EQ(source.scene->mNumLights, c.lights);

    // Every picture the scene names is beside it.
    int named = 0;
    for (const jsontree::Value& m : dump["materials"].items) {
      if (m["diffuseMap"].IsNull()) continue;
      ++named;
      EXPECT_TRUE(fs::is_regular_file(dir.path / m["diffuseMap"]["name"].text)) << m["diffuseMap"]["name"].text;
    }
    EXPECT_EQ(named, c.pictures);

    const zephtest::RunResult check = Zephkit(dir.path, {"ase", "check", ase});
    EXPECT_EQ(check.status, 0) << check.out;
  }
}

TEST_F(Import, NamesThePlayerHidesOrFadesAreRenamedUnlessKept) {
  Run("animated.gltf");
  EXPECT_NE(last.err.find("renamed \"Box01\" to \"Box_01\""), std::string::npos) << last.err;
  Run("scene.obj");
  EXPECT_NE(last.err.find("renamed \"Group7\" to \"Group_7\""), std::string::npos) << last.err;
  const std::string ase = Run("textured.glb");
  EXPECT_NE(last.err.find("renamed \"head1\" to \"head_1\""), std::string::npos) << last.err;
  const jsontree::Value dump = Dump(ase, "0");
  EXPECT_EQ(dump["meshes"][1]["name"].text, "head_1");

  // Kept on purpose: the check lists just the kept names.
  const std::string kept = Run("textured.glb", {"--keep-names"});
  EXPECT_EQ(last.err.find("renamed"), std::string::npos) << last.err;
  const zephtest::RunResult check = Zephkit(dir.path, {"ase", "check", kept, "--json"});
  EXPECT_EQ(check.status, 1);
  const jsontree::Value findings = jsontree::Parse(check.out)["findings"];
  ASSERT_EQ(findings.Size(), 1u) << check.out;
  EXPECT_EQ(findings[0]["object"].text, "head1");
  EXPECT_NE(findings[0]["text"].text.find("fades in"), std::string::npos);
}

// Every name form the player hides or fades, as OBJ objects read from memory: renamed so the
// rules pass it by, each name still unique.
TEST(ImportNames, EveryRuledFormIsRenamedOutOfTheRules) {
  const char* const kNames[] = {"Box01",   "Box 2",    "Box-3",    "Group7",   "Group_Box1", "Line3_Box2",
                                "Line4",   "head1",    "hair2left", "leftEye3", "rightEye 4", "Box_01"};
  std::string obj;
  int vertex = 1;
  for (const char* name : kNames) {
    obj += std::string("o ") + name + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf " + std::to_string(vertex) + " " +
           std::to_string(vertex + 1) + " " + std::to_string(vertex + 2) + "\n";
    vertex += 3;
  }
  const aseimport::Result r = aseimport::ImportFromMemory(reinterpret_cast<const std::uint8_t*>(obj.data()),
                                                          obj.size(), "obj", aseimport::Options());
  std::vector<std::string> written;
  for (std::size_t at = r.ase.find("*GEOMOBJECT"); at != std::string::npos; at = r.ase.find("*GEOMOBJECT", at + 1)) {
    const std::size_t open = r.ase.find('"', at), close = r.ase.find('"', open + 1);
    written.push_back(r.ase.substr(open + 1, close - open - 1));
  }
  ASSERT_EQ(written.size(), std::size(kNames));
  for (const std::string& name : written) {
    float alpha = 1.0f;
    EXPECT_FALSE(scenerules::IsHiddenName(name)) << name;
    EXPECT_FALSE(scenerules::FadingAlpha(name, 0.0, alpha)) << name;
    EXPECT_EQ(std::count(written.begin(), written.end(), name), 1) << name;
  }
  EXPECT_EQ(written[0], "Box_01");
  EXPECT_EQ(written[5], "Line_3_Box2");
  // The second "Box_01" (the file's own) is made unique.
  EXPECT_EQ(written[11], "Box_01_2");
}

TEST_F(Import, PicturesGoBesideTheSceneOrIntoTheMapsFolderUnderTheNamesTheSceneGives) {
  // Inside a .glb: written out under the scene's own name.
  const jsontree::Value glb = Dump(Run("textured.glb"), "0");
  EXPECT_EQ(glb["materials"][0]["diffuseMap"]["name"].text, "textured-1.png");
  const std::string png = zephtest::ReadText(dir / "textured-1.png");
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // Named by the MTL: copied, found from the scene's folder.
  const jsontree::Value obj = Dump(Run("scene.obj", {"--maps", dir / "pictures"}), "0");
  std::string oak;
  for (const jsontree::Value& m : obj["materials"].items)
    if (!m["diffuseMap"].IsNull()) oak = m["diffuseMap"]["name"].text;
  EXPECT_EQ(oak, "pictures/oak.png");
  EXPECT_EQ(zephtest::ReadText(dir / "pictures/oak.png"), zephtest::ReadText(Fixture("maps/oak.png")));
}

// ---- where things are ----

class ImportGl : public Import {
 protected:
  void SetUp() override { ZEPH_REQUIRE_GL(context); }
  gltest::GlContext context{300, 200};
};

// Every vertex of every mesh is where the file's transforms put it, at the first frame, between
// keys, on keys and past the last key: still meshes, a moving turning growing dummy's turned and
// scaled still child and the hand turning on it, a still dummy's mesh, the meshes of a node of
// two materials; and the same for an OBJ, a .glb and a Collada file with the Z axis up.
TEST_F(ImportGl, EveryVertexIsWhereTheFilesTransformsPutIt) {
  for (const char* file : {"animated.gltf", "scene.obj", "textured.glb", "harbour.dae"}) {
    SCOPED_TRACE(file);
    const Source source(Fixture(file));
    ASSERT_NE(source.scene, nullptr);
    std::unique_ptr<Scene> scene = LoadAse(Run(file));
    for (const auto& instance : source.Instances()) {
      SCOPED_TRACE(instance.name);
      const Mesh* mesh = FindMesh(*scene, Imported(instance.name));
      ASSERT_NE(mesh, nullptr);
      ASSERT_EQ(mesh->vertexCount, instance.mesh->mNumVertices);
      for (int frame : {0, 7, 15, 30, 52, 60}) {
        if (frame >= scene->lastFrame) continue;
        SCOPED_TRACE(frame);
        const std::vector<double> drawn = DrawnMatrix(*scene, *mesh, static_cast<std::uint32_t>(frame));
        const aiMatrix4x4 world = source.World(instance.node, frame);
        double worst = 0;
        for (unsigned v = 0; v < mesh->vertexCount; ++v) {
          const aiVector3D want = world * instance.mesh->mVertices[v];
          const aiVector3D got = Transform(drawn, mesh->vertices[v].position);
          worst = std::max({worst, std::fabs(static_cast<double>(want.x - got.x)),
                            std::fabs(static_cast<double>(want.y - got.y)),
                            std::fabs(static_cast<double>(want.z - got.z))});
        }
        EXPECT_LT(worst, 1e-4);
      }
    }
  }
}

// The dump's baked tracks at five frames: the hand's keys are its own transform on the still,
// turned and scaled arm of the moving dummy, the slider's its own move; the camera's eye is
// where the file's camera is.
TEST_F(Import, AnimatedNodesAndCamerasFollowTheSourcesAnimation) {
  const Source source(Fixture("animated.gltf"));
  const std::string ase = Run("animated.gltf");
  const jsontree::Value dump = Dump(ase, "0,9,15,40,60");
  EXPECT_EQ(dump["scene"]["frameSpeed"].number, kFps);
  EXPECT_EQ(dump["scene"]["lastFrame"].number, 61);  // 2 s at 30 frames a second, both ends
  const aiNode* arm = source.scene->mRootNode->FindNode("Arm");
  const aiNode* hand = source.scene->mRootNode->FindNode("Hand");
  const aiNode* eye = source.scene->mRootNode->FindNode("Eye");
  for (int frame : {0, 9, 15, 40, 60}) {
    SCOPED_TRACE(frame);
    const std::string key = std::to_string(frame);
    aiMatrix4x4 onArm = source.World(arm, frame);
    onArm.Inverse();
    onArm *= source.World(hand, frame);
    aiVector3D scale, position;
    aiQuaternion turn;
    onArm.Decompose(scale, turn, position);
    const jsontree::Value& p = dump["nodes"]["Hand"]["position"]["frames"][key];
    EXPECT_NEAR(p[0].number, position.x, 1e-4);
    EXPECT_NEAR(p[1].number, position.y, 1e-4);
    EXPECT_NEAR(p[2].number, position.z, 1e-4);
    const jsontree::Value& q = dump["nodes"]["Hand"]["rotation"]["frames"][key];
    const double dot = q[0].number * turn.x + q[1].number * turn.y + q[2].number * turn.z + q[3].number * turn.w;
    EXPECT_NEAR(std::fabs(dot), 1.0, 1e-5);
    // Unscaled: no scale track.
    EXPECT_FALSE(dump["nodes"]["Hand"].Has("scale"));
    EXPECT_NEAR(scale.x * scale.y * scale.z, 1.0, 1e-4);

    const aiVector3D at = source.World(eye, frame) * aiVector3D(0, 0, 0);
    const jsontree::Value& e = dump["cameras"][0]["eyePositionAt"][key];
    EXPECT_NEAR(e[0].number, at.x, 1e-4);
    EXPECT_NEAR(e[1].number, at.y, 1e-4);
    EXPECT_NEAR(e[2].number, at.z, 1e-4);
  }

  const Source slide(Fixture("player.gltf"));
  const jsontree::Value player = Dump(Run("player.gltf"), "0,6,30,45,60");
  const aiNode* slider = slide.scene->mRootNode->FindNode("Slider");
  for (int frame : {0, 6, 30, 45, 60}) {
    const aiVector3D at = slide.World(slider, frame) * aiVector3D(0, 0, 0);
    const jsontree::Value& p = player["nodes"]["Slider"]["position"]["frames"][std::to_string(frame)];
    EXPECT_NEAR(p[0].number, at.x, 1e-5) << frame;
    const jsontree::Value& q = player["nodes"]["Slider"]["rotation"]["frames"][std::to_string(frame)];
    EXPECT_NEAR(q[3].number, 1.0, 1e-6) << frame;
  }
}

TEST_F(Import, FramesAndRateComeFromTheOptions) {
  const jsontree::Value dump = Dump(Run("player.gltf", {"--fps", "10", "--frames", "5-14"}), "0,9");
  EXPECT_EQ(dump["scene"]["frameSpeed"].number, 10);
  EXPECT_EQ(dump["scene"]["lastFrame"].number, 10);
  // Frame 0 is the file's 0.5 s, frame 9 its 1.4 s: the slider moves 3 units a second from -3.
  EXPECT_NEAR(dump["nodes"]["Slider"]["position"]["frames"]["0"][0].number, -1.5, 1e-5);
  EXPECT_NEAR(dump["nodes"]["Slider"]["position"]["frames"]["9"][0].number, 1.2, 1e-5);
  // A still file plays ten seconds; its camera frames it.
  const jsontree::Value still = Dump(Run("scene.obj"), "0");
  EXPECT_EQ(still["scene"]["lastFrame"].number, 300);
  EXPECT_NE(last.err.find("has no camera"), std::string::npos);
}

// ---- failures: the message names the file, nothing is written ----

TEST_F(Import, FailuresNameTheFileAndWriteNothing) {
  const std::string out = dir / "out.ase";
  zephtest::WriteText(out, "before");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::string cut = Fixture("cut.gltf");
  const std::vector<Case> cases = {
      {{"ase", "import", cut, "-o", out}, 1, "ase import: " + cut + ": "},
      {{"ase", "import", dir / "missing.glb", "-o", out}, 1, "cannot open \"" + dir / "missing.glb" + "\""},
      {{"ase", "import", Fixture("scene.obj"), "-o", dir / "no/such/folder.ase"}, 1, "no folder"},
      {{"ase", "import", Fixture("scene.obj")}, 2, "no output given"},
      {{"ase", "import", Fixture("scene.obj"), "-o", out, "--frames", "9-3"}, 2, "--frames"},
      {{"ase", "import", Fixture("scene.obj"), "-o", out, "--fps", "0"}, 2, "--fps"},
      {{"ase", "import", Fixture("scene.obj"), "-o", out, "--wobble"}, 2, "unknown option"},
      {{"ase", "import", out, "-o", out}, 2, "is the scene read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const zephtest::RunResult r = Zephkit(dir.path, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(zephtest::ReadText(out), "before");
  }
  EXPECT_FALSE(fs::exists(dir / "no"));
}

#if !defined(__SANITIZE_ADDRESS__)
// The library reads in a child process of bounded memory: running out of it (or the library
// crashing for want of it) is a message naming the file, exit 1, nothing written.
TEST_F(Import, TheLibraryRunningOutOfMemoryIsAMessage) {
  const std::string out = dir / "big.ase";
  const zephtest::RunResult r =
      Zephkit(dir.path, {"ase", "import", Fixture("animated.gltf"), "-o", out, "--memory-limit", "16"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("zephkit: ase import: " + Fixture("animated.gltf") + ": "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out));
}
#endif

// A hang inside the library (here: opening a material file that is a pipe nobody writes) ends
// at the time limit; a crash of the library (here: the reading process killed by SIGSEGV while
// it hangs so) is a message, not a signal of zephkit. Both name the file and write nothing.
TEST_F(Import, AHangOrACrashInsideTheLibraryIsAMessage) {
  const std::string obj = dir / "stuck.obj", out = dir / "stuck.ase";
  zephtest::WriteText(obj, "mtllib stuck.mtl\no A\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl x\nf 1 2 3\n");
  ASSERT_EQ(mkfifo((dir / "stuck.mtl").c_str(), 0600), 0);

  zephtest::RunResult r = Zephkit(dir.path, {"ase", "import", obj, "-o", out, "--time-limit", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("zephkit: ase import: " + obj + ": the import library did not finish reading it within 1 s"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(out));

  // zephkit, its reading process, and that one killed as a crash would.
  const pid_t tool = fork();
  ASSERT_GE(tool, 0);
  if (tool == 0) {
    const int null = open("/dev/null", O_WRONLY);
    const std::string errPath = dir / "stuck.err";
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 1);
    dup2(err, 2);
    execl(kTool.c_str(), kTool.c_str(), "ase", "import", obj.c_str(), "-o", out.c_str(), "--time-limit", "60",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  pid_t reader = 0;
  for (int i = 0; i < 500 && reader == 0; ++i) {
    std::ifstream children("/proc/" + std::to_string(tool) + "/task/" + std::to_string(tool) + "/children");
    children >> reader;
    if (reader == 0) usleep(10000);
  }
  ASSERT_GT(reader, 0) << "no reading process";
  usleep(100000);
  kill(reader, SIGSEGV);
  int status = 0;
  waitpid(tool, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "zephkit itself ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = zephtest::ReadText(dir / "stuck.err");
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer catches the signal in the reading process, reports it and ends it with 1.
  EXPECT_NE(err.find("zephkit: ase import: " + obj + ": the reading process ended without an answer"),
            std::string::npos)
      << err;
#else
  EXPECT_NE(err.find("zephkit: ase import: " + obj + ": the import library crashed reading it (signal 11"),
            std::string::npos)
      << err;
#endif
  EXPECT_NE(err.find("nothing was written"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(out));
}

// ---- drawn by the Player ----

// The imported slider through the "Player" effect at 300x200 (the camera's shape): at 0 s and
// 1.5 s the box is where the source's transforms and camera put it on the picture.
TEST_F(ImportGl, ThePlayerDrawsTheImportedAnimationWhereTheSourcePutsIt) {
  const Source source(Fixture("player.gltf"));
  const std::string ase = Run("player.gltf");
  FXPlayer fx("Player", ase.c_str(), nullptr, nullptr);
  fx.Load(nullptr);
  const aiNode* slider = source.scene->mRootNode->FindNode("Slider");
  const aiNode* view = source.scene->mRootNode->FindNode("View");
  const aiCamera* camera = source.scene->mCameras[0];
  const double yfov = camera->mHorizontalFOV / camera->mAspect;  // the file's vertical view
  const int width = context.Width(), height = context.Height();
  auto column = [&](std::uint32_t ms) {
    // The box's middle, seen from the camera (looking down -z from its place).
    const aiVector3D centre = source.World(slider, static_cast<int>(ms * kFps / 1000)) * aiVector3D(0, 0, 0);
    const aiVector3D eye = source.World(view, 0) * aiVector3D(0, 0, 0);
    const double depth = eye.z - centre.z;
    const double halfWidth = depth * std::tan(yfov / 2) * width / height;
    return static_cast<int>(std::lround(width / 2.0 * (1.0 + (centre.x - eye.x) / halfWidth)));
  };
  for (std::uint32_t ms : {0u, 1500u}) {
    SCOPED_TRACE(ms);
    fx.SetMode(1);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    fx.SetStates();
    fx.SetProjection(width, height);
    fx.Render(ms);
    context.Shot("aseimport_player_" + std::to_string(ms));
    const int x = column(ms), y = height / 2;
    // The box is about 32 pixels wide there: lit at its middle and a few pixels to each side,
    // dark well beyond its edges.
    for (int dx : {-6, 0, 6}) {
      const gltest::Rgb lit = context.Pixel(x + dx, y);
      EXPECT_GT(lit.r + lit.g + lit.b, 200) << "at " << x + dx << ": " << gltest::ToString(lit);
    }
    for (int dx : {-28, 28}) {
      const gltest::Rgb dark = context.Pixel(x + dx, y);
      EXPECT_LT(dark.r + dark.g + dark.b, 30) << "at " << x + dx << ": " << gltest::ToString(dark);
    }
  }
}

}  // namespace
