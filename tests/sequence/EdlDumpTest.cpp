// zephkit edl dump, run as the real program.
#include <gtest/gtest.h>

#include <string>

#include "SequenceTestUtil.h"
#include "fx/FX.h"
#include "sequence/Registry.h"

namespace {

using seqtest::Fixture;


// ZEPH_BIN_DIR must be a string literal, since it is joined to "/zephkit" at compile time. It
// needs to be an absolute path, because one test starts the tool from another working directory.
const std::string kTool = ZEPH_BIN_DIR "/zephkit";
const char kEntry[] = "C:\\Trabalho\\democode\\zephkit\\demos\\qor.txt";

// The music runs from 1000 to 31000 on the timeline and from 2000 to 30000 in its stream. The
// length is the end less the 4000 ms taken off for an audio block: 27000.
const std::string kAudioOnly =
    "block\t0\taudio\tC:\\Trabalho\\democode\\zephkit\\demos\\song.ogg\t0\t0\t1000\t31000\t2000\t30000\t0\t0\t1\t1\n"
    "length\t27000\n";

TEST(EdlDump, FileAndPackEntryGiveTheSameLines) {
  const seqtest::RunResult file = seqtest::RunProgram({kTool, "edl", "dump", Fixture("audio_only.txt")});
  EXPECT_EQ(file.status, 0) << file.err;
  // Standard output holds the dump and nothing else, so it can be compared whole.
  EXPECT_EQ(file.out, kAudioOnly);
  // The loader's progress lines go to standard error.
  EXPECT_NE(file.err.find("Loading from file...\n"), std::string::npos);

  seqtest::ScratchDir dir;
  const std::string pack =
      seqtest::WritePack(dir, {{"readme.txt", "x"}, {kEntry, seqtest::ToCrlf(seqtest::ReadText(Fixture("audio_only.txt")))}});
  // The entry is asked for in another letter case and its text has CR LF line ends; neither may
  // change the dump.
  const seqtest::RunResult packed =
      seqtest::RunProgram({kTool, "edl", "dump", "--pack", pack, "--entry", "c:\\TRABALHO\\democode\\zephkit\\demos\\qor.txt"});
  EXPECT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.out, kAudioOnly);
  EXPECT_NE(packed.err.find("Loading from memory...\n"), std::string::npos);
}

// The script takes the word "compile" as a command when plain perl runs it. The tool must pass
// such a name on as a sequence to read, and must not write a source file.
TEST(EdlDump, SequenceFileNamedCompileIsReadAsASequence) {
  // Run from the folder the script's build step would write its source into.
  seqtest::ScratchDir dir;
  seqtest::WriteText(dir / "compile", seqtest::ReadText(Fixture("audio_only.txt")));
  seqtest::RunResult r;
  {
    // The child process inherits this working directory, so the bare argument "compile" names the
    // file written above.
    seqtest::ChangeDir here(dir.path);
    r = seqtest::RunProgram({kTool, "edl", "dump", "compile"});
  }
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kAudioOnly);
  EXPECT_NE(r.err.find("Loading from file...\n"), std::string::npos);
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) files.push_back(e.path().filename().string());
  // Comparing the whole listing shows that the run added no file; the sequence is still the only
  // entry.
  EXPECT_EQ(files, std::vector<std::string>{"compile"});
}

TEST(EdlDump, FailuresAndBadUsage) {
  seqtest::ScratchDir dir;
  const std::string pack = seqtest::WritePack(dir, {{"other.txt", "x"}});
  const std::string unknown = dir / "unknown.txt";
  // The added line is well formed with Index 2, so only the effect name is wrong, and the message
  // names block 2 after that Index.
  seqtest::WriteText(unknown, seqtest::ReadText(Fixture("audio_only.txt")) +
                                  "2;1;0;10;1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"FX Nope x 1\";0;0;10;0;0;1\n");
  struct Case {
    std::vector<std::string> args;
    // 1 when the sequence cannot be opened or loaded, 2 when the command line itself is wrong.
    int status;
    std::string err;  // the last line of standard error
  } cases[] = {
      {{"edl", "dump", unknown}, 1, "zephkit: LoadEDL: Unknown effect 'Nope' in block 2."},
      {{"edl", "dump", "--pack", pack, "--entry", kEntry}, 1, "zephkit: LoadEDL: File does not exist in memory."},
      {{"edl", "dump", dir / "absent.txt"}, 1,
       "zephkit: edl dump: cannot open \"" + (dir / "absent.txt") + "\" (No such file or directory)"},
      {{"edl", "dump", dir.path.string()}, 1,
       "zephkit: edl dump: cannot open \"" + dir.path.string() + "\" (Is a directory)"},
      {{"edl", "dump"}, 2, "zephkit: edl dump: no sequence given (zephkit edl dump --help)"},
      {{"edl", "dump", "--pack", pack}, 2,
       "zephkit: edl dump: give either FILE or both --pack PACK and --entry NAME (zephkit edl dump --help)"},
      {{"edl", "dump", "a.txt", "--entry", "x"}, 2,
       "zephkit: edl dump: give either FILE or both --pack PACK and --entry NAME (zephkit edl dump --help)"},
      {{"edl", "show"}, 2, "zephkit: edl: unknown action \"show\" (zephkit edl --help)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {kTool};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const seqtest::RunResult r = seqtest::RunProgram(argv);
    SCOPED_TRACE(r.err);
    EXPECT_EQ(r.status, c.status);
    // A failed run prints no partial dump, even when the bad block comes after a good one.
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> lines = seqtest::Lines(r.err);
    // Stops the test here if nothing was printed, because back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    // Only the last line is compared, since the loader's progress lines may come before the error.
    EXPECT_EQ(lines.back(), c.err);
  }
}

TEST(EdlDump, RegisteredEffectsAreBuiltWithTheirOwnLengthAndModes) {
  // The two Grid blocks share one effect line. After the parameter, that line gives the effect's
  // length, mode count and own mode, so Grid shows 5 there while its blocks use 1 and 3. Particles
  // ends last, at 80000, past the music's 70000, and 80000 - 4000 gives 76000.
  const seqtest::RunResult r = seqtest::RunProgram({kTool, "edl", "dump", Fixture("registry.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "block\t0\tClouds\t \t0\t1\t0\t25000\t0\t25000\t0\t1000\t1\t0\n"
            "block\t1\tGrid\t \t1\t2\t20000\t30000\t0\t10000\t1000\t0\t0.8\t0\n"
            "block\t2\tGrid\t \t3\t2\t30000\t40000\t10000\t20000\t0\t0\t0.8\t0\n"
            "block\t3\tWobbler\tC:\\Trabalho\\democode\\zephkit\\fxwobbler\\logo.jpg\t2\t1\t40000\t70000\t0\t30000\t0\t0\t1\t0\n"
            "block\t4\tParticles\t \t6\t3\t60000\t80000\t0\t20000\t500\t500\t1\t1\n"
            "block\t5\taudio\tmusic.mod\t0\t0\t0\t70000\t0\t70000\t0\t0\t1\t0\n"
            "effect\t0\tClouds\t \t25000\t0\t0\n"
            "effect\t1\tGrid\t \t40000\t8\t5\n"
            "effect\t2\tWobbler\tC:\\Trabalho\\democode\\zephkit\\fxwobbler\\logo.jpg\t180000\t7\t4\n"
            "effect\t3\tParticles\t \t20000\t7\t6\n"
            "length\t76000\n");
  // Block 2 reuses Grid, so its progress line has spaces where "New:" would stand.
  EXPECT_NE(r.err.find(" 2:      Grid,  , mode=3, track=2\n"), std::string::npos);
}

// Effects that refuse to be made without a window are made with the tool's stand-in one.
TEST(EdlDump, EffectsThatNeedAWindowAreBuiltToo) {
  // GTEST_SKIP leaves the test at once, so nothing below runs without this effect.
  if (!FindEffectFactory("Subtitler")) GTEST_SKIP() << "no effect that needs a window in the registry yet";
  seqtest::ScratchDir dir;
  const std::string sequence = dir / "subtitles.txt";
  const std::string fields = seqtest::ReadText(Fixture("registry.txt"));
  seqtest::WriteText(sequence, fields.substr(0, fields.find('\n') + 1) +
                                   "1;1;0;5000;1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"FX Subtitler  1.avi\";0;0;5000;0;0;1\n");
  const seqtest::RunResult r = seqtest::RunProgram({kTool, "edl", "dump", sequence});
  EXPECT_EQ(r.status, 0) << r.err;
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // dump begins with the Subtitler block.
  EXPECT_EQ(r.out.rfind("block\t0\tSubtitler\t", 0), 0u) << r.out;
}

// The full fixture needs the production's effect classes in the registry.
TEST(EdlDump, BasicSequenceWithTheRegisteredEffects) {
  for (const char* name : {"Film", "Player", "Wobbler", "Wavelet"})
    if (!FindEffectFactory(name)) GTEST_SKIP() << "effect " << name << " is not in the registry yet";

  const seqtest::RunResult r = seqtest::RunProgram({kTool, "edl", "dump", Fixture("basic.txt")});
  ASSERT_EQ(r.status, 0) << r.err;

  // The effect lines carry each class's own length and modes.
  const std::string p = seqtest::kPlayerPrefix;
  // Listed in order of first use in the sequence, because the position in this array becomes the
  // effect number in the expected lines.
  const std::pair<const char*, std::string> effects[] = {
      {"Film", " "},
      {"Player", p + "intro.ase"},
      {"Player", p + "outro.ase"},
      {"Wobbler", "C:\\Trabalho\\democode\\zephkit\\fxwobbler\\face.jpg"},
      {"Wavelet", "C:\\Trabalho\\democode\\zephkit\\fxwavelet\\clip.daw"}};
  // The block lines are the same text the loader tests expect with the stub registry, so the two
  // have to agree on every block.
  std::string expected = seqtest::kBasicBlocks;
  int index = 0;
  for (const auto& e : effects) {
    // Lengths and modes are read from effects made here, so the expected text follows the classes
    // when their values change.
    std::unique_ptr<FX> fx = CreateEffect(e.first, e.second.c_str(), nullptr, nullptr);
    // Ends the test on a null result, which is dereferenced just below.
    ASSERT_NE(fx, nullptr);
    expected += "effect\t" + std::to_string(index++) + "\t" + e.first + "\t" + e.second + "\t" +
                std::to_string(fx->GetLength()) + "\t" + std::to_string(fx->GetModeCount()) + "\t" +
                std::to_string(fx->GetMode()) + "\n";
  }
  // The latest block ends at 95000, and 4000 comes off for the audio block.
  expected += "length\t91000\n";
  EXPECT_EQ(r.out, expected);
}

}  // namespace
