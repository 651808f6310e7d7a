// Live editing: a sequence text read again while the timeline plays. Effects named again keep
// their data, new ones load at once, dropped ones go; the time and the pause state stay with
// every kind of clock (tick, the same music, another music, music added or removed); a
// shorter sequence stops the time at its end; a text, an effect or a music that fails leaves
// everything as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "sequence/Registry.h"
#include "support/FakePlatform.h"
#include "support/FakeStream.h"
#include "support/ScratchFiles.h"
#include "support/TestEffect.h"
#include "timeline/Timeline.h"

namespace {

const std::string kHeader =
    "\"Index\";\"Track\";\"Start\";\"Length\";\"Rate\";\"Locked\";\"Normalized\";\"Stretch\";\"Loop\";"
    "\"Ruler\";\"Kind\";\"FileName\";\"Stream\";\"StreamStart\";\"StreamLength\";\"FadeIn\";\"FadeOut\";\"Level\"\n";

std::string Effect(const std::string& description, int start, int length) {
  return "1;1;" + std::to_string(start) + ";" + std::to_string(length) + ";1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"" +
         description + "\";0;0;" + std::to_string(length) + ";0;0;1\n";
}
std::string Audio(const std::string& music, int length) {
  return "9;0;0;" + std::to_string(length) + ";1;FALSE;FALSE;0;FALSE;FALSE;AUDIO;\"" + music + "\";0;0;" +
         std::to_string(length) + ";0;0;1\n";
}

std::vector<std::string> g_destroyed;

// A test effect that notes its destruction; "Wobbler" ones fail to load, as one whose picture
// is missing from the pack would.
class Tracked : public TestEffect {
 public:
  explicit Tracked(const char* name) : TestEffect(name) {}
  ~Tracked() override { g_destroyed.push_back(GetName()); }
  void Load(const char* file) override {
    if (std::string(GetName()) == "Wobbler") throw Error("Map: File does not exist in memory.");
    TestEffect::Load(file);
  }
};

std::unique_ptr<FX> MakeTracked(const char* name, const char*, EffectHost*, Slacker*) {
  return std::make_unique<Tracked>(name);
}

// Music whose destruction is noted too.
class Music : public FakeStream {
 public:
  explicit Music(std::string n) : name(std::move(n)) {}
  ~Music() override { g_destroyed.push_back(name); }
  std::string name;
};

class LiveEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"Film", "Grid", "Clouds", "Wobbler"}) RegisterEffectForTests(name, &MakeTracked);
  }
  void TearDown() override {
    tl.reset();
    ClearEffectsForTests();
  }

  // A new timeline with the text loaded, every effect loaded and playing started, as at the
  // end of loading.
  void Start(const std::string& text) {
    tl.reset();
    tl = std::make_unique<Timeline>();
    opened.clear();
    g_destroyed.clear();
    tl->SetMusicOpener([this](const char* name, Slacker*) -> std::unique_ptr<MusicStream> {
      opened.push_back(name);
      if (std::string(name) == "missing.ogg") throw Error("Timeline: Music file does not exist in memory.");
      auto music = std::make_unique<Music>(name);
      music->lengthMs = 9000;
      return music;
    });
    tl->LoadSequenceText(text, nullptr, false, nullptr, nullptr);
    for (std::uint32_t i = 0; i < tl->GetEffectCount(); ++i) tl->GetEffect(i)->Load(nullptr);
    tl->FinishLoading();
  }
  // Real time passes: the tick moves, and so does the music while it plays.
  void Advance(std::uint32_t ms) {
    platform.tick += ms;
    if (Music* m = CurrentMusic(); m && m->playing) m->position += ms;
  }
  std::uint32_t Render() {
    tl->Frame(kFrameRender);
    return tl->GetNow();
  }
  Music* CurrentMusic() const { return static_cast<Music*>(tl->GetStream()); }
  Tracked* Named(const char* name) {
    for (std::uint32_t i = 0; i < tl->GetEffectCount(); ++i)
      if (std::string(tl->GetEffect(i)->GetName()) == name) return static_cast<Tracked*>(tl->GetEffect(i));
    return nullptr;
  }
  std::vector<std::string> Table() {
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < tl->GetEffectCount(); ++i) names.push_back(tl->GetEffect(i)->GetName());
    return names;
  }

  FakePlatform platform;
  zephtest::CapturedStdout quiet;  // the loader's block lines
  std::unique_ptr<Timeline> tl;
  std::vector<std::string> opened;
};

TEST_F(LiveEditTest, EffectsNamedAgainKeepTheirDataNewOnesLoadAtOnceAndDroppedOnesGo) {
  Start(kHeader + Effect("FX Film  1", 0, 10000) + Effect("FX Grid  2", 10000, 10000));
  Tracked* film = Named("Film");
  ASSERT_NE(film, nullptr);
  Advance(4000);
  ASSERT_EQ(Render(), 4000u);
  EXPECT_EQ(film->renders.size(), 1u);

  // The film block moves to 5 s, clouds come in from 0, the grid is no longer named.
  tl->ReloadSequence(kHeader + Effect("FX Clouds  0", 0, 10000) + Effect("FX Film  2", 5000, 10000), nullptr);
  EXPECT_EQ(Table(), (std::vector<std::string>{"Clouds", "Film"}));
  EXPECT_EQ(Named("Film"), film);  // the same object, its data loaded once
  EXPECT_EQ(film->loads, 1);
  EXPECT_EQ(Named("Clouds")->loads, 1);
  EXPECT_EQ(g_destroyed, std::vector<std::string>{"Grid"});
  EXPECT_EQ(tl->GetLoadedCount(), 2u);
  EXPECT_EQ(tl->GetBlockCount(), 2u);
  EXPECT_EQ(tl->GetBlock(1)->start, 5000u);
  EXPECT_EQ(tl->GetBlock(1)->mode, 2u);
  EXPECT_EQ(tl->GetLength(), 15000u);

  // 4 s: only the clouds; 5.5 s: the moved film block too, in its new mode.
  EXPECT_EQ(Render(), 4000u);
  EXPECT_EQ(film->renders.size(), 1u);
  EXPECT_EQ(Named("Clouds")->renders, std::vector<std::uint32_t>{4000});
  Advance(1500);
  EXPECT_EQ(Render(), 5500u);
  EXPECT_EQ(film->renders.size(), 2u);
  EXPECT_EQ(film->GetMode(), 2u);
}

TEST_F(LiveEditTest, TimeAndPauseStateStayWithEveryKindOfClock) {
  const std::string film = Effect("FX Film  1", 0, 20000);
  struct Case {
    const char* what;
    std::string before, after;
    std::vector<std::string> opened;  // music opened in all
    const char* music;                // music after the reload, null for none
    bool sameStream;
  };
  const Case cases[] = {
      {"tick clock", kHeader + film, kHeader + Effect("FX Film  1", 0, 19000), {}, nullptr, false},
      {"same music", kHeader + film + Audio("a.ogg", 20000), kHeader + Audio("a.ogg", 20000) + film, {"a.ogg"},
       "a.ogg", true},
      {"another music", kHeader + film + Audio("a.ogg", 20000), kHeader + film + Audio("b.ogg", 20000),
       {"a.ogg", "b.ogg"}, "b.ogg", false},
      {"music removed", kHeader + film + Audio("a.ogg", 20000), kHeader + film, {"a.ogg"}, nullptr, false},
      {"music added", kHeader + film, kHeader + film + Audio("b.ogg", 20000), {"b.ogg"}, "b.ogg", false},
  };
  for (const Case& c : cases) {
    for (bool paused : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (paused ? ", paused" : ", playing"));
      Start(c.before);
      Advance(3000);
      ASSERT_EQ(Render(), 3000u);
      if (paused) tl->Frame(kFramePause);
      MusicStream* before = tl->GetStream();

      tl->ReloadSequence(c.after, nullptr);
      EXPECT_EQ(opened, c.opened);
      EXPECT_EQ(tl->GetMusicName(), c.music ? c.music : "");
      EXPECT_EQ(tl->GetStream() != nullptr, c.music != nullptr);
      if (c.music) {
        EXPECT_EQ(tl->GetStream() == before, c.sameStream);
        EXPECT_EQ(CurrentMusic()->name, c.music);
        EXPECT_EQ(CurrentMusic()->playing, !paused);
      }
      EXPECT_EQ(tl->IsPaused(), paused);
      EXPECT_EQ(Render(), 3000u);
      Advance(1000);
      EXPECT_EQ(Render(), paused ? 3000u : 4000u);
      if (paused) {
        tl->Frame(kFramePause);
        EXPECT_FALSE(tl->IsPaused());
        if (c.music) {
          EXPECT_TRUE(CurrentMusic()->playing);
        }
        Advance(1000);
        EXPECT_EQ(Render(), 4000u);
      }
    }
  }
}

TEST_F(LiveEditTest, AShorterSequenceStopsTheTimeAtItsNewEnd) {
  Start(kHeader + Effect("FX Film  1", 0, 20000));
  Advance(8000);
  ASSERT_EQ(Render(), 8000u);
  tl->ReloadSequence(kHeader + Effect("FX Film  1", 0, 5000), nullptr);
  EXPECT_EQ(tl->GetLength(), 5000u);
  EXPECT_EQ(tl->GetNow(), 5000u);
  EXPECT_EQ(Render(), 5000u);  // not started over at 0
}

TEST_F(LiveEditTest, AFailedReloadLeavesTheRunningSequenceAsItWas) {
  Start(kHeader + Effect("FX Film  1", 0, 10000) + Effect("FX Grid  1", 2000, 10000) + Audio("a.ogg", 12000));
  Advance(3000);
  ASSERT_EQ(Render(), 3000u);
  MusicStream* music = tl->GetStream();
  const std::vector<FX*> effects = {tl->GetEffect(0), tl->GetEffect(1)};
  const std::string film = Effect("FX Film  1", 0, 10000);
  struct Case {
    const char* what;
    std::string text;
    std::string error;
    std::vector<std::string> destroyed;  // what the failed draft created and let go
  };
  const Case cases[] = {
      {"a broken line", kHeader + film + "2;1;1000;1000;1;FALSE\n", "LoadEDL: Line 3 has fewer than 18 values.", {}},
      {"an unknown effect", kHeader + film + Effect("FX Clouds  0", 0, 1) + Effect("FX Sparkles  1", 0, 1),
       "LoadEDL: Unknown effect 'Sparkles' in block 1.", {"Clouds"}},
      {"an effect that fails to load", kHeader + Effect("FX Clouds  0", 0, 1) + Effect("FX Wobbler silo 1", 0, 1),
       "Map: File does not exist in memory.", {"Clouds", "Wobbler"}},
      {"music missing from the pack", kHeader + film + Audio("missing.ogg", 1000),
       "Timeline: Music file does not exist in memory.", {}},
      // Blocks that would fail on their first frame, named by the file's Index column.
      {"a mode the effect lacks",
       kHeader + film + "7;1;0;1000;1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"FX Grid  9\";0;0;1000;0;0;1\n",
       "LoadEDL: Block 7 asks for mode 9 of Grid, which has 3 modes.", {}},
      {"a level above 1", kHeader + "4;1;0;1000;1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"FX Film  1\";0;0;1000;0;0;2,5\n",
       "LoadEDL: Block 4 has level 2.5; a level goes from 0 to 1.", {}},
      {"a new effect in a mode it lacks (known once it has loaded)", kHeader + film + Effect("FX Clouds  9", 0, 1),
       "LoadEDL: Block 1 asks for mode 9 of Clouds, which has 3 modes.", {"Clouds"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_destroyed.clear();
    std::string error = "(no error)";
    try {
      tl->ReloadSequence(c.text, nullptr);
    } catch (const Error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
    std::sort(g_destroyed.begin(), g_destroyed.end());
    EXPECT_EQ(g_destroyed, c.destroyed);
    EXPECT_EQ(tl->GetEffectCount(), 2u);
    EXPECT_EQ(tl->GetEffect(0), effects[0]);
    EXPECT_EQ(tl->GetEffect(1), effects[1]);
    EXPECT_EQ(tl->GetBlockCount(), 3u);
    EXPECT_EQ(tl->GetBlock(1)->start, 2000u);
    EXPECT_EQ(tl->GetAudioBlock(), 2);
    EXPECT_EQ(tl->GetStream(), music);
    EXPECT_EQ(tl->GetLength(), 8000u);
    EXPECT_EQ(Render(), 3000u);
  }
}

}  // namespace
