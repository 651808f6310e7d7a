// A sequence read again into a draft: effects of the running table taken over by name and
// parameter, new ones created, the new table's order, the music and the length rule, and
// texts the loader refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "SequenceTestUtil.h"
#include "base/Error.h"
#include "fx/FX.h"
#include "sequence/SequenceDraft.h"

namespace {

const std::string kHeader =
    "\"Index\";\"Track\";\"Start\";\"Length\";\"Rate\";\"Locked\";\"Normalized\";\"Stretch\";\"Loop\";"
    "\"Ruler\";\"Kind\";\"FileName\";\"Stream\";\"StreamStart\";\"StreamLength\";\"FadeIn\";\"FadeOut\";\"Level\"\n";

// Builds one video row with 18 values, the fewest the loader accepts. The description becomes the
// file name: "FX Film  2" gives "C:\fx\FX Film  2", and its last number is the mode the block
// gets.
std::string Effect(const std::string& description, int start, int length, int track = 1) {
  return "1;" + std::to_string(track) + ";" + std::to_string(start) + ";" + std::to_string(length) +
         ";1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"C:\\fx\\" + description + "\";0;0;" + std::to_string(length) +
         ";0;0;1\n";
}
// Each of these rows has index 9 and each Effect row has index 1, wherever they stand, so the
// block numbers the tests expect come from the order of the rows.
std::string Audio(const std::string& music, int start, int length) {
  return "9;0;" + std::to_string(start) + ";" + std::to_string(length) + ";1;FALSE;FALSE;0;FALSE;FALSE;AUDIO;\"" +
         music + "\";0;0;" + std::to_string(length) + ";0;0;1\n";
}

// Ends in a backslash, so a bare file name can be appended to it.
const std::string kPlayer = std::string(seqtest::kPlayerPrefix);

// Members are destroyed in reverse order, so the running effects go before the registry is
// cleared. The registry has to exist before a text is read, because new effects are made from the
// names it registers.
class SequenceDraftTest : public ::testing::Test {
 protected:
  // The running table: Film (" "), Player intro, Grid (" ").
  void SetUp() override {
    // A description with nothing between name and mode, such as "FX Film  1", yields the parameter
    // " ". The running effect needs the same one to be recognised.
    film = Running("Film", " ");
    intro = Running("Player", kPlayer + "intro.ase");
    grid = Running("Grid", " ");
  }
  // The returned pointer stays valid while the vector grows, since growth moves the unique_ptr and
  // not the effect it owns.
  FX* Running(const char* name, const std::string& parameter) {
    owned.push_back(std::make_unique<seqtest::StubEffect>(name));
    owned.back()->SetParameter(parameter.c_str());
    return owned.back().get();
  }
  std::vector<FX*> RunningTable() const { return {film, intro, grid}; }

  seqtest::StubRegistry registry;
  seqtest::CapturedStdout quiet;  // the loader's block lines
  std::vector<std::unique_ptr<FX>> owned;
  FX* film = nullptr;
  FX* intro = nullptr;
  FX* grid = nullptr;
};

TEST_F(SequenceDraftTest, EffectsNamedAgainAreTakenOverAndOthersCreatedInOrderOfFirstUse) {
  // Five rows but four distinct effects: Film comes twice, with modes 2 and 1. The running table
  // has Film before the intro Player, and a new Player comes first here, so neither the old order
  // nor "running ones first" would pass.
  const std::string text = kHeader + Effect("FX Player outro 1", 0, 4000) + Effect("FX Film  2", 1000, 500, 2) +
                           Effect("FX Player intro 3", 4000, 2000) + Effect("FX Film  1", 6000, 500, 2) +
                           Effect("FX Clouds  0", 6500, 1000);
  auto draft = ReadSequenceDraft(text, RunningTable(), nullptr, nullptr);

  const std::vector<FX*>& table = draft->GetEffects();
  // Asserted, not just expected, because the lines below index up to table[3].
  ASSERT_EQ(table.size(), 4u);
  EXPECT_TRUE(draft->IsCreated(table[0]));
  EXPECT_STREQ(table[0]->GetName(), "Player");
  // The description says just "outro"; folder and extension are added on reading. Comparing with a
  // std::string compares the characters, not the pointers.
  EXPECT_EQ(table[0]->GetParameter(), kPlayer + "outro.ase");
  EXPECT_EQ(table[1], film);   // same name and parameter: the running object itself
  EXPECT_EQ(table[2], intro);
  EXPECT_TRUE(draft->IsCreated(table[3]));
  EXPECT_STREQ(table[3]->GetName(), "Clouds");
  EXPECT_FALSE(draft->IsCreated(film));
  // Grid is not named any more: not in the new table.
  EXPECT_EQ(std::count(table.begin(), table.end(), grid), 0);

  // The blocks refer to the new table and keep their own modes and times.
  ASSERT_EQ(draft->GetBlockCount(), 5u);
  // The mode belongs to the block and not to the effect: film is expected with 2 in block 1 and
  // with 1 in block 3, though both point to the same object.
  const std::vector<std::pair<FX*, std::uint32_t>> expected = {
      {table[0], 1}, {film, 2}, {intro, 3}, {film, 1}, {table[3], 0}};
  for (std::uint32_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(draft->GetBlock(i)->effect, expected[i].first) << "block " << i;
    EXPECT_EQ(draft->GetBlock(i)->mode, expected[i].second) << "block " << i;
  }
  EXPECT_EQ(draft->GetBlock(1)->start, 1000u);
  EXPECT_EQ(draft->GetBlock(1)->end, 1500u);
  // The last block runs from 6500 for 1000, and without music the end of the blocks is the whole
  // length.
  EXPECT_EQ(draft->GetLength(), 7500u);
  EXPECT_EQ(draft->GetAudioBlock(), -1);
  EXPECT_EQ(draft->GetMusicName(), "");

  // The two are the outro Player and Clouds. Film and intro stay with the fixture, which still
  // owns them.
  auto created = draft->TakeCreated();
  EXPECT_EQ(created.size(), 2u);
  EXPECT_EQ(draft->TakeBlocks().size(), 5u);
}

// With an audio block the length is the later of music end and last block end, less 4000: 30000
// against 20000 gives 26000, 10000 against 20000 gives 16000. An unknown music length of 0 leaves
// the blocks to decide. The audio row's own length of 1000 plays no part.
TEST_F(SequenceDraftTest, AudioBlockNamesTheMusicWhoseLengthCountsForTheLengthRule) {
  struct Case {
    const char* what;
    std::uint32_t musicLength;
    int lastEnd;
    std::uint32_t length;
  };
  const Case cases[] = {
      {"music longer than the blocks", 30000, 20000, 26000},
      {"blocks longer than the music", 10000, 20000, 16000},
      {"music of unknown length", 0, 20000, 16000},
  };
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    // Records each name it is asked for. The list is new for each case, so the comparison below
    // also proves that the length was asked for exactly once.
    auto musicLength = [&](const char* name, Slacker*) {
      asked.push_back(name);
      return c.musicLength;
    };
    const std::string text = kHeader + Effect("FX Film  1", 0, c.lastEnd) + Audio("C:\\music\\new.ogg", 0, 1000);
    auto draft = ReadSequenceDraft(text, RunningTable(), nullptr, nullptr, musicLength);
    EXPECT_EQ(draft->GetMusicName(), "C:\\music\\new.ogg") << c.what;
    EXPECT_EQ(asked, std::vector<std::string>{"C:\\music\\new.ogg"}) << c.what;
    EXPECT_EQ(draft->GetAudioBlock(), 1) << c.what;
    EXPECT_EQ(draft->GetLength(), c.length) << c.what;
  }
}

TEST_F(SequenceDraftTest, RefusedTextsRaiseTheLoadersTexts) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {kHeader + Effect("FX Film  1", 0, 1000) + "2;1;1000;1000;1;FALSE\n",
       "LoadEDL: Line 3 has fewer than 18 values."},
      {kHeader, "LoadEDL: Sequence file has 0 blocks."},
      {kHeader + Effect("FX Sparkles  1", 0, 1000), "LoadEDL: Unknown effect 'Sparkles' in block 1."},
      {kHeader + Audio("a.ogg", 0, 1000) + Audio("b.ogg", 0, 1000), "Timeline: Only one audio track is allowed."},
  };
  for (const Case& c : cases) {
    try {
      ReadSequenceDraft(c.text, RunningTable(), nullptr, nullptr);
      // Unlike FAIL, this does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
  // The running effects are what they were.
  EXPECT_STREQ(grid->GetName(), "Grid");
  EXPECT_STREQ(film->GetParameter(), " ");
}

TEST_F(SequenceDraftTest, TheTableHoldsAtMost256Effects) {
  std::string text = kHeader;
  // The parameters p0 to p256 all differ and match no running effect, so each row needs a table
  // entry of its own and the 257th is one too many. Rows sharing a parameter would share an entry
  // and never reach the limit.
  for (int i = 0; i < 257; ++i) text += Effect("FX Player p" + std::to_string(i) + " 1", i * 10, 10);
  try {
    ReadSequenceDraft(text, RunningTable(), nullptr, nullptr);
    FAIL() << "257 effects accepted";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Timeline: Too many effects (at most 256).");
  }
}

}  // namespace
