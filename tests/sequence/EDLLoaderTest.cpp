// The sequence loader: blocks, shared effects, parameters, the audio block, length rules,
// refused sequences and hostile ones.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SequenceTestUtil.h"
#include "base/Error.h"
#include "fx/FX.h"
#include "resources/Slacker.h"
#include "sequence/EDLLoader.h"
#include "support/TempPack.h"
#include "timeline/Timeline.h"

namespace {

using seqtest::Fixture;

// The pack entry that holds the sequence text. LoadFromPack asks for it in another letter case;
// other tests pass it exactly as written here.
const char kSequenceEntry[] = "C:\\Trabalho\\democode\\zephkit\\demos\\qor.txt";
const std::string kHeader =
    "\"Index\";\"Track\";\"Start\";\"Length\";\"Rate\";\"Locked\";\"Normalized\";\"Stretch\";\"Loop\";"
    "\"Ruler\";\"Kind\";\"FileName\";\"Stream\";\"StreamStart\";\"StreamLength\";\"FadeIn\";\"FadeOut\";\"Level\"\n";

// Builds one VIDEO line of 18 values. Index is fixed at 1 and the loader's messages name a block
// by that value, so an error says "block 1" even for the second line of a sequence. The length
// fills both Length and StreamLength. The file name is not escaped, so quotes inside it reach the
// loader as they are.
std::string Effect(const std::string& fileName, int start, int length, int track = 1) {
  return "1;" + std::to_string(track) + ";" + std::to_string(start) + ";" + std::to_string(length) +
         ";1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"" + fileName + "\";0;0;" + std::to_string(length) + ";0;0;1\n";
}
// The same layout with Index 9 and track 0, so a message about this line says "block 9".
std::string Audio(const std::string& music, int start, int length) {
  return "9;0;" + std::to_string(start) + ";" + std::to_string(length) + ";1;FALSE;FALSE;0;FALSE;FALSE;AUDIO;\"" +
         music + "\";0;0;" + std::to_string(length) + ";0;0;1\n";
}

// A loader run against a pack built from (name, text) entries.
class LoaderTest : public testing::Test {
 protected:
  // Loads text as the pack's sequence entry; the pack also holds "music.ogg", which is not
  // opened (no sound device in tests).
  void LoadFromPack(const std::string& text) {
    const std::string path = seqtest::WritePack(dir, {{kSequenceEntry, text}, {"music.ogg", "not really music"}});
    pack.Open(path.c_str());
    // Has to come before LoadEDL: with opening left on, a sequence with an audio block makes the
    // loader open that music, and the bytes stored above are not music.
    loader.SetOpenMusic(false);
    // The name differs from kSequenceEntry in letter case, so the load works only if the pack
    // looks names up without regard to case.
    loader.LoadEDL("c:\\trabalho\\democode\\zephkit\\demos\\QOR.TXT", &timeline, &pack, nullptr);
  }
  std::string ErrorOf(const std::string& text) {
    try {
      LoadFromPack(text);
    } catch (const Error& e) {
      return e.what();
    }
    return "(no error)";
  }

  // Members are destroyed in reverse order, so the timeline goes before the registry, and the pack
  // before the directory its file was written to. Keep this order when adding members.
  seqtest::StubRegistry registry;
  seqtest::ScratchDir dir;
  Slacker pack{false};
  Timeline timeline;
  EDLLoader loader;
};

TEST_F(LoaderTest, BasicSequenceBuildsBlocksAndSharedEffects) {
  // Attached before the load, because the loader works out the timeline's length from the stream
  // as well as from the block ends.
  timeline.AttachStream(std::make_unique<seqtest::FixedMusic>(90000));
  seqtest::CapturedStdout capture;
  // With a null pack the name is read as a file on disk.
  loader.LoadEDL(Fixture("basic.txt").c_str(), &timeline, nullptr, nullptr);
  const std::string out = capture.Take();

  EXPECT_EQ(seqtest::DescribeBlocks(timeline, loader.GetMusicName()), seqtest::kBasicBlocks);
  EXPECT_EQ(timeline.GetAudioBlock(), 7);
  EXPECT_EQ(loader.GetMusicName(), "music.ogg");
  // 95 s of blocks and 90 s of music: the production ends 4 s before the last block ends.
  EXPECT_EQ(timeline.GetLength(), 91000u);

  // Film twice with modes 1 and 2: one effect. Player intro and outro: two. The block
  // without a description shares the outro player.
  ASSERT_EQ(timeline.GetEffectCount(), 5u);
  // The script hands over short parameters and the loader completes them per effect: "intro" for
  // Player becomes the prefix plus "intro.ase", "face" for Wobbler a .jpg path, "clip" for Wavelet
  // a .daw path. An empty parameter, as Film has, becomes a single space.
  const std::string p = seqtest::kPlayerPrefix;
  const std::vector<std::pair<std::string, std::string>> effects = {
      {"Film", " "},
      {"Player", p + "intro.ase"},
      {"Player", p + "outro.ase"},
      {"Wobbler", "C:\\Trabalho\\democode\\zephkit\\fxwobbler\\face.jpg"},
      {"Wavelet", "C:\\Trabalho\\democode\\zephkit\\fxwavelet\\clip.daw"}};
  for (std::uint32_t i = 0; i < effects.size(); ++i) {
    EXPECT_STREQ(timeline.GetEffect(i)->GetName(), effects[i].first.c_str());
    EXPECT_STREQ(timeline.GetEffect(i)->GetParameter(), effects[i].second.c_str());
  }
  // Compares pointers: both blocks hold the same effect object although their modes are 1 and 2,
  // because the mode is kept in the block.
  EXPECT_EQ(timeline.GetBlock(0)->effect, timeline.GetBlock(1)->effect);
  EXPECT_EQ(timeline.GetBlock(3)->effect, timeline.GetBlock(4)->effect);

  // The progress lines, printed whatever the verbose flag, after the script's own lines.
  std::vector<std::string> numbered;
  // A block's progress line starts with its number, right-aligned in two columns, so the third
  // character is a colon, as in " 0: New:". "Loading from file..." and "Parsing..." have letters
  // there and drop out. The size test keeps the index in range on short lines.
  for (const std::string& line : seqtest::Lines(out))
    if (line.size() > 3 && line[2] == ':') numbered.push_back(line);
  // "New:" marks a block for which an effect is made; blocks 1 and 4 reuse one and show spaces
  // instead. The audio block, number 7, has no such line.
  EXPECT_EQ(numbered, (std::vector<std::string>{
                          " 0: New: Film,  , mode=1, track=2",
                          " 1:      Film,  , mode=2, track=2",
                          " 2: New: Player, " + p + "intro.ase, mode=2, track=1",
                          " 3: New: Player, " + p + "outro.ase, mode=3, track=1",
                          " 4:      Player, " + p + "outro.ase, mode=3, track=1",
                          " 5: New: Wobbler, C:\\Trabalho\\democode\\zephkit\\fxwobbler\\face.jpg, mode=4, track=3",
                          " 6: New: Wavelet, C:\\Trabalho\\democode\\zephkit\\fxwavelet\\clip.daw, mode=1, track=3",
                      }));
  // The longer text is found at the same place as the shorter one, so "Parsing..." follows the
  // first loading line with nothing in between.
  EXPECT_EQ(out.find("Loading from file...\nParsing...\n"), out.find("Loading from file..."));
  EXPECT_LT(out.find("Parsing..."), out.find(" 0: New:"));
  // The script interpreter is already released when LoadEDL returns; RefusedSequences checks the
  // same after a throw.
  EXPECT_FALSE(loader.HasInterpreter());
}

TEST_F(LoaderTest, CrlfSequenceFromThePackLoadsLikeTheFile) {
  seqtest::CapturedStdout capture;
  // The fixture with CR LF line ends must give the same description, so no CR may be left in a
  // value.
  LoadFromPack(seqtest::ToCrlf(seqtest::ReadText(Fixture("basic.txt"))));
  const std::string out = capture.Take();
  EXPECT_NE(out.find("Loading from memory...\n"), std::string::npos);
  EXPECT_EQ(seqtest::DescribeBlocks(timeline, loader.GetMusicName()), seqtest::kBasicBlocks);
  EXPECT_EQ(timeline.GetEffectCount(), 5u);
  // No stream is attached this time. The length stays 91000 because the latest block end, 95000,
  // is beyond the 90000 ms of music used in the file test.
  EXPECT_EQ(timeline.GetLength(), 91000u);
}

TEST_F(LoaderTest, TimelineLoadSequenceRunsTheLoader) {
  const std::string text = seqtest::ReadText(Fixture("basic.txt"));
  pack.Open(seqtest::WritePack(dir, {{kSequenceEntry, text}, {"music.ogg", "x"}}).c_str());
  // With a stream already there, the timeline opens no music of its own.
  timeline.AttachStream(std::make_unique<seqtest::FixedMusic>(90000));
  seqtest::CapturedStdout quiet;
  // The timeline does the loading itself and the fixture's loader takes no part, which is why the
  // music name below is a literal.
  timeline.LoadSequence(kSequenceEntry, "loading.jpg", true, &pack, nullptr);
  EXPECT_EQ(seqtest::DescribeBlocks(timeline, "music.ogg"), seqtest::kBasicBlocks);
  EXPECT_EQ(timeline.GetEffectCount(), 5u);
  EXPECT_EQ(timeline.GetLength(), 91000u);
  // The timeline keeps the address of the caller's pack, so the pack must outlive the timeline's
  // use of it.
  EXPECT_EQ(timeline.GetPack(), &pack);
}

TEST_F(LoaderTest, VerboseLoaderPrintsItsBanners) {
  loader.SetVerbose(true);
  seqtest::CapturedStdout capture;
  LoadFromPack(kHeader + Effect("FX Film 1", 0, 1000));
  const std::string out = capture.Take();
  const std::vector<std::string> banners = {
      "--- Perl EDL loader starts ------------------------------------------------\n\n",
      "+++ usage: [perl] LoadEDL.pl [compile] [filename [v1 | v2]]\n\n",
      "\n--- Perl EDL loader ends --------------------------------------------------\n"
      "--- Registering EDL fx (start) ----------------------------------------------\n\n",
      " 0: New: Film,  , mode=1, track=1\n",
      "\n--- Registering EDL fx (end) ------------------------------------------------\n"};
  std::size_t at = 0;
  for (const std::string& b : banners) {
    // Each search starts where the previous match ended, so the banners must come in this order;
    // other output, such as the loading lines, may stand between them.
    const std::size_t found = out.find(b, at);
    ASSERT_NE(found, std::string::npos) << b << " in\n" << out;
    at = found + b.size();
  }
  // Here at is one past the last banner, so a single byte printed after it fails the test.
  EXPECT_EQ(at, out.size());
}

TEST_F(LoaderTest, LongSequenceGivesEveryBlockItsDescription) {
  // 1 000 blocks cycling through file names whose descriptions the loader finds by name. A
  // name without a description, or one the script does not see as any block's name (inner
  // quotes are dropped from the script's copy of every name), takes the previous block's;
  // the audio block in between changes nothing.
  struct Name {
    std::string fileName;
    std::string effect, parameter;  // empty effect: the previous block's description
    int mode;
  };
  const std::string p = seqtest::kPlayerPrefix;
  // The order matters to the index sums below: these five take 0 to 4 and the ten players 5 to 14.
  // The doubled space in "FX Grid  4.avi" is an empty parameter. Name 0 has a description, so the
  // first block has no need to borrow one; borrowing with nothing before it is refused.
  std::vector<Name> names = {{"FX Film 1", "Film", " ", 1},
                             {"cut.avi", "", "", 0},
                             {"FX Grid  4.avi", "Grid", " ", 4},
                             {"FX \"Grid\" 7", "", "", 0},
                             {"FX Film 2 b.avi", "Film", " ", 2}};
  for (int k = 0; k < 10; ++k) {
    const std::string part = "part" + std::to_string(k);
    names.push_back({"clip FX Player " + part + " 3.avi", "Player", p + part + ".ase", 3});
  }

  std::string text = kHeader;
  std::vector<std::string> expected;
  std::string effect, parameter;
  int mode = 0;
  // With integer division, i - i / 3 counts the blocks outside the player slots, so each list
  // moves on one name at a time: i = 0, 1, 2, 3, 4 picks names 0, 1, 5, 2, 3.
  for (int i = 0; i < 1000; ++i) {
    if (i == 500) {
      text += Audio("music.ogg", 0, 1000);
      expected.push_back("audio");
      // Skips the update of effect, parameter and mode, so the description carries across the
      // audio block.
      continue;
    }
    // Every third block walks through the players, the others through the rest.
    const Name& n = i % 3 == 2 ? names[5 + (i / 3) % 10] : names[(i - i / 3) % 5];
    // Blocks are 10 ms long and placed end to end; the last one, i = 999, runs from 9990 to 10000.
    text += Effect(n.fileName, i * 10, 10);
    if (!n.effect.empty()) {
      effect = n.effect;
      parameter = n.parameter;
      mode = n.mode;
    }
    expected.push_back(effect + "|" + parameter + "|" + std::to_string(mode));
  }
  {
    seqtest::CapturedStdout quiet;
    LoadFromPack(text);
  }
  ASSERT_EQ(timeline.GetBlockCount(), 1000u);
  std::vector<std::string> got;
  for (std::uint32_t i = 0; i < 1000; ++i) {
    const TimelineBlock* b = timeline.GetBlock(i);
    // The audio block is picked out by its index first, so that its effect pointer is not read.
    got.push_back(timeline.GetAudioBlock() == static_cast<std::int32_t>(i)
                      ? "audio"
                      : std::string(b->effect->GetName()) + "|" + b->effect->GetParameter() + "|" +
                            std::to_string(b->mode));
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(timeline.GetEffectCount(), 12u);  // Film, Grid and ten players
  EXPECT_EQ(timeline.GetLength(), 10000u - 4000u);
}

TEST(LoaderNul, NulInsideAPackedSequenceIsAnOrdinaryByte) {
  // '@' stands for a NUL byte. The lines after the NUL are read; a value holding one is
  // compared and matched whole; a name that would be cut short at it is refused.
  const auto withNul = [](std::string text) {
    // A marker is swapped in afterwards because a NUL written in a literal would end the text on
    // conversion to std::string.
    for (char& c : text)
      if (c == '@') c = '\0';
    return text;
  };
  std::string header = kHeader;
  // The + 2 steps over the quote and the R, which puts the NUL inside the column name and not at
  // its edge.
  header.insert(header.find("\"Rate\"") + 2, "@");
  // With error set, only the message is compared; with a null error the sequence must load and
  // blocks is compared.
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> blocks;  // effect and mode of each block, when it loads
    const char* error;
  } cases[] = {
      {"in a column nobody reads",
       kHeader + "1;1;0;1000;1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"FX Film 1\";0@x;0;1000;0;0;1\n" +
           Effect("FX Grid  3", 1000, 1000),
       {"Film 1", "Grid 3"}, nullptr},
      {"in the field line", header + Effect("FX Film 1", 0, 1000) + Effect("FX Grid  3", 1000, 1000),
       {"Film 1", "Grid 3"}, nullptr},
      {"in the first block's file name",
       kHeader + Effect("FX Film 2@.avi", 0, 1000) + Effect("cut.avi", 1000, 500) + Effect("FX Grid  3", 1500, 500),
       {"Film 2", "Film 2", "Grid 3"}, nullptr},
      {"right after the effect name", kHeader + Effect("FX Film 1", 0, 10) + Effect("FX Film@ 2", 0, 10), {},
       "LoadEDL: Unknown effect 'Film\\0' in block 1."},
      {"in a file the effect loads", kHeader + Effect("FX Player in@tro 2", 0, 10), {},
       "LoadEDL: File name with a NUL byte in block 1."},
      {"in the music's name", kHeader + Effect("FX Film 1", 0, 10) + Audio("music.ogg@.txt", 0, 10), {},
       "LoadEDL: File name with a NUL byte in block 9."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = withNul(c.text);
    // Copying through iterators takes the text's full length, NULs included.
    std::unique_ptr<Slacker> pack =
        OpenTempPack({{kSequenceEntry, std::vector<std::uint8_t>(text.begin(), text.end())}});
    ASSERT_NE(pack, nullptr);
    seqtest::StubRegistry registry;
    Timeline timeline;
    EDLLoader loader;
    // This pack holds no music at all, so the "block 9" error has to come from the check of the
    // name and not from a failed open.
    loader.SetOpenMusic(false);
    std::string error;
    try {
      seqtest::CapturedStdout quiet;
      loader.LoadEDL(kSequenceEntry, &timeline, pack.get(), nullptr);
    } catch (const Error& e) {
      error = e.what();
    }
    if (c.error) {
      EXPECT_EQ(error, c.error);
      continue;
    }
    ASSERT_EQ(error, "");
    std::vector<std::string> got;
    for (std::uint32_t i = 0; i < timeline.GetBlockCount(); ++i)
      got.push_back(std::string(timeline.GetBlock(i)->effect->GetName()) + " " +
                    std::to_string(timeline.GetBlock(i)->mode));
    EXPECT_EQ(got, c.blocks);
    // The cases that load have no audio block, so nothing is taken off: in the third, 1000 + 500 +
    // 500 = 2000.
    EXPECT_EQ(timeline.GetLength(), 2000u);
  }
}

// The length is the latest end of blocks and music, less 4000 ms when there is an audio block, and
// not below 0. With audio, 120000 of music against a block end of 95000 gives 116000, and 3000
// gives 0. Ends count as signed 32-bit values: 2000000000 + 2000000000 wraps to -294967296 and is
// passed over, leaving the other block's 700.
TEST(LoaderLength, LengthRules) {
  struct Case {
    const char* what;
    std::string body;
    std::uint32_t music;  // length of an attached music stream, 0 for none
    std::uint32_t length;
  } cases[] = {
      {"no audio block: the latest end", Effect("FX Film 1", 1000, 500) + Effect("FX Film 2", 0, 1200), 0, 1500},
      {"audio: 4 s before the latest end", Effect("FX Film 1", 0, 95000) + Audio("music.ogg", 0, 90000), 90000,
       91000},
      {"music longer than every block", Effect("FX Film 1", 0, 95000) + Audio("music.ogg", 0, 90000), 120000,
       116000},
      {"audio under 4 s stops at 0", Audio("music.ogg", 0, 3000), 0, 0},
      {"an end of -1 does not count", Effect("FX Film 1", 0, -1) + Effect("FX Film 2", 0, 700), 0, 700},
      {"nor does an end past 2^31", Effect("FX Film 1", 2000000000, 2000000000) + Effect("FX Film 2", 0, 700), 0,
       700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seqtest::StubRegistry registry;
    seqtest::ScratchDir dir;
    const std::string path = dir / "sequence.txt";
    seqtest::WriteText(path, kHeader + c.body);
    Timeline timeline;
    if (c.music) timeline.AttachStream(std::make_unique<seqtest::FixedMusic>(c.music));
    EDLLoader loader;
    loader.SetOpenMusic(false);
    seqtest::CapturedStdout quiet;
    loader.LoadEDL(path.c_str(), &timeline, nullptr, nullptr);
    EXPECT_EQ(timeline.GetLength(), c.length);
  }
}

TEST_F(LoaderTest, RefusedSequences) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "LoadEDL: Sequence file has 0 blocks."},
      {kHeader, "LoadEDL: Sequence file has 0 blocks."},
      {kHeader + "\n  \n\r\n", "LoadEDL: Sequence file has 0 blocks."},
      {kHeader + Effect("FX Film 1", 0, 10) + "\n1;2;3;4;5;6;7;8;9;10;11;\"FX Film 1\";13;14;15;16;17\n",
       "LoadEDL: Line 4 has fewer than 18 values."},
      {kHeader + Effect("FX Film 1", 0, 10) + Effect("FX Nope x 1", 0, 10), "LoadEDL: Unknown effect 'Nope' in block 1."},
      // Effect names are exact: the letters FX may be in any case, the name may not.
      {kHeader + Effect("fx film 1", 0, 10), "LoadEDL: Unknown effect 'film' in block 1."},
      {kHeader + Effect("plain.png", 0, 10) + Effect("FX Film 1", 0, 10), "LoadEDL: Error getting effect shiz."},
      {kHeader + Audio("music.ogg", 0, 10) + Effect("FX Film 1", 0, 10) + Audio("music.ogg", 0, 10),
       "Timeline: Only one audio track is allowed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Every case gets a new timeline, since a refused load may already have added blocks, as with
    // the second audio block. The fixture still supplies the stub registry.
    Timeline fresh;
    EDLLoader fresh_loader;
    fresh_loader.SetOpenMusic(false);
    seqtest::ScratchDir d;
    Slacker p(false);
    p.Open(seqtest::WritePack(d, {{kSequenceEntry, c.text}, {"music.ogg", "x"}}).c_str());
    // A sequence that loads leaves this text in place and so fails the comparison.
    std::string error = "(no error)";
    try {
      seqtest::CapturedStdout quiet;
      fresh_loader.LoadEDL(kSequenceEntry, &fresh, &p, nullptr);
    } catch (const Error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(fresh_loader.HasInterpreter());
  }
}

TEST_F(LoaderTest, MissingPackEntry) {
  // The pack opens normally and only the entry name is absent, so the error is about the entry and
  // not the pack.
  const std::string path = seqtest::WritePack(dir, {{"other.txt", kHeader}});
  pack.Open(path.c_str());
  try {
    loader.LoadEDL(kSequenceEntry, &timeline, &pack, nullptr);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "LoadEDL: File does not exist in memory.");
  }
}

TEST_F(LoaderTest, MusicCanBeLeftClosedButIsStillTheAudioBlock) {
  // The pack has no such music: opening it would fail.
  {
    seqtest::CapturedStdout quiet;
    LoadFromPack(kHeader + Effect("FX Film 1", 0, 8000) + Audio("missing.ogg", 0, 9000));
  }
  EXPECT_EQ(loader.GetMusicName(), "missing.ogg");
  EXPECT_EQ(timeline.GetAudioBlock(), 1);
  EXPECT_EQ(timeline.GetStream(), nullptr);
  // The audio block ends at 9000, later than the Film block's 8000, and 4000 is taken off. Its end
  // counts even with no stream open.
  EXPECT_EQ(timeline.GetLength(), 5000u);

  Timeline other;
  // SetOpenMusic is not called, so this loader opens music by default. Pack and sequence are the
  // ones just loaded, which leaves that switch as the reason for the throw.
  EDLLoader opening;
  seqtest::CapturedStdout quiet;
  EXPECT_THROW(opening.LoadEDL(kSequenceEntry, &other, &pack, nullptr), Error);
}

TEST_F(LoaderTest, ScriptsThatFailHalfway) {
  // One row in column order: track 2, start 300, length 400, stream start 5, stream length 6,
  // fades 7 and 8, level 0.5.
  const std::string block = "[1, 2, 300, 400, 0, 0, 0, 0, 'TRUE', 0, 'VIDEO', '\"FX Film 1\"', 0, 5, 6, 7, 8, 0.5]";
  // The mode here is 2 while the file name ends in 1, so the result shows that the loader takes
  // the description from @shiz.
  const std::string shiz = "our @shiz; sub GetEffectShiz { @shiz = ('Film', '', 2); }";
  struct Case {
    std::string script;
    const char* error;  // null: loads
  } cases[] = {
      {"our @blocks = (" + block + "); " + shiz + " die 'halfway'; push @blocks, " + block + ";", nullptr},
      {"die 'at once';", "LoadEDL: Error getting block array."},
      {"this is not perl (", "LoadEDL: Error getting block array."},
      {"our @blocks = (" + block + ");", "LoadEDL: Error getting shiz array."},
      {"our @blocks = (" + block + "); our @shiz = ('Film', '');", "LoadEDL: Error getting effect shiz."},
      {"our @blocks = (1);", "LoadEDL: Line 2 has fewer than 18 values."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Timeline fresh;
    EDLLoader fresh_loader;
    fresh_loader.UseScriptForTests(c.script.c_str());
    std::string error;
    try {
      seqtest::CapturedStdout quiet;
      // The substitute scripts read no input, so the name is a dummy and no pack is given.
      fresh_loader.LoadEDL("unused", &fresh, nullptr, nullptr);
    } catch (const Error& e) {
      error = e.what();
    }
    if (c.error) {
      EXPECT_EQ(error, c.error);
      continue;
    }
    EXPECT_EQ(error, "");
    ASSERT_EQ(fresh.GetBlockCount(), 1u);
    // End is 300 + 400 = 700 and stream end 5 + 6 = 11. Mode comes before track, and 'TRUE'
    // becomes the closing 1.
    EXPECT_EQ(seqtest::DescribeBlocks(fresh, ""), "block\t0\tFilm\t \t2\t2\t300\t700\t5\t11\t7\t8\t0.5\t1\n");
  }
}

TEST_F(LoaderTest, HostileValuesStayData) {
  // The embedded commands use the relative name "pwned", so a file made by one of them would land
  // where the check below looks.
  seqtest::ChangeDir here(dir.path);
  const std::string text =
      // A text that starts like an interpreter switch.
      "-eBEGIN{open(my $f, '>', 'pwned')}" + kHeader +
      // Code in values, and numbers far beyond every range.
      "1;2;99999999999999999999999;1e400;1;x;x;0;\"$(touch pwned)\";`touch pwned`;VIDEO;"
      "\"FX Film 1 ${\\ `touch pwned`}\";0;-5;99999999999999999999;1e999;-1e999;nan\n" +
      Effect("FX Film 99999999999999999999", 10, 20);
  {
    seqtest::CapturedStdout quiet;
    LoadFromPack(text);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  ASSERT_EQ(timeline.GetBlockCount(), 2u);
  // The number at the end of a description is only a mode, so even the huge one does not split
  // Film into two effects.
  ASSERT_EQ(timeline.GetEffectCount(), 1u);
  EXPECT_STREQ(timeline.GetEffect(0)->GetName(), "Film");
  // NaN is unequal even to itself, so an equality check could not pass.
  EXPECT_TRUE(std::isnan(timeline.GetBlock(0)->level));
  // Out-of-range times are not taken (negative as signed values), a huge fade is kept as
  // it wrapped, and the refused end does not make the timeline 49 days long.
  const TimelineBlock* b = timeline.GetBlock(0);
  EXPECT_EQ(b->start, 0u);
  EXPECT_EQ(b->end, 0u);
  EXPECT_EQ(b->streamStart, 0u);
  EXPECT_EQ(b->streamEnd, 0u);
  // Only the second block counts: 10 + 20 = 30, with no audio block to take 4000 off.
  EXPECT_EQ(timeline.GetLength(), 30u);
}

}  // namespace
