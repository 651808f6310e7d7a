// The timeline with its real music stream: opening from the pack (and its failures), the
// length rule, and runs in which the clock follows the music - playing, pausing, seeking while
// paused, resuming - through SDL's dummy audio driver in real time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/Error.h"
#include "platform/Sound.h"
#include "resources/PackWriter.h"
#include "resources/Slacker.h"
#include "sequence/Registry.h"
#include "support/FakePlatform.h"
#include "support/TestEffect.h"
#include "timeline/MusicTestUtil.h"
#include "timeline/Timeline.h"

namespace {

using musictest::NowMs;
using musictest::SleepMs;
using Bytes = std::vector<std::uint8_t>;

const char kSequence[] = "demo\\sequence.txt";
const char kMusic[] = "C:\\demodata\\music\\tone.ogg";
const std::string kHeader =
    "\"Index\";\"Track\";\"Start\";\"Length\";\"Rate\";\"Locked\";\"Normalized\";\"Stretch\";\"Loop\";"
    "\"Ruler\";\"Kind\";\"FileName\";\"Stream\";\"StreamStart\";\"StreamLength\";\"FadeIn\";\"FadeOut\";\"Level\"\n";

std::string Block(const std::string& kind, const std::string& fileName, int length) {
  return "1;1;0;" + std::to_string(length) + ";1;FALSE;FALSE;0;FALSE;FALSE;" + kind + ";\"" + fileName +
         "\";0;0;" + std::to_string(length) + ";0;0;1\n";
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class MusicTimelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    musictest::UseDummyAudioUnlessSet();
    tone = musictest::ToneBytes();
    ASSERT_GT(tone.size(), 1000u);
    char pattern[] = "/tmp/zeph-music-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::remove(packPath().c_str());
    std::remove(dir.c_str());
    EXPECT_FALSE(sound::IsOpen()) << "the sound system outlived every stream";
  }
  std::string packPath() const { return dir + "/music.zul"; }

  // Writes a pack of the given entries and opens it into `into`.
  void OpenPack(Slacker& into, const std::vector<std::pair<std::string, Bytes>>& entries) {
    PackWriter writer;
    for (const auto& e : entries) writer.Add(e.first, e.second);
    const Bytes built = writer.Build();
    std::ofstream(packPath(), std::ios::binary).write(reinterpret_cast<const char*>(built.data()), built.size());
    into.Open(packPath().c_str());
  }

  // A production of the tone as its only block; the pack is closed by FinishLoading.
  void OpenProduction(Timeline& timeline, Slacker& pack) {
    OpenPack(pack, {{kMusic, tone}});
    timeline.AllocateBlocks(1);
    timeline.SetAudioBlock(0);
    timeline.SetLength(9000);
    timeline.OpenStream(kMusic, &pack);
    ASSERT_NE(timeline.GetStream(), nullptr);
  }

  // Renders frames until the clock reaches `ms`; the clock never steps back meanwhile.
  void RenderUntil(Timeline& timeline, std::uint32_t ms) {
    std::uint32_t previous = timeline.GetNow();
    ASSERT_TRUE(musictest::WaitFor([&] {
      timeline.Frame(kFrameRender);
      EXPECT_GE(timeline.GetNow(), previous);
      previous = timeline.GetNow();
      return timeline.GetNow() >= ms;
    })) << timeline.GetNow();
  }

  FakePlatform platform;
  Bytes tone;
  std::string dir;
};

TEST_F(MusicTimelineTest, OpeningFailuresRaiseTheirTextAndReleaseTheSoundSystem) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> entries;  // none: no pack
    const char* name;
    const char* driver;  // audio driver, null: the test's own
    const char* error;
  } cases[] = {
      {"music not in the pack", {{"C:\\demodata\\other.ogg", tone}}, kMusic, nullptr,
       "Timeline: Music file does not exist in memory."},
      {"not music", {{kMusic, Text("not really music")}}, kMusic, nullptr, "Unknown file format"},
      {"empty entry", {{kMusic, {}}}, kMusic, nullptr, "Unknown file format"},
      {"damaged Ogg", {{kMusic, Bytes(tone.begin(), tone.begin() + 200)}}, kMusic, nullptr, "Error loading file"},
      {"no pack, no file", {}, "/nonexistent/tone.ogg", nullptr, "File not found"},
      {"no output device", {{kMusic, tone}}, kMusic, "no-such-driver", "Error initializing output device."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<musictest::ScopedEnv> driver;
    if (c.driver) driver = std::make_unique<musictest::ScopedEnv>("SDL_AUDIODRIVER", c.driver);
    Slacker pack(false);
    if (!c.entries.empty()) OpenPack(pack, c.entries);
    Timeline timeline;
    std::string error = "(no error)";
    try {
      timeline.OpenStream(c.name, c.entries.empty() ? nullptr : &pack);
    } catch (const Error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(timeline.GetStream(), nullptr);
    EXPECT_FALSE(sound::IsOpen());
  }
}

TEST_F(MusicTimelineTest, MusicLongerThanTheTimelineSetsItsLength) {
  const std::string onDisk = dir + "/tone.ogg";
  std::ofstream(onDisk, std::ios::binary).write(reinterpret_cast<const char*>(tone.data()), tone.size());
  struct Case {
    std::uint32_t length;
    bool fromPack;
    std::uint32_t expected;
  } cases[] = {{0, true, 6000}, {5999, false, 6000}, {6000, true, 6000}, {9000, false, 9000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Slacker pack(false);
    if (c.fromPack) OpenPack(pack, {{kMusic, tone}});
    {
      Timeline timeline;
      timeline.SetLength(c.length);
      timeline.OpenStream(c.fromPack ? kMusic : onDisk.c_str(), c.fromPack ? &pack : nullptr);
      ASSERT_NE(timeline.GetStream(), nullptr);
      EXPECT_EQ(timeline.GetStream()->GetLengthMs(), musictest::kToneLengthMs);
      EXPECT_EQ(timeline.GetLength(), c.expected);
      MusicStream* first = timeline.GetStream();
      timeline.OpenStream("anything else", nullptr);  // a stream is open already: nothing happens
      EXPECT_EQ(timeline.GetStream(), first);
      EXPECT_TRUE(sound::IsOpen());
    }
    EXPECT_FALSE(sound::IsOpen());  // the timeline closed the stream and the sound system
  }
  std::remove(onDisk.c_str());
}

// A production loaded from its pack like the player does: the sequence names the music, the
// pack is released when loading ends, and the frames' clock is the music's position.
TEST_F(MusicTimelineTest, FramesFollowTheMusicOfALoadedSequence) {
  Slacker pack(false);
  OpenPack(pack, {{kSequence, Text(kHeader + Block("AUDIO", kMusic, 9000))}, {kMusic, tone}});
  Timeline timeline;
  testing::internal::CaptureStdout();
  timeline.LoadSequence(kSequence, nullptr, false, &pack, nullptr);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(timeline.GetStream(), nullptr);
  EXPECT_EQ(timeline.GetAudioBlock(), 0);

  const double start = NowMs();
  timeline.FinishLoading();  // closes the pack: the stream plays from its own copy
  EXPECT_EQ(pack.GetEntryCount(), 0u);
  EXPECT_EQ(timeline.GetStartTick(), 0u);

  std::uint32_t previous = 0;
  std::uint32_t frames = 0;
  while (NowMs() - start < 2000.0) {
    const double before = NowMs();
    timeline.Frame(kFrameRender);
    const std::uint32_t now = timeline.GetNow();
    const std::uint32_t music = timeline.GetStream()->GetTime();  // read after the frame
    const double after = NowMs();
    ++frames;
    ASSERT_GE(now, previous);
    // The frame showed the music's time: the music moved on no more than the time since.
    ASSERT_LE(now, music);
    ASSERT_LE(music - now, after - before + 5.0);
    ASSERT_LE(now, after - start + 20.0);  // and that time is never ahead of real time
    previous = now;
    SleepMs(4.0);  // a frame's worth of drawing
  }
  EXPECT_GT(previous, 500u) << "the music moved on over 2 s";
  EXPECT_EQ(timeline.GetFrameCount(), frames);
  std::printf("[ music run ] %u frames in 2 s reached %u ms of music\n", frames, previous);
}

TEST_F(MusicTimelineTest, PauseFreezesSeekWhilePausedAndResumeContinues) {
  Slacker pack(false);
  Timeline timeline;
  OpenProduction(timeline, pack);
  timeline.FinishLoading();
  RenderUntil(timeline, 300);

  // Pause: the music stops and the picture stands still.
  timeline.Frame(kFramePause);
  ASSERT_TRUE(timeline.IsPaused());
  const std::uint32_t paused = timeline.GetNow();
  const std::uint32_t pauseMark = timeline.GetPauseMark();
  EXPECT_GE(pauseMark, paused);
  SleepMs(150);
  for (int i = 0; i < 3; ++i) timeline.Frame(kFrameRender);
  EXPECT_EQ(timeline.GetNow(), paused);
  EXPECT_EQ(timeline.GetStream()->GetTime(), pauseMark);

  // Resume: both continue from the pause.
  double since = NowMs();
  timeline.Frame(kFramePause);
  ASSERT_FALSE(timeline.IsPaused());
  timeline.Frame(kFrameRender);
  EXPECT_GE(timeline.GetNow(), pauseMark);
  EXPECT_LE(timeline.GetNow(), pauseMark + (NowMs() - since) + 1.0);
  RenderUntil(timeline, pauseMark + 200);

  // Seek while paused: the shown time moves at once, the music when playing resumes.
  timeline.Frame(kFramePause);
  const std::uint32_t mark = timeline.GetPauseMark();
  timeline.Frame(kFrameForward);
  EXPECT_EQ(timeline.GetNow(), mark + 1000);
  EXPECT_EQ(timeline.GetStream()->GetTime(), mark + 1000);
  timeline.Frame(kFrameRender);
  EXPECT_EQ(timeline.GetNow(), mark + 1000);
  since = NowMs();
  timeline.Frame(kFramePause);
  EXPECT_EQ(timeline.GetOffset(), 0);
  timeline.Frame(kFrameRender);
  EXPECT_GE(timeline.GetNow(), mark + 1000);
  EXPECT_LE(timeline.GetNow(), mark + 1000 + (NowMs() - since) + 1.0);
  RenderUntil(timeline, mark + 1100);
}

// C X X C: pause, seek to 0 twice, resume. The music plays again from 0 and the clock with it;
// fast forward then moves on from where the music is.
TEST_F(MusicTimelineTest, ResumingAfterASeekToZeroPlaysTheMusicFromZero) {
  Slacker pack(false);
  Timeline timeline;
  OpenProduction(timeline, pack);
  timeline.FinishLoading();
  RenderUntil(timeline, 300);

  timeline.Frame(kFramePause);
  timeline.SeekTo(0);
  timeline.SeekTo(0);
  EXPECT_EQ(timeline.GetNow(), 0u);
  const double since = NowMs();
  timeline.Frame(kFramePause);
  ASSERT_FALSE(timeline.IsPaused());
  timeline.Frame(kFrameRender);
  EXPECT_LE(timeline.GetNow(), NowMs() - since + 1.0);  // from 0, not from the pause
  RenderUntil(timeline, 200);

  timeline.Frame(kFrameForward);
  const std::uint32_t forward = timeline.GetNow();
  EXPECT_GE(forward, 1200u);
  RenderUntil(timeline, forward + 200);
}

TEST_F(MusicTimelineTest, WhenTheMusicCannotStartTheProductionRunsOnTheTick) {
  Slacker packA(false), packB(false);
  Timeline playing, silent;
  OpenProduction(playing, packA);
  playing.FinishLoading();
  OpenProduction(silent, packB);

  silent.FinishLoading();  // the one music channel is taken
  EXPECT_EQ(platform.CountCalls("MessageBox"), 1);
  EXPECT_TRUE(platform.Called("MessageBox Error!: Failed to allocate a new channel"));
  EXPECT_EQ(silent.GetStream(), nullptr);
  EXPECT_EQ(silent.GetStartTick(), platform.tick);
  platform.tick += 1500;
  silent.Frame(kFrameRender);
  EXPECT_EQ(silent.GetNow(), 1500u);

  EXPECT_NE(playing.GetStream(), nullptr);  // the other production plays on
  RenderUntil(playing, 100);
}

TEST_F(MusicTimelineTest, ASequenceWithoutAudioRunsOnTheTick) {
  RegisterEffectForTests("Test", [](const char*, const char*, EffectHost*, Slacker*) -> std::unique_ptr<FX> {
    return std::make_unique<TestEffect>();
  });
  Slacker pack(false);
  OpenPack(pack, {{kSequence, Text(kHeader + Block("VIDEO", "FX Test 1", 9000))}, {kMusic, tone}});
  Timeline timeline;
  testing::internal::CaptureStdout();
  timeline.LoadSequence(kSequence, nullptr, false, &pack, nullptr);
  testing::internal::GetCapturedStdout();
  ClearEffectsForTests();
  EXPECT_EQ(timeline.GetStream(), nullptr);
  EXPECT_FALSE(sound::IsOpen());

  timeline.FinishLoading();
  timeline.SetSpeed(2.0);
  platform.tick += 1000;
  timeline.Frame(kFrameRender);
  EXPECT_EQ(timeline.GetNow(), 2000u);
}

}  // namespace

// No sound device (an audio driver that does not exist): the presentation player raises the
// device's text as ever; a developer run plays on the millisecond clock and says so when
// playing starts.
TEST_F(MusicTimelineTest, WithoutASoundDeviceADeveloperRunPlaysOnTheTick) {
  const std::string driver = std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "";
  setenv("SDL_AUDIODRIVER", "zeph-no-such-driver", 1);
  {
    Slacker pack(false);
    Timeline presentation;
    OpenPack(pack, {{kMusic, tone}});
    try {
      presentation.OpenStream(kMusic, &pack);
      ADD_FAILURE() << "no failure without a sound device";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "Error initializing output device.");
    }
    EXPECT_FALSE(presentation.LacksSoundDevice());
  }
  {
    Slacker pack(false);
    Timeline developer;
    developer.PlayWithoutSoundDevice(true);
    developer.SetLength(9000);
    OpenPack(pack, {{kMusic, tone}});
    developer.OpenStream(kMusic, &pack);
    EXPECT_EQ(developer.GetStream(), nullptr);
    EXPECT_TRUE(developer.LacksSoundDevice());
    EXPECT_EQ(developer.GetMessage(), nullptr);  // said when playing starts, not while loading
    developer.SetStartTime(2500);
    developer.FinishLoading();
    EXPECT_STREQ(developer.GetMessage(), "No sound device: playing on the millisecond clock");
    platform.tick += 1000;
    developer.Frame(kFrameRender);
    EXPECT_EQ(developer.GetNow(), 3500u);  // the tick clock, from the start time
  }
  setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
  EXPECT_FALSE(sound::IsOpen());
}
