// zephkit ase check, run as a real program: a file with one of every construct this engine
// draws differently (its findings as text and as JSON are fixtures), a clean file, a file that
// does not load, a scene from a pack, bad command lines, and every real export of the corpus,
// whose findings are fixtures too.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../ase/AseCorpusTable.h"
#include "../resources/PackTestUtil.h"
#include "JsonTree.h"
#include "ToolRun.h"

namespace {

const std::string kFixtures = std::string(ZEPH_TEST_FIXTURES) + "/asecheck/";

tooltest::ToolRun Check(const packtest::ScratchDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"ase", "check"});
  return tooltest::Zephkit(dir, std::move(args));
}

const char kCleanScene[] =
    "*SCENE {\n\t*SCENE_LASTFRAME 10\n\t*SCENE_FRAMESPEED 25\n\t*SCENE_TICKSPERFRAME 160\n}\n"
    "*MATERIAL_LIST {\n\t*MATERIAL_COUNT 1\n\t*MATERIAL 0 {\n\t\t*MATERIAL_DIFFUSE 1 0 0\n\t}\n}\n"
    "*CAMERAOBJECT {\n\t*NODE_NAME \"Camera01\"\n\t*CAMERA_TYPE Target\n"
    "\t*NODE_TM {\n\t\t*NODE_NAME \"Camera01\"\n\t\t*TM_ROW0 1 0 0\n\t\t*TM_ROW1 0 1 0\n\t\t*TM_ROW2 0 0 1\n"
    "\t\t*TM_ROW3 0 -100 0\n\t\t*TM_POS 0 -100 0\n\t}\n"
    "\t*NODE_TM {\n\t\t*NODE_NAME \"Camera01.Target\"\n\t\t*TM_ROW0 1 0 0\n\t\t*TM_ROW1 0 1 0\n\t\t*TM_ROW2 0 0 1\n"
    "\t\t*TM_ROW3 0 0 0\n\t\t*TM_POS 0 0 0\n\t}\n"
    "\t*CAMERA_SETTINGS {\n\t\t*CAMERA_FOV 0.7854\n\t}\n}\n"
    "*GEOMOBJECT {\n\t*NODE_NAME \"Wedge\"\n"
    "\t*NODE_TM {\n\t\t*NODE_NAME \"Wedge\"\n\t\t*TM_ROW0 1 0 0\n\t\t*TM_ROW1 0 1 0\n\t\t*TM_ROW2 0 0 1\n"
    "\t\t*TM_ROW3 0 0 0\n\t\t*TM_POS 0 0 0\n\t}\n"
    "\t*MESH {\n\t\t*MESH_NUMVERTEX 3\n\t\t*MESH_NUMFACES 1\n"
    "\t\t*MESH_VERTEX_LIST {\n\t\t\t*MESH_VERTEX 0 -5 0 -5\n\t\t\t*MESH_VERTEX 1 5 0 -5\n\t\t\t*MESH_VERTEX 2 0 0 5\n\t\t}\n"
    "\t\t*MESH_FACE_LIST {\n\t\t\t*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 1 *MESH_MTLID 0\n\t\t}\n"
    "\t}\n\t*MATERIAL_REF 0\n}\n";

TEST(ZephkitAseCheck, EveryConstructIsListedWithItsLineAsTextAndAsJson) {
  packtest::ScratchDir dir;
  const tooltest::ToolRun text = Check(dir, {kFixtures + "constructs.ase"});
  EXPECT_EQ(text.status, 1) << text.err;
  EXPECT_EQ(text.out, tooltest::Slurp(kFixtures + "constructs.txt"));
  // The loader's progress lines go to standard error, never into the list.
  EXPECT_NE(text.err.find("Parsing..."), std::string::npos);

  const tooltest::ToolRun json = Check(dir, {"--json", kFixtures + "constructs.ase"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.out, tooltest::Slurp(kFixtures + "constructs.json"));
  const jsontree::Value doc = jsontree::Parse(json.out);
  EXPECT_TRUE(doc["loads"].boolean);
  EXPECT_TRUE(doc["error"].IsNull());
  // The JSON says what the text says, finding by finding.
  std::string lines;
  for (const jsontree::Value& f : doc["findings"].items)
    lines += f["object"].text + " (line " + std::to_string(static_cast<int>(f["line"].number)) + "): " +
             f["text"].text + "\n";
  EXPECT_EQ(lines, text.out);
}

TEST(ZephkitAseCheck, ACleanSceneHasNoFindingsAndExitsZero) {
  packtest::ScratchDir dir;
  packtest::WriteFile(dir / "clean.ase", packtest::Text(kCleanScene));
  const tooltest::ToolRun r = Check(dir, {dir / "clean.ase"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "nothing found: this engine draws the scene as its file gives it.\n");
  const tooltest::ToolRun json = Check(dir, {dir / "clean.ase", "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out, "{\n  \"loads\": true,\n  \"error\": null,\n  \"findings\": []\n}\n");

  // The same scene from a pack, under its entry name.
  const std::string pack = dir / "scenes.zul";
  ASSERT_EQ(tooltest::Zephkit(dir, {"pack", "create", pack, "C:\\Scenes\\Clean.ase=" + (dir / "clean.ase")}).status,
            0);
  const tooltest::ToolRun packed = Check(dir, {"C:\\Scenes\\Clean.ase", "--pack", pack});
  EXPECT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.out, r.out);
}

// A file the player refuses: the loader's message first, then what the text shows; exit 1.
TEST(ZephkitAseCheck, AFileThatDoesNotLoadGivesTheLoadersMessage) {
  packtest::ScratchDir dir;
  std::string free = kCleanScene;
  free.replace(free.find("*CAMERA_TYPE Target"), 19, "*CAMERA_TYPE Free");
  packtest::WriteFile(dir / "free.ase", packtest::Text(free));
  const tooltest::ToolRun r = Check(dir, {dir / "free.ase"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "does not load: LoadCamera: Camera type is not Target.\n"
            "Camera01 (line 14): the player refuses it: only target cameras are read (\"LoadCamera: Camera type is "
            "not Target.\"); make it a target camera.\n");
  const jsontree::Value doc = jsontree::Parse(Check(dir, {"--json", dir / "free.ase"}).out);
  EXPECT_FALSE(doc["loads"].boolean);
  EXPECT_EQ(doc["error"].text, "LoadCamera: Camera type is not Target.");
  EXPECT_EQ(doc["findings"].Size(), 1u);
}

TEST(ZephkitAseCheck, BadCommandLinesExitTwo) {
  packtest::ScratchDir dir;
  packtest::WriteFile(dir / "clean.ase", packtest::Text(kCleanScene));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "zephkit: ase check: no scene given (zephkit ase check --help)\n"},
      {{dir / "clean.ase", "--frames", "0"}, "zephkit: ase check: unknown option \"--frames\" (zephkit ase check --help)\n"},
      {{dir / "clean.ase", "--pack"}, "zephkit: ase check: --pack needs a value (zephkit ase check --help)\n"},
      {{dir / "clean.ase", dir / "clean.ase"}, "zephkit: ase check: more than one scene given (zephkit ase check --help)\n"},
  };
  for (const Case& c : cases) {
    const tooltest::ToolRun r = Check(dir, c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
  }
  const tooltest::ToolRun missing = Check(dir, {dir / "missing.ase"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "zephkit: ase check: cannot open \"" + (dir / "missing.ase") + "\"\n");
  const tooltest::ToolRun help = Check(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: zephkit ase check FILE [--pack PACK] [--json]\n", 0), 0u);
}

// Each real export's findings, as its fixture lists them; every file has some (the five whose
// meshes are all named Box01 and Box02 draw nothing, and say so).
TEST(ZephkitAseCheck, CorpusFindingsAreTheFixtures) {
  if (!asecorpus::HaveCorpus()) GTEST_SKIP() << "no ASE corpus at \"" << asecorpus::CorpusDir() << "\"";
  packtest::ScratchDir dir;
  int allBoxes = 0;
  for (const auto& f : asecorpus::kCorpus) {
    SCOPED_TRACE(f.name);
    const tooltest::ToolRun r = Check(dir, {asecorpus::CorpusDir() + "/" + f.name});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, tooltest::Slurp(kFixtures + "corpus/" + f.name + ".txt"));
    const bool boxes = r.out.find("Box01 (line 16): not drawn: names of the form Box<number> mark emitters") !=
                       std::string::npos;
    allBoxes += boxes ? 1 : 0;
  }
  EXPECT_EQ(allBoxes, 5);
}

}  // namespace
