// The scene script: the embedded text (joined as the program carries it) run in a PerlHost on
// scene texts and files, its messages, its debug printer, its compile mode; and the script
// file run by plain perl.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "TreeHost.h"
#include "ase/LoadASEScript.h"
#include "support/ScratchFiles.h"

namespace {

using asetest::TreeHost;
using zephtest::CapturedStdout;
using zephtest::ChangeDir;
using zephtest::ReadText;
using zephtest::RunProgram;
using zephtest::RunResult;
using zephtest::ScratchDir;
using zephtest::ToCrlf;
using zephtest::WriteText;

const char kBanner[] =
    "+++ LoadASE.pl: scene (3ds max ASCII export) parser\n"
    "+++ usage: [perl] LoadASE.pl [compile] [filename [v1 | v2 | v3]]\n\n";

std::string Fixture(const std::string& name) { return std::string(ZEPH_TEST_FIXTURES) + "/ase/" + name; }
std::string ScriptFile() { return std::string(ZEPH_TEST_FIXTURES) + "/../../src/ase/LoadASE.pl"; }


// UTF-8 text as UTF-16 with its byte-order mark.
std::string Utf16(const std::string& utf8, bool bigEndian) {
  std::vector<unsigned> units;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    unsigned code = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    if (code >= 0x10000) {
      units.push_back(0xD800 + ((code - 0x10000) >> 10));
      units.push_back(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      units.push_back(code);
    }
  }
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (unsigned u : units) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return out;
}

// The embedded script run as the scene loader runs it, its console output kept.
struct Parsed {
  TreeHost host;
  std::string out;
  Parsed(const std::string& source, const std::string& option) {
    CapturedStdout capture;
    EXPECT_TRUE(host.RunScript(g_strLOADASEPL, source, option));
    host.FlushConsole();
    out = capture.Take();
  }
  std::string Tree() { return host.DumpTree(); }
};

Parsed FromMemory(const std::string& text) { return Parsed(text, kLoadASEFromMemory); }

TEST(LoadASEScript, EmbeddedTextIsTheScriptJoinedAtLinesWithoutAHash) {
  // Lines holding a "#" keep their line break; every other line runs into the next one.
  std::string joined, line;
  for (char c : ReadText(ScriptFile())) {
    if (c != '\n') {
      line += c;
      continue;
    }
    joined += line.find('#') != std::string::npos ? line + "\n" : line;
    line.clear();
  }
  joined += line;
  EXPECT_EQ(std::string(g_strLOADASEPL), joined);
  // The joining is real: the script has statement lines without comments.
  const std::string file = ReadText(ScriptFile());
  EXPECT_LT(std::count(joined.begin(), joined.end(), '\n'), std::count(file.begin(), file.end(), '\n'));
}

TEST(LoadASEScript, CompileModeWritesTheConstantBesideTheScript) {
  ScratchDir dir;
  const std::string script = dir / "LoadASE.pl";
  WriteText(script, ReadText(ScriptFile()));

  const RunResult r = RunProgram({"perl", script, "compile"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(kBanner) + "Wrote " + dir / "LoadASEPL.cpp" + "\n");
  const std::string source = ReadText(dir / "LoadASEPL.cpp");
  EXPECT_EQ(source.rfind("// Generated from LoadASE.pl by its compile mode. Do not edit.\n\n"
                         "extern const char g_strLOADASEPL[];\n"
                         "const char g_strLOADASEPL[] =\n"
                         "    \"#!/usr/bin/perl\\n\"\n",
                         0),
            0u);
  // A line without "#" gets no line break; quotes and backslashes are escaped.
  EXPECT_NE(source.find("    \"use strict;\"\n"), std::string::npos);
  EXPECT_NE(source.find(R"(    "    return \"\\\\\\\\\" if $c eq \"\\\\\";")" "\n"), std::string::npos);
  EXPECT_EQ(source.substr(source.size() - 8), "\"\n    ;\n");

  // An output path of its own.
  const RunResult named = RunProgram({"perl", script, "compile", dir / "other.cpp"});
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(ReadText(dir / "other.cpp"), source);
}

TEST(LoadASEScript, PrintsItsMessagesForEachWayOfRunning) {
  ScratchDir dir;
  const std::string empty = dir / "empty.ase";
  WriteText(empty, "");
  struct Case {
    std::string source, option, out;
  } cases[] = {
      {"", "", "Please enter the name of the file as a parameter.\n"},
      {"*SCENE {\n}\n", "memory", "Loading from memory...\nParsing...\n"},
      // An empty text from memory is a scene without tags, not a missing argument.
      {"", "memory", "Loading from memory...\nParsing...\n"},
      {Fixture("small.ase"), "", "Loading from file...\nParsing...\n"},
      // Any other second word reads a file.
      {empty, "Memory", "Loading from file...\nParsing...\n"},
      {empty, "v1", "Loading from file...\nParsing...\n\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " / " + c.option);
    Parsed p(c.source, c.option);
    EXPECT_EQ(p.out, kBanner + c.out);
    EXPECT_EQ(p.host.DieText(), "");
  }

  const RunResult none = RunProgram({"perl", ScriptFile()});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, std::string(kBanner) + "Please enter the name of the file as a parameter.\n");
}

TEST(LoadASEScript, LinesBecomeTheTree) {
  struct Case {
    const char* what;
    std::string text;
    std::string tree;
  } cases[] = {
      {"face corners: index dropped, colons removed",
       "*MESH_FACE_LIST {\n\t*MESH_FACE    0:    A:    0 B:    1 C:    2 AB:    1 BC:    1 CA:    0\n}\n",
       "{MESH_FACE_LIST={MESH_FACE=[[A, 0, B, 1, C, 2, AB, 1, BC, 1, CA, 0]]}}"},
      {"faces as exporters write them: inline smoothing and material id, no colon after the index",
       "*MESH_FACE_LIST {\n"
       "*MESH_FACE    1:    A:    3 B:    1 C:    0 AB:    1 BC:    1 CA:    0\t *MESH_SMOOTHING 2 \t*MESH_MTLID 1\n"
       "*MESH_FACE\t2\tA:\t4\tB:\t5\tC:\t6\tAB:\t1\tBC:\t1\tCA:\t1\n}\n",
       "{MESH_FACE_LIST={MESH_FACE=[[A, 3, B, 1, C, 0, AB, 1, BC, 1, CA, 0, *MESH_SMOOTHING, 2, *MESH_MTLID, 1], "
       "[A, 4, B, 5, C, 6, AB, 1, BC, 1, CA, 1]]}}"},
      {"tab-separated vertices in file order",
       "*MESH_VERTEX_LIST {\n\t\t*MESH_VERTEX\t5\t1.0\t2.0\t3.0\n\t\t*MESH_VERTEX 6 -4.5  0.0\t1e3 \n}\n",
       "{MESH_VERTEX_LIST={MESH_VERTEX=[[1.0, 2.0, 3.0], [-4.5, 0.0, 1e3]]}}"},
      {"texture vertices and faces lose their index, samples keep their time",
       "*MESH_TVERTLIST {\n*MESH_TVERT 0 0.5 0.25 0.0\n}\n*MESH_TFACELIST {\n*MESH_TFACE 0 2 1 0\n}\n"
       "*CONTROL_POS_TRACK {\n*CONTROL_POS_SAMPLE 0 1 2 3\n*CONTROL_POS_SAMPLE 160 4 5 6\n}\n"
       "*CONTROL_ROT_TRACK {\n*CONTROL_ROT_SAMPLE 0 0 0 1 0.5\n}\n"
       "*CONTROL_SCALE_TRACK {\n*CONTROL_SCALE_SAMPLE 1600 1 1 1 0 0 0 0\n}\n",
       "{CONTROL_POS_TRACK={CONTROL_POS_SAMPLE=[[0, 1, 2, 3], [160, 4, 5, 6]]}, "
       "CONTROL_ROT_TRACK={CONTROL_ROT_SAMPLE=[[0, 0, 0, 1, 0.5]]}, "
       "CONTROL_SCALE_TRACK={CONTROL_SCALE_SAMPLE=[[1600, 1, 1, 1, 0, 0, 0, 0]]}, "
       "MESH_TFACELIST={MESH_TFACE=[[2, 1, 0]]}, MESH_TVERTLIST={MESH_TVERT=[[0.5, 0.25, 0.0]]}}"},
      {"TCB and Bezier keys keep their time",
       "*CONTROL_POS_TCB {\n*CONTROL_TCB_POS_KEY 0 1.0 2.0 3.0 0.0 0.0 0.0 0.0 0.0\n"
       "*CONTROL_TCB_POS_KEY 1920 4.0 5.0 6.0 0.5 0.0 0.0 0.0 0.0\n}\n"
       "*CONTROL_POS_BEZIER {\n*CONTROL_BEZIER_POS_KEY 320 1 2 3 0 0 0 0 0 0 0\n}\n",
       "{CONTROL_POS_BEZIER={CONTROL_BEZIER_POS_KEY=[[320, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0]]}, "
       "CONTROL_POS_TCB={CONTROL_TCB_POS_KEY=[[0, 1.0, 2.0, 3.0, 0.0, 0.0, 0.0, 0.0, 0.0], "
       "[1920, 4.0, 5.0, 6.0, 0.5, 0.0, 0.0, 0.0, 0.0]]}}"},
      {"a quoted name with a space is one value", "*NODE_NAME \"Box 01\"\n", "{NODE_NAME=[Box 01]}"},
      {"the quoted part runs from the first to the last quote, whatever follows",
       "*BITMAP \"C:\\maps\\a \"b\".bmp\" 2\n*SCENE_FILENAME  \"x\"\n",
       "{BITMAP=[C:\\maps\\a \"b\".bmp], SCENE_FILENAME=[x]}"},
      {"empty quotes are not quoted", "*SCENE_FILENAME \"\"\n*MATERIAL_NAME \"\" x\n",
       "{MATERIAL_NAME=[\"\", x], SCENE_FILENAME=[\"\"]}"},
      {"groups: a reference to the name, then the group's hash",
       "*GROUP \"Group01\" {\n*GEOMOBJECT {\n*NODE_NAME \"Box01\"\n}\n}\n*GROUP Group02 {\n}\n*GROUP \"\" {\n}\n",
       "{GROUP=[\\Group01, {GEOMOBJECT=[{NODE_NAME=[Box01]}]}, \\Group02, {}, \\, {}]}"},
      {"a group without a name is not named after its brace", "*GROUP {\n*NODE_NAME x\n}\n",
       "{GROUP=[\\, {NODE_NAME=[x]}]}"},
      {"two transforms of a camera in file order",
       "*CAMERAOBJECT {\n*NODE_TM {\n*NODE_NAME \"Camera01\"\n}\n*NODE_TM {\n*NODE_NAME \"Camera01.Target\"\n}\n}\n",
       "{CAMERAOBJECT=[{NODE_TM=[{NODE_NAME=[Camera01]}, {NODE_NAME=[Camera01.Target]}]}]}"},
      {"object blocks repeat, their other values dropped",
       "*MATERIAL_LIST {\n*MATERIAL 0 {\n*MATERIAL_NAME a\n}\n*MATERIAL 1 {\n*MATERIAL_NAME b\n}\n}\n"
       "*GEOMOBJECT {\n}\n*LIGHTOBJECT {\n}\n*HELPEROBJECT {\n}\n*GEOMOBJECT {\n*TM_ANIMATION {\n}\n}\n",
       "{GEOMOBJECT=[{}, {TM_ANIMATION=[{}]}], HELPEROBJECT=[{}], LIGHTOBJECT=[{}], "
       "MATERIAL_LIST={MATERIAL=[{MATERIAL_NAME=[a]}, {MATERIAL_NAME=[b]}]}}"},
      {"any other block replaces an earlier one",
       "*SCENE {\n*SCENE_FIRSTFRAME 0\n}\n*SCENE {\n*SCENE_LASTFRAME 100\n}\n", "{SCENE={SCENE_LASTFRAME=[100]}}"},
      {"a list after a block of the same tag starts a list", "*MESH_VERTEX {\n}\n*MESH_VERTEX 0 1 2 3\n",
       "{MESH_VERTEX=[[1, 2, 3]]}"},
      {"a repeated plain tag keeps its last line", "*MESH_NUMVERTEX 8\n*MESH_NUMVERTEX 12 x\n",
       "{MESH_NUMVERTEX=[12, x]}"},
      {"a quoted name holding a closing brace closes the block",
       "*MATERIAL {\n*MATERIAL_NAME \"Mat}01\"\n*MATERIAL_CLASS \"Standard\"\n}\n*SCENE {\n}\n",
       "{MATERIAL=[{}], MATERIAL_CLASS=[Standard], SCENE={}}"},
      {"a closing brace too many leaves the rest at the top level", "}\n}\n*SCENE {\n*SCENE_LASTFRAME 5\n}\n",
       "{SCENE={SCENE_LASTFRAME=[5]}}"},
      {"a block left open at the end keeps what it got", "*SCENE {\n*SCENE_LASTFRAME 5\n",
       "{SCENE={SCENE_LASTFRAME=[5]}}"},
      {"lines without a tag add nothing; a tag may stand anywhere; a tag may have no values",
       "\n   \nplain words\n* SPACE 1\nx *TAG_1 a b\n*EMPTY\n*EMPTY2   \n",
       "{EMPTY=[], EMPTY2=[], TAG_1=[a, b]}"},
      {"values are never code",
       "*NODE_NAME \"`touch pwned`\"\n*COMMENT system('touch pwned') $0 @ARGV\n*BITMAP \"@{[ `touch pwned` ]}\"\n",
       "{COMMENT=[system('touch, pwned'), $0, @ARGV], NODE_NAME=[`touch pwned`]}"},
  };
  ScratchDir dir;
  ChangeDir here(dir.path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Parsed p = FromMemory(c.text);
    EXPECT_EQ(p.Tree(), c.tree);
    EXPECT_EQ(p.host.DieText(), "");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

TEST(LoadASEScript, TheHostsReadersFindTheValuesTheBuilderReads) {
  Parsed p(Fixture("small.ase"), "");
  TreeHost& h = p.host;
  EXPECT_EQ(h.IntOf(h.At("SCENE/SCENE_LASTFRAME/0")), 100);
  EXPECT_EQ(h.StringOf(h.At("GROUP/1/GEOMOBJECT/0/NODE_NAME/0")), "Box 01");
  EXPECT_EQ(h.StringOf(h.At("MATERIAL_LIST/MATERIAL/0/MAP_DIFFUSE/MAP_CLASS/0")), "Bitmap");
  EXPECT_DOUBLE_EQ(h.NumberOf(h.At("GROUP/1/GEOMOBJECT/0/MESH/MESH_VERTEX_LIST/MESH_VERTEX/1/2")), 6.0);
  EXPECT_EQ(h.ArrayCount(h.ArrayOf(h.At("GROUP/1/GEOMOBJECT/0/TM_ANIMATION/0/CONTROL_POS_TCB/CONTROL_TCB_POS_KEY/0"))),
            9);
  EXPECT_EQ(h.Dump(h.At("GROUP/0")), "\\Pair");
  EXPECT_EQ(h.ArrayCount(h.ArrayOf(h.At("GROUP"))), 2);
}

// A scene whose text is not plain ASCII (accented names, a character outside the basic
// plane), with values at the ends of lines with and without quotes.
const char kWideScene[] =
    "*3DSMAX_ASCIIEXPORT\t200\n"
    "*SCENE {\n"
    "\t*SCENE_FILENAME \"Szene Grün.max\"\n"
    "\t*SCENE_LASTFRAME 100\n"
    "}\n"
    "*GEOMOBJECT {\n"
    "\t*NODE_NAME \"Würfel \xF0\x9F\x98\x80 01\"\n"
    "\t*NODE_PARENT Ŝtelo\n"
    "\t*MESH_VERTEX_LIST {\n"
    "\t\t*MESH_VERTEX    0\t1.0\t2.0\t3.0\n"
    "\t}\n"
    "}\n";
const char kWideTree[] =
    "{3DSMAX_ASCIIEXPORT=[200], GEOMOBJECT=[{MESH_VERTEX_LIST={MESH_VERTEX=[[1.0, 2.0, 3.0]]}, "
    "NODE_NAME=[Würfel \xF0\x9F\x98\x80 01], NODE_PARENT=[Ŝtelo]}], "
    "SCENE={SCENE_FILENAME=[Szene Grün.max], SCENE_LASTFRAME=[100]}}";

TEST(LoadASEScript, ReadsUtf8Utf16AndCrLfTextsFromMemoryAndFromFiles) {
  const std::string text = kWideScene;
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"UTF-8, LF", text},
      {"UTF-8, CR LF", ToCrlf(text)},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + ToCrlf(text)},
      {"UTF-16 LE, CR LF", Utf16(ToCrlf(text), false)},
      {"UTF-16 LE, LF", Utf16(text, false)},
      {"UTF-16 BE, CR LF", Utf16(ToCrlf(text), true)},
      {"UTF-16 BE, LF", Utf16(text, true)},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FromMemory(c.bytes).Tree(), kWideTree);
    WriteText(dir / "scene.ase", c.bytes);
    EXPECT_EQ(Parsed(dir / "scene.ase", "").Tree(), kWideTree);
  }
}

TEST(LoadASEScript, KeepsOtherBytesAsTheyAre) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string tree;
  } cases[] = {
      // Latin-1 (or any 8-bit code page): the bytes, undecoded; a non-breaking space is no
      // separator.
      {"Latin-1", "*NODE_NAME Gr\xFCn\xA0x\r\n*BITMAP \"\xE9t\xE9.tga\"\r\n",
       "{BITMAP=[\xE9t\xE9.tga], NODE_NAME=[Gr\xFCn\xA0x]}"},
      // A NUL byte is an ordinary byte of a value.
      {"NUL byte", std::string("*NODE_NAME a\0b\n", 15), std::string("{NODE_NAME=[a\0b]}", 17)},
      // UTF-16 damage: a lone surrogate becomes U+FFFD, an odd last byte is dropped.
      {"lone surrogate", Utf16("*NODE_NAME a", false) + std::string("\x00\xD8\x62\x00\x0A\x00\x7D", 7),
       "{NODE_NAME=[a\xEF\xBF\xBD" "b]}"},
      // Only a mark at the very start counts.
      {"late mark", "*NODE_NAME \xFF\xFE" "a\n", "{NODE_NAME=[\xFF\xFE" "a]}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FromMemory(c.bytes).Tree(), c.tree);
  }
}

TEST(LoadASEScript, DebugPrinterShowsMoreAtEachLevel) {
  const std::string level1 =
      "GROUP Pair {\n"
      "  GEOMOBJECT {\n"
      "    MESH {\n"
      "      MESH_VERTEX_LIST {\n"
      "      }\n"
      "    }\n"
      "    TM_ANIMATION {\n"
      "      CONTROL_POS_TCB {\n"
      "      }\n"
      "    }\n"
      "  }\n"
      "  HELPEROBJECT {\n"
      "  }\n"
      "}\n"
      "MATERIAL_LIST {\n"
      "  MATERIAL {\n"
      "    MAP_DIFFUSE {\n"
      "    }\n"
      "  }\n"
      "}\n"
      "SCENE {\n"
      "}\n";
  const std::string level2 =
      "3DSMAX_ASCIIEXPORT 200\n"
      "COMMENT Test scene\n"
      "GROUP Pair {\n"
      "  GEOMOBJECT {\n"
      "    MESH {\n"
      "      MESH_NUMVERTEX 2\n"
      "      MESH_VERTEX_LIST {\n"
      "      }\n"
      "    }\n"
      "    NODE_NAME Box 01\n"
      "    TM_ANIMATION {\n"
      "      CONTROL_POS_TCB {\n"
      "      }\n"
      "      NODE_NAME Box 01\n"
      "    }\n"
      "  }\n"
      "  HELPEROBJECT {\n"
      "    NODE_NAME Pair\n"
      "  }\n"
      "}\n"
      "MATERIAL_LIST {\n"
      "  MATERIAL {\n"
      "    MAP_DIFFUSE {\n"
      "      MAP_CLASS Bitmap\n"
      "    }\n"
      "    MATERIAL_NAME Red\n"
      "  }\n"
      "  MATERIAL_COUNT 1\n"
      "}\n"
      "SCENE {\n"
      "  SCENE_FILENAME small.max\n"
      "  SCENE_LASTFRAME 100\n"
      "}\n";
  std::string level3 = level2;
  level3.replace(level3.find("      }\n"), 0,
                 "        MESH_VERTEX (1.0, 2.0, 3.0)\n"
                 "        MESH_VERTEX (4.0, 5.0, 6.0)\n");
  level3.replace(level3.find("      }\n      NODE_NAME Box 01\n"), 0,
                 "        CONTROL_TCB_POS_KEY (0, 1.0, 2.0, 3.0, 0.0, 0.0, 0.0, 0.0, 0.0)\n");

  const std::string head = std::string(kBanner) + "Loading from file...\nParsing...\n\n\n";
  const struct {
    const char* option;
    std::string tree;
  } cases[] = {{"v1", level1}, {"v2", level2}, {"v3", level3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    EXPECT_EQ(Parsed(Fixture("small.ase"), c.option).out, head + c.tree);
    // Plain perl runs the unjoined script file the same way.
    const RunResult r = RunProgram({"perl", ScriptFile(), Fixture("small.ase"), c.option});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, head + c.tree);
  }
}

TEST(LoadASEScript, AFileThatCannotBeOpenedLeavesNoTree) {
  ScratchDir dir;
  const std::string missing = dir / "missing.ase";
  Parsed p(missing, "");
  EXPECT_EQ(p.out, std::string(kBanner) + "Loading from file...\nParsing...\n");
  EXPECT_EQ(p.host.DieText(), "Error opening " + missing + ": No such file or directory\n");
  EXPECT_EQ(p.Tree(), "{}");
  EXPECT_EQ(p.host.At("SCENE"), nullptr);

  // Plain perl dies with the same message.
  const RunResult r = RunProgram({"perl", ScriptFile(), missing});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, std::string(kBanner) + "Loading from file...\nParsing...\n");
  EXPECT_EQ(r.err, "Error opening " + missing + ": No such file or directory\n");
}

TEST(LoadASEScript, EmbeddedScriptNeverCompiles) {
  ScratchDir dir;
  ChangeDir here(dir.path);
  // Run by the program, "compile" is a text or a file name like any other.
  Parsed text("compile", "memory");
  EXPECT_EQ(text.Tree(), "{}");
  Parsed missing("compile", "");
  EXPECT_EQ(missing.host.DieText(), "Error opening compile: No such file or directory\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));

  WriteText("compile", "*SCENE {\n*SCENE_LASTFRAME 5\n}\n");
  for (const char* option : {"", "out.cpp", "LoadASEPL.cpp"}) {
    SCOPED_TRACE(option);
    Parsed file("compile", option);
    EXPECT_EQ(file.out, std::string(kBanner) + "Loading from file...\nParsing...\n");
    EXPECT_EQ(file.Tree(), "{SCENE={SCENE_LASTFRAME=[5]}}");
  }
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) files.push_back(e.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"compile"});
}

}  // namespace
