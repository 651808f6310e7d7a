// zephkit ase dump, run as a real program: the whole document of a small scene, values at
// chosen frames, scenes from a pack, failures (message on standard error, nothing on standard
// output) and the real exports of the corpus.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "../ase/AseCorpusTable.h"
#include "../resources/PackTestUtil.h"
#include "JsonTree.h"
#include "ToolRun.h"

namespace {

using jsontree::Value;

const std::string kFixtures = std::string(ZEPH_TEST_FIXTURES) + "/asedump/";
const std::string kScene = kFixtures + "scene.ase";

tooltest::ToolRun AseTool(const packtest::ScratchDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "ase");
  return tooltest::Zephkit(dir, std::move(args));
}

// The document of a successful run (the test fails when the run failed or printed invalid JSON).
Value Document(const tooltest::ToolRun& r) {
  EXPECT_EQ(r.status, 0) << r.err;
  try {
    return jsontree::Parse(r.out);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
    return Value();
  }
}

// The object of a node's name in "nodes".
const Value& Node(const Value& doc, const std::string& name) { return doc["nodes"][name]; }

void ExpectNear(const Value& array, const std::vector<double>& expected, double tolerance = 1e-6) {
  const std::vector<double> got = array.Numbers();
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], tolerance) << "component " << i;
}

TEST(ZephkitAseDump, SmallSceneGivesTheWholeExpectedDocument) {
  packtest::ScratchDir dir;
  const tooltest::ToolRun r = AseTool(dir, {"dump", kScene});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, tooltest::Slurp(kFixtures + "scene.json"));
  // The loader's progress lines go to standard error, never into the document.
  EXPECT_NE(r.err.find("Parsing..."), std::string::npos) << r.err;
  const Value doc = Document(r);
  // The Latin-1 byte of a name comes out as its own escape, quotes and backslash escaped.
  EXPECT_NE(r.out.find("\"Caf\\u00e9 \\\"Box\\\" \\\\ 02\""), std::string::npos);
  EXPECT_EQ(doc["meshes"][1]["name"].text, "Caf\xc3\xa9 \"Box\" \\ 02");
}

// Eye positions and track values are the baked values at each listed frame; key rotations are
// the accumulated key values.
TEST(ZephkitAseDump, FramesGiveBakedValuesAndKeyRotations) {
  packtest::ScratchDir dir;
  const Value doc = Document(AseTool(dir, {"dump", kScene, "--frames", "0,5,19,5"}));
  const Value& eye = doc["cameras"][0]["eyePositionAt"];
  ASSERT_EQ(eye.Size(), 3u);  // a frame listed twice is written once
  EXPECT_EQ(eye.members[0].first, "0");
  EXPECT_EQ(eye.members[1].first, "5");
  EXPECT_EQ(eye.members[2].first, "19");
  // Two TCB keys 10 frames apart with no tension: a straight line, held after the last key.
  ExpectNear(eye["0"], {0, 50, 100});
  ExpectNear(eye["5"], {5, 50, 100});
  ExpectNear(eye["19"], {10, 50, 100});
  ExpectNear(doc["cameras"][0]["targetPosition"], {0, 5, 0});

  // Three TCB rotation keys about the file's z axis with angles 0.1, 0.2, 0.3 accumulate to
  // rotations of 0.1, 0.3, 0.6 about -y; the last key's time lies past the end (frame 19).
  const Value& rotation = Node(doc, "Box01")["rotation"];
  ExpectNear(rotation["keyFrames"], {0, 6, 19}, 0);
  const Value& keys = rotation["keyRotations"];
  ASSERT_EQ(keys.Size(), 3u);
  const double halves[] = {0.05, 0.15, 0.3};
  for (int k = 0; k < 3; ++k) ExpectNear(keys[k], {0, -std::sin(halves[k]), 0, std::cos(halves[k])});
  ExpectNear(rotation["frames"]["0"], keys[0].Numbers());
  EXPECT_EQ(rotation["frames"]["19"].Numbers(), keys[2].Numbers());  // the last key keeps its value
  EXPECT_FALSE(Node(doc, "Box01").Has("position"));

  // Bezier scale keys: tangents ignored, so frame 5 is the midpoint of (1, 1, -1) and (2, 4, -3).
  const Value& scale = Node(doc, "Box01")["scale"];
  ExpectNear(scale["keyFrames"], {0, 10}, 0);
  ExpectNear(scale["frames"]["5"], {1.5, 2.5, -2});
  EXPECT_FALSE(scale.Has("keyRotations"));

  // A sampled rotation's first key is the node's turn as the file gives it (0.5 about the file's
  // x axis, which is -x here); the second turns on by as much.
  const Value& sampled = Node(doc, "Caf\xc3\xa9 \"Box\" \\ 02")["rotation"];
  ExpectNear(sampled["keyRotations"][0], {-std::sin(0.25), 0, 0, std::cos(0.25)});
  ExpectNear(sampled["keyRotations"][1], {-std::sin(0.5), 0, 0, std::cos(0.5)});

  // The group member's Bezier position keys.
  const Value& member = Node(doc, "Member01")["position"];
  ExpectNear(member["keyFrames"], {0, 19}, 0);
  ExpectNear(member["frames"]["0"], {7, 10, -8});
  ExpectNear(member["frames"]["19"], {7, 29, -8});

  // The target light is neither coloured nor animated by the file.
  EXPECT_FALSE(doc["nodes"].Has("Spot01"));
  EXPECT_FALSE(doc["lights"][1]["hasTracks"].boolean);
  ExpectNear(doc["lights"][1]["color"], {1, 1, 1}, 0);
  EXPECT_TRUE(doc["lights"][0]["hasTracks"].kind == Value::Kind::Bool);
}

// Keys bound to one frame share its record, which keeps the last of them: the products of the
// keys before cannot be formed again from there on, and those keys show their frame's record.
TEST(ZephkitAseDump, KeyRotationsOfKeysSharingAFrame) {
  packtest::ScratchDir dir;
  const std::string tm =
      "\t*NODE_TM {\n\t\t*NODE_NAME \"Omni01\"\n\t\t*INHERIT_POS 0 0 0\n\t\t*INHERIT_ROT 0 0 0\n"
      "\t\t*INHERIT_SCL 0 0 0\n\t\t*TM_ROW0 1 0 0\n\t\t*TM_ROW1 0 1 0\n\t\t*TM_ROW2 0 0 1\n\t\t*TM_ROW3 0 0 0\n"
      "\t\t*TM_POS 0 0 0\n\t\t*TM_ROTAXIS 0 0 1\n\t\t*TM_ROTANGLE 0\n\t\t*TM_SCALE 1 1 1\n"
      "\t\t*TM_SCALEAXIS 0 0 0\n\t\t*TM_SCALEAXISANG 0\n\t}\n";
  packtest::WriteFile(dir / "shared.ase",
                      packtest::Text("*SCENE {\n\t*SCENE_LASTFRAME 10\n\t*SCENE_FRAMESPEED 25\n\t*SCENE_TICKSPERFRAME 160\n}\n"
                                     "*LIGHTOBJECT {\n\t*NODE_NAME \"Omni01\"\n\t*LIGHT_TYPE Omni\n" +
                                     tm +
                                     "\t*LIGHT_SETTINGS {\n\t\t*LIGHT_COLOR 1 1 1\n\t}\n"
                                     "\t*TM_ANIMATION {\n\t\t*NODE_NAME \"Omni01\"\n\t\t*CONTROL_ROT_TCB {\n"
                                     "\t\t\t*CONTROL_TCB_ROT_KEY 0 0 0 1 0.2 0 0 0 0 0\n"
                                     "\t\t\t*CONTROL_TCB_ROT_KEY 640 0 0 1 0.2 0 0 0 0 0\n"
                                     "\t\t\t*CONTROL_TCB_ROT_KEY 700 0 0 1 0.2 0 0 0 0 0\n"
                                     "\t\t}\n\t}\n}\n"));
  const Value doc = Document(AseTool(dir, {"dump", dir / "shared.ase", "--frames", "4"}));
  const Value& rotation = Node(doc, "Omni01")["rotation"];
  ExpectNear(rotation["keyFrames"], {0, 4, 4}, 0);
  const Value& keys = rotation["keyRotations"];
  ASSERT_EQ(keys.Size(), 3u);
  ExpectNear(keys[0], {0, -std::sin(0.1), 0, std::cos(0.1)});
  // Key 1's record was overwritten by key 2, whose value is the turn of all three keys.
  ExpectNear(keys[2], {0, -std::sin(0.3), 0, std::cos(0.3)});
  EXPECT_EQ(keys[1].Numbers(), keys[2].Numbers());
  EXPECT_EQ(rotation["frames"]["4"].Numbers(), keys[2].Numbers());
}

TEST(ZephkitAseDump, SceneFromAPackIsTheSceneFromDisk) {
  packtest::ScratchDir dir;
  const std::string picture = std::string(ZEPH_TEST_FIXTURES) + "/fxparticles/mode0_fresh.png";
  const std::string pack = dir / "scenes.zul";
  ASSERT_EQ(tooltest::Zephkit(dir, {"pack", "create", pack, "C:\\Scenes\\Scene.ase=" + kScene,
                                    "maps\\brick.png=" + picture})
                .status,
            0);
  const tooltest::ToolRun fromDisk = AseTool(dir, {"dump", kScene, "--frames", "3"});
  // Pack names are looked up without regard to letter case.
  const tooltest::ToolRun fromPack = AseTool(dir, {"dump", "c:\\scenes\\SCENE.ASE", "--pack", pack, "--frames", "3"});
  ASSERT_EQ(fromPack.status, 0) << fromPack.err;
  EXPECT_EQ(fromPack.out, fromDisk.out);
  EXPECT_NE(fromPack.err.find("Loading from memory..."), std::string::npos) << fromPack.err;

  // With a pack the material maps come from it too.
  const std::string noMaps = dir / "nomaps.zul";
  ASSERT_EQ(tooltest::Zephkit(dir, {"pack", "create", noMaps, "scene.ase=" + kScene}).status, 0);
  const tooltest::ToolRun missingMap = AseTool(dir, {"dump", "scene.ase", "--pack", noMaps});
  EXPECT_EQ(missingMap.status, 1);
  EXPECT_EQ(missingMap.out, "");
  EXPECT_EQ(missingMap.err.substr(missingMap.err.rfind("zephkit: ")), "zephkit: Map: File does not exist in memory.\n");
}

TEST(ZephkitAseDump, FailuresPrintTheMessageAndNothingElse) {
  packtest::ScratchDir dir;
  packtest::WriteFile(dir / "free_camera.ase",
                      packtest::Text("*SCENE {\n\t*SCENE_LASTFRAME 10\n\t*SCENE_FRAMESPEED 25\n\t*SCENE_TICKSPERFRAME 160\n}\n"
                                     "*CAMERAOBJECT {\n\t*NODE_NAME \"Cam\"\n\t*CAMERA_TYPE Free\n}\n"));
  const std::string pack = dir / "p.zul";
  ASSERT_EQ(tooltest::Zephkit(dir, {"pack", "create", pack, "scene.ase=" + kScene}).status, 0);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // the last line of standard error; empty: not checked
  };
  const Case cases[] = {
      {{"dump", dir / "free_camera.ase"}, 1, "zephkit: LoadCamera: Camera type is not Target.\n"},
      {{"dump", dir / "missing.ase"}, 1,
       "zephkit: ase dump: cannot open \"" + (dir / "missing.ase") + "\" (No such file or directory)\n"},
      {{"dump", "other.ase", "--pack", pack}, 1, "zephkit: LoadASE: File does not exist in memory.\n"},
      {{"dump", kScene, "--frames", "20"}, 1, "zephkit: ase dump: frame 20 is not in the scene (its frames are 0 to 19)\n"},
      {{"dump", kScene, "--frames", "1,,2"}, 2,
       "zephkit: ase dump: --frames needs frame numbers separated by commas (0,1,12) (zephkit ase dump --help)\n"},
      {{"dump", kScene, "--frames", "-1"}, 2, ""},
      {{"dump", kScene, "--frames", "x"}, 2, ""},
      {{"dump", kScene, "--frames"}, 2, "zephkit: ase dump: --frames needs a value (zephkit ase dump --help)\n"},
      {{"dump", kScene, "--pack"}, 2, "zephkit: ase dump: --pack needs a value (zephkit ase dump --help)\n"},
      {{"dump", kScene, kScene}, 2, "zephkit: ase dump: more than one scene given (zephkit ase dump --help)\n"},
      {{"dump", kScene, "--verbose"}, 2, "zephkit: ase dump: unknown option \"--verbose\" (zephkit ase dump --help)\n"},
      {{"dump"}, 2, "zephkit: ase dump: no scene given (zephkit ase dump --help)\n"},
      {{}, 2, "zephkit: ase: no action given: dump, check or import (zephkit ase --help)\n"},
      {{"load", kScene}, 2, "zephkit: ase: unknown action \"load\" (zephkit ase --help)\n"},
  };
  for (const Case& c : cases) {
    const tooltest::ToolRun r = AseTool(dir, c.args);
    const std::string label = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(r.status, c.status) << label << ": " << r.err;
    EXPECT_EQ(r.out, "") << label;
    if (!c.message.empty()) {
      const std::size_t last = r.err.rfind("zephkit: ");
      ASSERT_NE(last, std::string::npos) << label << ": " << r.err;
      EXPECT_EQ(r.err.substr(last), c.message) << label;
    }
  }
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"dump", "--help"}}) {
    const tooltest::ToolRun help = AseTool(dir, args);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: zephkit ase dump FILE [--pack PACK] [--frames 0,1,12]"), std::string::npos);
    EXPECT_NE(help.out.find("\\u00XX"), std::string::npos);
  }
}

// Each real export of the corpus dumps as valid JSON with the counts the file states (or fails
// with its message and prints nothing).
TEST(ZephkitAseDump, CorpusFilesDumpWithTheirCounts) {
  if (!asecorpus::HaveCorpus()) GTEST_SKIP() << "no ASE corpus at \"" << asecorpus::CorpusDir() << "\"";
  packtest::ScratchDir dir;
  for (const auto& f : asecorpus::kCorpus) {
    SCOPED_TRACE(f.name);
    const tooltest::ToolRun r = AseTool(dir, {"dump", asecorpus::CorpusDir() + "/" + f.name});
    if (f.failure) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.substr(r.err.rfind("zephkit: ")), "zephkit: " + std::string(f.failure) + "\n");
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    const Value doc = Document(r);
    ASSERT_FALSE(doc.IsNull());
    std::vector<const Value*> meshes;
    for (const Value& m : doc["meshes"].items) meshes.push_back(&m);
    for (const Value& g : doc["groups"].items)
      for (const Value& m : g["meshes"].items) meshes.push_back(&m);
    double vertices = 0, faces = 0;
    for (const Value* m : meshes) {
      vertices += (*m)["vertexCount"].number;
      faces += (*m)["faceCount"].number;
    }
    EXPECT_EQ(meshes.size(), f.meshes);
    EXPECT_EQ(vertices, f.vertices);
    EXPECT_EQ(faces, f.faces);
    EXPECT_EQ(doc["cameras"].Size(), f.cameras);
    EXPECT_EQ(doc["lights"].Size(), f.lights);
    // The whole document, as the file's fixture holds it: what the builder makes of each real
    // export stays as it is unless a deliberate change rewrites the fixture.
    EXPECT_EQ(r.out, tooltest::Slurp(kFixtures + "corpus/" + f.name + ".json"));
  }
}

}  // namespace
