// The sequence script on its own: run by plain perl, and run embedded on a text in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SequenceTestUtil.h"
#include "sequence/EDLLoader.h"
#include "perl/PerlHost.h"

namespace {

using seqtest::Fixture;
using seqtest::SourceFile;

const char kHeader[] =
    "\"Index\";\"Track\";\"Start\";\"Length\";\"Rate\";\"Locked\";\"Normalized\";\"Stretch\";\"Loop\";"
    "\"Ruler\";\"Kind\";\"FileName\";\"Stream\";\"StreamStart\";\"StreamLength\";\"FadeIn\";\"FadeOut\";\"Level\"";

// One data line with the given file name and level.
std::string Line(const std::string& fileName, const std::string& level = "1") {
  return "1;1;0;1000;1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"" + fileName + "\";0;0;1000;0;0;" + level;
}

// The embedded script run on a sequence text, as the loader runs it: evaluated, then its
// entry called with the text.
struct Parsed {
  PerlHost host;
  explicit Parsed(const std::string& text, const char* from = "memory") {
    EXPECT_TRUE(host.RunScript(g_strLOADEDLPL, "", ""));
    EXPECT_TRUE(host.CallSub("LoadSequence", {text, from}));
  }
  AV* Blocks() { return host.GetArray("main::blocks"); }
  std::string Value(int block, int column) {
    return host.TextOf(host.ArrayElement(host.ArrayOf(host.ArrayElement(Blocks(), block)), column));
  }
  std::vector<std::string> Shiz() {
    std::vector<std::string> out;
    AV* shiz = host.GetArray("main::shiz");
    for (int i = 0; i < host.ArrayCount(shiz); ++i) out.push_back(host.TextOf(host.ArrayElement(shiz, i)));
    return out;
  }
};

TEST(LoadEDLScript, EmbeddedTextIsTheScriptFile) {
  // The build's compile step must carry the script byte for byte.
  EXPECT_EQ(std::string(g_strLOADEDLPL), seqtest::ReadText(SourceFile("src/sequence/LoadEDL.pl")));
}

TEST(LoadEDLScript, PlainPerlPrintsBannersAndTheParsedEffects) {
  const seqtest::RunResult r = seqtest::RunProgram({"perl", SourceFile("src/sequence/LoadEDL.pl"), Fixture("basic.txt"), "v1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "+++ LoadEDL.pl: sequence (edit decision list) parser\n"
            "+++ usage: [perl] LoadEDL.pl [compile] [filename [v1 | v2]]\n\n"
            "Loading from file...\n"
            "Parsing...\n"
            "0: effect=Film parameter= mode=1\n"
            "1: effect=Film parameter= mode=2\n"
            "2: effect=Player parameter=intro mode=2\n"
            "3: effect=Player parameter=outro mode=3\n"
            "4: no effect description\n"
            "5: effect=Wobbler parameter=face mode=4\n"
            "6: effect=Wavelet parameter=clip mode=1\n"
            "7: audio music.ogg\n");

  const seqtest::RunResult none = seqtest::RunProgram({"perl", SourceFile("src/sequence/LoadEDL.pl")});
  EXPECT_NE(none.out.find("Please enter the name of the file as a parameter.\n"), std::string::npos);
}

TEST(LoadEDLScript, CompileModeWritesACppSourceOfItself) {
  seqtest::ScratchDir dir;
  const std::string out = dir / "script.cpp";
  const seqtest::RunResult r = seqtest::RunProgram({"perl", SourceFile("src/sequence/LoadEDL.pl"), "compile", out});
  EXPECT_EQ(r.status, 0);
  const std::string source = seqtest::ReadText(out);
  EXPECT_NE(source.find("const char g_strLOADEDLPL[] ="), std::string::npos);
  EXPECT_NE(source.find("    \"#!/usr/bin/perl\\n\"\n"), std::string::npos);
}

TEST(LoadEDLScript, SplitsLinesAndValues) {
  // Values separated by ";" plus whitespace, quoted and unquoted, CR LF line ends, a decimal
  // comma (only the first comma of a value), empty lines skipped, trailing empty values kept.
  const std::string text = std::string(kHeader) + "\r\n" + Line("FX Film 1", "1,5") + "\r\n\r\n   \r\n" +
                           "2; 3;  4;\t5;6;7;8;9;TRUE;x;\"AUDIO\";\"a,b,c\";0;0;0;0;0;0,25;;\r\n\n\n";
  Parsed p(text);
  ASSERT_EQ(p.host.ArrayCount(p.Blocks()), 2);
  EXPECT_EQ(p.Value(0, 17), "1.5");
  EXPECT_EQ(p.Value(0, 11), "\"FX Film 1\"");
  EXPECT_EQ(p.Value(1, 1), "3");
  EXPECT_EQ(p.Value(1, 3), "5");
  EXPECT_EQ(p.Value(1, 10), "\"AUDIO\"");
  EXPECT_EQ(p.Value(1, 11), "\"a.b,c\"");
  EXPECT_EQ(p.Value(1, 17), "0.25");
  EXPECT_EQ(p.host.ArrayCount(p.host.ArrayOf(p.host.ArrayElement(p.Blocks(), 1))), 20);
  // Line numbers in the file, the field line being 1.
  AV* lines = p.host.GetArray("main::lines");
  EXPECT_EQ(p.host.IntOf(p.host.ArrayElement(lines, 0)), 2);
  EXPECT_EQ(p.host.IntOf(p.host.ArrayElement(lines, 1)), 5);
  // The field list: the column names after one empty element.
  AV* fields = p.host.GetArray("main::fields");
  ASSERT_EQ(p.host.ArrayCount(fields), 19);
  EXPECT_STREQ(p.host.TextOf(p.host.ArrayElement(fields, 0)), "");
  EXPECT_STREQ(p.host.TextOf(p.host.ArrayElement(fields, 12)), "FileName");
  EXPECT_STREQ(p.host.TextOf(p.host.ArrayElement(fields, 18)), "Level");
}

TEST(LoadEDLScript, GetEffectShizMatchesThePatternAndCarriesOver) {
  const std::vector<std::string> names = {"C:\\clips\\FX Player intro 2.avi",
                                          "FX Film  1",
                                          "FX Film 1",
                                          "clip fx Grid  5.mov",
                                          "FX Wobbler face.jpg 7",
                                          "plain.png"};
  std::string text = std::string(kHeader) + "\n";
  for (const std::string& n : names) text += Line(n) + "\n";
  Parsed p(text);

  struct Case {
    const char* fileName;
    std::vector<std::string> shiz;
  } cases[] = {
      {"C:\\clips\\FX Player intro 2.avi", {"Player", "intro", "2"}},
      {"FX Film  1", {"Film", "", "1"}},
      {"FX Film 1", {"Film", "", "1"}},
      {"clip fx Grid  5.mov", {"Grid", "", "5"}},
      {"FX Wobbler face.jpg 7", {"Wobbler", "face.jpg", "7"}},
      // No description, or no block of that name: the previous description stays.
      {"plain.png", {"Wobbler", "face.jpg", "7"}},
      {"not in the sequence", {"Wobbler", "face.jpg", "7"}},
      {"FX Film 1", {"Film", "", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    EXPECT_TRUE(p.host.CallSub("GetEffectShiz", {c.fileName}));
    EXPECT_EQ(p.Shiz(), c.shiz);
  }
}

TEST(LoadEDLScript, NoDescriptionAtAllLeavesShizEmpty) {
  Parsed p(std::string(kHeader) + "\n" + Line("plain.png") + "\n");
  EXPECT_TRUE(p.host.CallSub("GetEffectShiz", {"plain.png"}));
  EXPECT_NE(p.host.GetArray("main::shiz"), nullptr);
  EXPECT_TRUE(p.Shiz().empty());
}

TEST(LoadEDLScript, SequenceTextIsNeverCodeOrACommand) {
  seqtest::ScratchDir dir;
  seqtest::ChangeDir here(dir.path);
  const std::string texts[] = {
      // Read as "compile", a text would make the script write a source file.
      "compile",
      // Interpolation syntax and quotes in values stay text.
      std::string(kHeader) + "\n" + Line("FX Film 1 @{[open(my $f, '>', 'pwned')]}") + "\n" +
          "1;1;0;1000;1;\"; open(my $f, '>', 'pwned'); \";0;0;0;0;VIDEO;\"${\\ `touch pwned`}\";0;0;0;0;0;1\n",
  };
  for (const std::string& text : texts) {
    Parsed p(text);
    p.host.CallSub("GetEffectShiz", {"FX Film 1 @{[open(my $f, '>', 'pwned')]}"});
    p.host.CallSub("GetEffectShiz", {"${\\ `touch pwned`}"});
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

TEST(LoadEDLScript, EmbeddedScriptNeverCompiles) {
  seqtest::ScratchDir dir;
  seqtest::ChangeDir here(dir.path);
  // A sequence file named like the build's mode, in the folder the script would write into.
  const std::string text = std::string(kHeader) + "\n" + Line("FX Film 1") + "\n" + Line("FX Grid  2") + "\n";
  seqtest::WriteText("compile", text);

  // Evaluated embedded, the script only defines its routines: the command line is never
  // read, whatever it holds, and nothing runs or prints.
  for (const char* out : {"", "LoadEDLPL.cpp"}) {
    PerlHost host;
    seqtest::CapturedStdout capture;
    EXPECT_TRUE(host.RunScript(g_strLOADEDLPL, "compile", out));
    host.CloseInterpreter();
    EXPECT_EQ(capture.Take(), "");
  }
  // The entry reads a file of that name as a sequence.
  seqtest::CapturedStdout quiet;
  Parsed p("compile", "file");
  EXPECT_EQ(p.host.ArrayCount(p.Blocks()), 2);
  EXPECT_TRUE(p.host.CallSub("GetEffectShiz", {"FX Grid  2"}));
  EXPECT_EQ(p.Shiz(), (std::vector<std::string>{"Grid", "", "2"}));

  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) files.push_back(e.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"compile"});
}

}  // namespace
