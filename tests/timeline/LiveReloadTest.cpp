// Live reload of a production's files: which entries each effect looked up (its constructor's
// and its Load's, not the sequence's or the music's), effects made and loaded anew in place of
// the running ones (all or nothing, their modes kept, blocks still drawable), and music
// replaced at the time shown.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "base/Error.h"
#include "resources/Slacker.h"
#include "sequence/Registry.h"
#include "support/FakePlatform.h"
#include "support/FakeStream.h"
#include "support/ScratchFiles.h"
#include "support/TestEffect.h"
#include "timeline/Timeline.h"

namespace {

using zephtest::WriteText;

// Runs a timeline on real files in a scratch directory, reached through a pack opened from a
// manifest, and then changes parts of it while it is live. The fixture writes the files, loads the
// sequence and its effects, and finishes loading before each test starts. A test then rewrites a
// file, has the pack read it again where needed, and asks the timeline for new effects, or it
// hands over new music directly. The test effect takes its mode count from its file, so the file's
// text decides whether a replacement loads and whether it can still draw its blocks.
const std::string kHeader =
    "\"Index\";\"Track\";\"Start\";\"Length\";\"Rate\";\"Locked\";\"Normalized\";\"Stretch\";\"Loop\";"
    "\"Ruler\";\"Kind\";\"FileName\";\"Stream\";\"StreamStart\";\"StreamLength\";\"FadeIn\";\"FadeOut\";\"Level\"\n";

// One line of 18 values in the header's order, on track 1, without fades and at full level. The
// number ending the description is the mode, and the index is what error messages call the block.
std::string Block(int index, const std::string& description, int start, int length) {
  return std::to_string(index) + ";1;" + std::to_string(start) + ";" + std::to_string(length) +
         ";1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"" + description + "\";0;0;" + std::to_string(length) + ";0;0;1\n";
}

// Looks up "<name>.ctor" when made and "<name>.dat" when loaded; has one mode per line of its
// data, and fails to load on the data "bad".
class DataEffect : public TestEffect {
 public:
  DataEffect(const char* name, Slacker* p) : TestEffect(name, 3), pack(p) {
    // The result is dropped on purpose: the lookup itself is what the timeline has to credit to
    // this effect.
    if (pack) pack->Find(std::string(name) + ".ctor");
  }
  void Load(const char*) override {
    ++loads;
    const Packfile* e = pack ? pack->Find(std::string(GetName()) + ".dat") : nullptr;
    // The text is copied, so an effect already running keeps its old data when the pack rereads
    // the entry. A missing entry gives empty data and therefore no modes.
    data = e ? std::string(reinterpret_cast<const char*>(e->GetData()), e->GetSize()) : "";
    if (data == "bad") throw Error("Data: bad data.");
    // Counts line ends, not lines: "a\nb\nc\n" gives 3, but a last line without its line end would
    // not count.
    SetModeCount(static_cast<std::uint32_t>(std::count(data.begin(), data.end(), '\n')));
  }
  Slacker* pack;
  std::string data;
};

std::unique_ptr<FX> MakeData(const char* name, const char*, EffectHost*, Slacker* pack) {
  return std::make_unique<DataEffect>(name, pack);
}

class LiveReloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"Grid", "Film", "Clouds"}) RegisterEffectForTests(name, &MakeData);
    Write("seq.txt", kHeader + Block(1, "FX Grid  2", 0, 10000) + Block(2, "FX Film  1", 5000, 10000));
    Write("Grid.dat", "a\nb\nc\n");
    Write("Film.dat", "x\n");
    for (const char* f : {"Grid.ctor", "Film.ctor", "Clouds.ctor", "Clouds.dat"}) Write(f, "\n");
    std::string manifest;
    // Clouds is listed although the first sequence does not name it, because a reloaded sequence
    // brings it in later.
    for (const char* f : {"seq.txt", "Grid.dat", "Grid.ctor", "Film.dat", "Film.ctor", "Clouds.dat", "Clouds.ctor"})
      manifest += std::string(f) + "\t" + f + "\n";
    Write("manifest.txt", manifest);
    pack.OpenManifest(dir / "manifest.txt");
    tl.KeepPackOpen(true);
    tl.LoadSequence("seq.txt", nullptr, false, &pack, nullptr);
    // Loading goes through the timeline rather than straight to the effect, so that the lookups
    // made in Load are credited too.
    for (std::uint32_t i = 0; i < tl.GetEffectCount(); ++i) tl.LoadEffect(tl.GetEffect(i));
    tl.FinishLoading();
  }
  void TearDown() override { ClearEffectsForTests(); }
  void Write(const std::string& name, const std::string& text) { WriteText(dir / name, text); }
  void Change(const std::string& name, const std::string& text) {
    Write(name, text);
    // The file must be written first, or the old text would be read again. The name must be in the
    // manifest, as the lookup's result is used unchecked.
    pack.Reread(*pack.Lookup(name));
  }
  // The cast holds because every name registered in SetUp is made by MakeData.
  DataEffect* Effect(std::uint32_t i) { return static_cast<DataEffect*>(tl.GetEffect(i)); }

  FakePlatform platform;
  zephtest::CapturedStdout quiet;
  zephtest::ScratchDir dir;
  // Declared before the timeline and so destroyed after it: the effects keep a plain pointer to
  // the pack.
  Slacker pack{false};
  Timeline tl;
};

TEST_F(LiveReloadTest, EachEffectKnowsTheEntriesItLookedUpWhenMadeAndLoaded) {
  ASSERT_EQ(tl.GetEffectCount(), 2u);
  // Entry names come back in lower case, though the files and lookups use capitals.
  EXPECT_EQ(*tl.EntriesOf(Effect(0)), (std::set<std::string>{"grid.ctor", "grid.dat"}));
  EXPECT_EQ(*tl.EntriesOf(Effect(1)), (std::set<std::string>{"film.ctor", "film.dat"}));
  EXPECT_EQ(tl.EffectsUsing({"film.dat"}), std::vector<FX*>{Effect(1)});
  EXPECT_EQ(tl.EffectsUsing({"grid.ctor", "film.dat"}), (std::vector<FX*>{Effect(0), Effect(1)}));
  EXPECT_TRUE(tl.EffectsUsing({"seq.txt"}).empty());  // the sequence is no effect's

  // An effect a reloaded sequence adds: its constructor's lookups are its own too.
  Write("seq.txt", kHeader + Block(1, "FX Grid  2", 0, 10000) + Block(3, "FX Clouds  0", 0, 5000));
  // The text is read straight from disk, so the pack need not reread it. Grid stays, Film goes and
  // Clouds takes index 1, which keeps the count at 2.
  tl.ReloadSequence(zephtest::ReadText(dir / "seq.txt"), nullptr);
  ASSERT_EQ(tl.GetEffectCount(), 2u);
  EXPECT_EQ(*tl.EntriesOf(Effect(1)), (std::set<std::string>{"clouds.ctor", "clouds.dat"}));
}

TEST_F(LiveReloadTest, AReplacedEffectTakesItsPlaceWithItsModeAndTheTimeStays) {
  DataEffect* grid = Effect(0);
  platform.tick += 2500;
  tl.Frame(kFrameRender);
  tl.TogglePause();
  // The block asks for mode 2, so finding 3 on the new effect shows that the mode came from the
  // old one.
  grid->SetMode(3);  // Space on it, say
  const std::uint32_t shown = tl.GetNow();

  // Four lines give four modes, enough for both the block's mode 2 and the current mode 3.
  Change("Grid.dat", "a\nb\nc\nd\n");
  tl.ReplaceEffects({grid}, nullptr);
  DataEffect* fresh = Effect(0);
  // After the replacement, grid serves only as an address to compare with and is not dereferenced.
  ASSERT_NE(fresh, grid);
  EXPECT_EQ(fresh->data, "a\nb\nc\nd\n");
  EXPECT_EQ(fresh->GetMode(), 3u);
  EXPECT_EQ(tl.GetBlock(0)->effect, fresh);
  EXPECT_EQ(tl.GetBlock(1)->effect, Effect(1));
  EXPECT_EQ(*tl.EntriesOf(fresh), (std::set<std::string>{"grid.ctor", "grid.dat"}));
  platform.tick += 1000;
  tl.Frame(kFrameRender);
  EXPECT_EQ(tl.GetNow(), shown);
  EXPECT_TRUE(tl.IsPaused());
  // The paused frame still draws, and at 2500 only the grid's block is active, as the film starts
  // at 5000.
  EXPECT_EQ(fresh->renders.size(), 1u);
}

TEST_F(LiveReloadTest, AnEffectThatFailsOrCannotDrawItsBlocksLeavesEveryoneAsTheyWere) {
  DataEffect* grid = Effect(0);
  DataEffect* film = Effect(1);
  const struct {
    std::string data, error;
  } cases[] = {
      {"bad", "Data: bad data."},
      // The grid's block asks for mode 2, which data of one line does not have.
      {"a\n", "LoadEDL: Block 1 asks for mode 2 of Grid, which has 1 mode."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    Change("Grid.dat", c.data);
    try {
      // Film's own data is good in both cases, yet it must stay as well: one failure holds back
      // the whole set. The second case fails only after loading, when one mode is found too few
      // for the block.
      tl.ReplaceEffects({film, grid}, nullptr);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
    EXPECT_EQ(Effect(0), grid);
    EXPECT_EQ(Effect(1), film);
    EXPECT_EQ(tl.GetBlock(0)->effect, grid);
    EXPECT_EQ(grid->data, "a\nb\nc\n");
  }
}

TEST_F(LiveReloadTest, ReplacedMusicPlaysOnFromTheTimeShown) {
  auto first = std::make_unique<FakeStream>();
  first->position = 0;
  tl.AttachStream(std::move(first));
  tl.StartStream(0);
  // The position is moved by hand, and the next frame must take its time from it.
  static_cast<FakeStream*>(tl.GetStream())->position = 4200;
  tl.Frame(kFrameRender);
  ASSERT_EQ(tl.GetNow(), 4200u);

  auto second = std::make_unique<FakeStream>();
  FakeStream* music = second.get();
  tl.ReplaceMusic(std::move(second));
  EXPECT_EQ(tl.GetStream(), music);
  // A new stream starts out at its own position, so the timeline has to move it to the time shown;
  // otherwise the next frame would jump.
  EXPECT_EQ(music->position, 4200u);
  EXPECT_TRUE(music->playing);
  tl.Frame(kFrameRender);
  EXPECT_EQ(tl.GetNow(), 4200u);

  tl.TogglePause();
  auto third = std::make_unique<FakeStream>();
  FakeStream* paused = third.get();
  tl.ReplaceMusic(std::move(third));
  // While paused, the new stream is moved to 4200 as well but not started.
  EXPECT_FALSE(paused->playing);
  EXPECT_EQ(paused->position, 4200u);
}

}  // namespace
