// The clock and the Frame dispatch: tick and music clocks, pause, seeking, wrap-around,
// speed, the end rule and frames per second.
#include <gtest/gtest.h>

#include <memory>

#include "base/Error.h"
#include "support/FakePlatform.h"
#include "support/FakeStream.h"
#include "support/TestEffect.h"
#include "timeline/Timeline.h"

namespace {

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    timeline.SetLength(10000);
    timeline.FinishLoading();  // no pack, no stream: start tick = current tick
  }
  void Advance(std::uint32_t ms) { platform.tick += ms; }
  void Render() { timeline.Frame(kFrameRender); }

  FakePlatform platform;
  Timeline timeline;
};

TEST_F(ClockTest, TickClockFollowsTheTickAndSpeedScalesTheWholeElapsedTime) {
  Advance(1500);
  Render();
  EXPECT_EQ(timeline.GetNow(), 1500u);

  timeline.SetLength(100000);
  Advance(58500);
  Render();
  EXPECT_EQ(timeline.GetNow(), 60000u);
  timeline.SetSpeed(1.1);
  Render();
  EXPECT_EQ(timeline.GetNow(), 66000u);  // the shown time jumps
}

TEST_F(ClockTest, PauseFreezesTheTimeAndResumeContinuesFromIt) {
  Advance(3000);
  Render();
  timeline.Frame(kFramePause);
  EXPECT_TRUE(timeline.IsPaused());
  Advance(5000);
  Render();
  EXPECT_EQ(timeline.GetNow(), 3000u);  // render frames do not update a paused clock
  timeline.UpdateClock();
  EXPECT_EQ(timeline.GetNow(), 3000u);  // nor does the clock itself move while paused
  timeline.Frame(kFramePause);
  Advance(250);
  Render();
  EXPECT_EQ(timeline.GetNow(), 3250u);
}

TEST_F(ClockTest, RewindBelowZeroAndForwardPastTheEndStartOver) {
  Advance(400);
  Render();
  timeline.Rewind();  // 0.4 s - 1 s wraps to a huge value, past the length
  EXPECT_EQ(timeline.GetNow(), 0u);
  EXPECT_EQ(timeline.GetOffset(), 0);
  Advance(9500);
  Render();
  EXPECT_EQ(timeline.GetNow(), 9500u);
  timeline.FastForward();  // 10.5 s > 10 s
  EXPECT_EQ(timeline.GetNow(), 0u);
  Advance(20);
  Render();
  EXPECT_EQ(timeline.GetNow(), 20u);
}

TEST_F(ClockTest, PresentationRunNeverStartsOver) {
  timeline.SetReleaseMode(true);
  Advance(400);
  Render();
  timeline.Rewind();
  EXPECT_EQ(timeline.GetNow(), static_cast<std::uint32_t>(400 - 1000));
  timeline.SeekTo(9000);
  Advance(2000);
  Render();
  EXPECT_EQ(timeline.GetNow(), 11000u);
}

TEST_F(ClockTest, SeekingAndFrameCount) {
  for (int i = 0; i < 300; ++i) {
    Advance(i == 0 ? 0 : 1);
    Render();
  }
  timeline.SeekTo(10000 - 1);  // keeps counting
  const std::uint32_t frames = timeline.GetFrameCount();
  timeline.SeekTo(timeline.GetNow());
  EXPECT_EQ(timeline.GetFrameCount(), frames);
  timeline.SeekTo(0);
  EXPECT_EQ(timeline.GetFrameCount(), 0u);
  EXPECT_EQ(timeline.GetNow(), 0u);

  timeline.Frame(kFrameEnd);  // length 10 s - 3 s
  EXPECT_EQ(timeline.GetNow(), 7000u);
}

// The console's rate is the frames of the last second of real time: a seek far ahead, a pause
// or a slow first second do not distort it (frames since 0 over the time shown would).
TEST_F(ClockTest, FramesPerSecondIsTheRateOfTheLastSecond) {
  timeline.SetLength(200000);
  auto frames = [&](int n, std::uint32_t stepMs) {
    for (int i = 0; i < n; ++i) {
      Advance(stepMs);
      Render();
    }
  };
  Render();
  frames(30, 34);  // 30 frames in 1020 ms
  EXPECT_NEAR(timeline.GetFramesPerSecond(), 30.0 * 1000 / 1020, 0.01);
  timeline.Frame(kFrameEnd);  // far ahead: the time shown jumps, the rate does not
  frames(60, 17);
  EXPECT_NEAR(timeline.GetFramesPerSecond(), 60.0 * 1000 / 1020, 0.01);
  timeline.TogglePause();
  Advance(5000);
  Render();
  timeline.TogglePause();
  frames(21, 50);  // the first marks the restart of the count
  EXPECT_NEAR(timeline.GetFramesPerSecond(), 20.0, 0.01);
  EXPECT_EQ(timeline.GetFrameCount(), 112u);
  // Input events are not frames.
  timeline.Frame(kFrameKey, 0x2E);
  EXPECT_EQ(timeline.GetFrameCount(), 112u);
}

class MusicClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_unique<FakeStream>();
    stream = s.get();
    timeline.AllocateBlocks(1);
    timeline.SetAudioBlock(0);
    timeline.AttachStream(std::move(s));
    timeline.FinishLoading();
  }
  FakePlatform platform;
  Timeline timeline;
  FakeStream* stream = nullptr;
};

TEST_F(MusicClockTest, MusicDrivesTheClockAndTheLength) {
  EXPECT_EQ(timeline.GetLength(), 90000u);  // the music is longer than every block
  EXPECT_TRUE(stream->playing);
  EXPECT_EQ(timeline.GetStartTick(), 0u);
  stream->position = 1234;
  platform.tick += 99999;  // the tick does not matter
  timeline.Frame(kFrameRender);
  EXPECT_EQ(timeline.GetNow(), 1234u);

  timeline.FastForward();
  EXPECT_EQ(timeline.GetNow(), 2234u);
  EXPECT_EQ(stream->position, 2234u);  // the music moved to the shown time
  EXPECT_EQ(timeline.GetOffset(), 0);
  timeline.Frame(kFrameRender);
  EXPECT_EQ(timeline.GetNow(), stream->position);
}

TEST_F(MusicClockTest, PauseStopsTheMusicAndResumeRestartsAtTheSameTime) {
  stream->position = 5000;
  timeline.Frame(kFrameRender);
  timeline.Frame(kFramePause);
  EXPECT_FALSE(stream->playing);
  EXPECT_EQ(timeline.GetPauseMark(), 5000u);

  // Seeking while paused moves the music and keeps the offset for the restart.
  timeline.FastForward();
  EXPECT_EQ(timeline.GetNow(), 6000u);
  timeline.Frame(kFrameRender);
  EXPECT_EQ(timeline.GetNow(), 6000u);

  timeline.Frame(kFramePause);
  EXPECT_TRUE(stream->playing);
  EXPECT_EQ(stream->position, 6000u);
  EXPECT_EQ(timeline.GetOffset(), 0);
  timeline.Frame(kFrameRender);
  EXPECT_EQ(timeline.GetNow(), 6000u);
}

TEST_F(MusicClockTest, ResumeWithAStreamStartContinuesWhereThePauseBegan) {
  timeline.GetBlock(0)->streamStart = 500;
  stream->position = 5000;
  timeline.Frame(kFrameRender);
  timeline.Frame(kFramePause);
  timeline.Frame(kFramePause);
  EXPECT_EQ(stream->position, 5000u);
  timeline.Frame(kFrameRender);
  EXPECT_EQ(timeline.GetNow(), 5000u);
}

// C pauses, X seeks to 0: whatever the time the pause ends at, the music plays again from it
// and the clock follows the music, fast forward included.
TEST_F(MusicClockTest, ResumeRestartsTheMusicAtAnyTimeZeroIncluded) {
  struct Case {
    const char* what;
    std::uint32_t pausedAt;
    int seeksToZero;
    std::uint32_t streamStart;  // of the audio block
  } cases[] = {
      {"pause at 0", 0, 0, 0},
      {"pause at 0, seek to 0", 0, 1, 0},
      {"C X C from 5 s", 5000, 1, 0},
      {"C X X C from 5 s", 5000, 2, 0},
      {"C X X C with a stream start", 5000, 2, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    Timeline timeline;
    auto s = std::make_unique<FakeStream>();
    FakeStream* stream = s.get();
    timeline.AllocateBlocks(1);
    timeline.SetAudioBlock(0);
    timeline.GetBlock(0)->streamStart = c.streamStart;
    timeline.AttachStream(std::move(s));
    timeline.FinishLoading();
    stream->position = c.pausedAt;
    timeline.Frame(kFrameRender);

    timeline.Frame(kFramePause);
    for (int i = 0; i < c.seeksToZero; ++i) timeline.SeekTo(0);
    timeline.Frame(kFramePause);
    ASSERT_FALSE(timeline.IsPaused());
    EXPECT_TRUE(stream->playing);
    const std::uint32_t expected = c.seeksToZero ? 0 : c.pausedAt;
    EXPECT_EQ(stream->position, expected);
    EXPECT_EQ(timeline.GetOffset(), 0);

    stream->position += 700;  // the music plays on
    timeline.Frame(kFrameRender);
    EXPECT_EQ(timeline.GetNow(), expected + 700);
    timeline.Frame(kFrameForward);
    EXPECT_EQ(timeline.GetNow(), expected + 1700);
    EXPECT_EQ(stream->position, expected + 1700);
    stream->position += 300;
    timeline.Frame(kFrameRender);
    EXPECT_EQ(timeline.GetNow(), expected + 2000);
  }
}

// Losing and regaining the focus while the effects load must not start the music early: the
// end of loading starts it.
TEST(MusicStart, ResumingBeforeLoadingHasEndedLeavesTheMusicSilent) {
  FakePlatform platform;
  Timeline timeline;
  auto s = std::make_unique<FakeStream>();
  FakeStream* stream = s.get();
  timeline.AttachStream(std::move(s));
  timeline.TogglePause();
  timeline.TogglePause();
  EXPECT_EQ(stream->plays, 0);
  timeline.FinishLoading();
  EXPECT_TRUE(stream->playing);
}

TEST_F(MusicClockTest, EndRuleMovesTheMusicBackToZero) {
  stream->position = timeline.GetLength() + 1;
  timeline.Frame(kFrameRender);
  EXPECT_EQ(timeline.GetNow(), 0u);
  EXPECT_EQ(stream->position, 0u);
}

TEST(MusicStart, AFailedStartShowsOneBoxAndFallsBackToTheTick) {
  FakePlatform platform;
  Timeline timeline;
  auto s = std::make_unique<FakeStream>();
  s->playFails = true;
  timeline.AttachStream(std::move(s));
  timeline.FinishLoading();
  EXPECT_EQ(timeline.GetStream(), nullptr);
  EXPECT_EQ(platform.CountCalls("MessageBox Error!: Failed to allocate a new channel"), 1);
  EXPECT_EQ(timeline.GetStartTick(), platform.tick);
}

// ---- dispatch ----

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto a = std::make_unique<TestEffect>("A");
    auto b = std::make_unique<TestEffect>("B");
    fxA = a.get();
    fxB = b.get();
    timeline.AddEffect(std::move(a));
    timeline.AddEffect(std::move(b));
    timeline.AllocateBlocks(3);
    timeline.GetBlock(0)->Set(fxA, 0, 0, 1, 1000, 5000, 0, 4000);
    timeline.GetBlock(1)->Set(fxB, 2, 0, 2, 3000, 6000, 500, 3500);
    timeline.GetBlock(2)->Set(nullptr, 0, 0, 3, 0, 9000, 0, 9000);  // an audio block draws nothing
    timeline.SetLength(10000);
    timeline.FinishLoading();
  }
  void RenderAt(std::uint32_t t) {
    timeline.SeekTo(t);
    timeline.Frame(kFrameRender);
  }
  FakePlatform platform;
  Timeline timeline;
  TestEffect* fxA = nullptr;
  TestEffect* fxB = nullptr;
};

TEST_F(DispatchTest, BlocksAreActiveFromStartToEndInclusive) {
  const struct {
    std::uint32_t t;
    std::size_t a, b;  // renders of A and B after the frame
  } cases[] = {{999, 0, 0}, {1000, 1, 0}, {3000, 2, 1}, {5000, 3, 2}, {5001, 3, 3}, {6000, 3, 4}, {6001, 3, 4}};
  for (const auto& c : cases) {
    RenderAt(c.t);
    EXPECT_EQ(fxA->renders.size(), c.a) << c.t;
    EXPECT_EQ(fxB->renders.size(), c.b) << c.t;
  }
  // Effect time = stream start + (now - start); the block's mode is set before drawing.
  EXPECT_EQ(fxA->renders.front(), 0u);
  EXPECT_EQ(fxB->renders.front(), 500u);
  EXPECT_EQ(fxB->renders.back(), 3500u);
  EXPECT_EQ(fxB->GetMode(), 2u);
  EXPECT_EQ(fxA->GetMode(), 0u);
}

TEST_F(DispatchTest, StateIsHandedOverOnlyWhenTheEffectChanges) {
  timeline.Frame(kFrameScope, (340u << 16) | 800u);
  RenderAt(1000);
  RenderAt(1500);
  EXPECT_EQ(fxA->log, (std::vector<std::string>{"SetStates", "SetProjection 800x340"}));
  RenderAt(3000);  // B takes over after A
  EXPECT_EQ(fxA->log.size(), 2u);
  EXPECT_EQ(fxB->log.size(), 2u);
  RenderAt(3100);  // A then B every frame: both take over in turn
  EXPECT_EQ(fxA->log.size(), 4u);
  EXPECT_EQ(fxB->log.size(), 4u);
  EXPECT_EQ(timeline.GetCurrentEffect(), fxB);
  EXPECT_EQ(timeline.GetCurrentBlock(), 1u);
  timeline.Frame(kFrameScope, (450u << 16) | 800u);
  EXPECT_EQ(fxB->log.back(), "SetProjection 800x450");
}

TEST_F(DispatchTest, KeysAndMouseGoToEveryActiveEffect) {
  RenderAt(3500);
  timeline.Frame(kFrameKey, 0x139);  // the scan code is the low byte
  MSG m;
  m.message = WM_MOUSEMOVE;
  timeline.Frame(kFrameMouse, 0, &m);
  EXPECT_EQ(fxA->keys, std::vector<std::uint8_t>{0x39});
  EXPECT_EQ(fxB->keys, std::vector<std::uint8_t>{0x39});
  EXPECT_EQ(fxA->mouse, std::vector<UINT>{WM_MOUSEMOVE});
  RenderAt(5500);
  timeline.Frame(kFrameKey, 0x2E);
  EXPECT_EQ(fxA->keys.size(), 1u);
  EXPECT_EQ(fxB->keys.size(), 2u);
}

TEST_F(DispatchTest, OpacityFollowsFadesAndLevel) {
  TimelineBlock* b = timeline.GetBlock(0);
  b->fadeIn = 1000;
  b->fadeOut = 1000;
  RenderAt(1500);
  EXPECT_FLOAT_EQ(fxA->alphas.back(), 0.5f);
  RenderAt(4750);
  EXPECT_FLOAT_EQ(fxA->alphas.back(), 0.25f);
  RenderAt(2500);
  EXPECT_FLOAT_EQ(fxA->alphas.back(), 1.0f);
  b->level = 0.5;
  RenderAt(2500);
  EXPECT_FLOAT_EQ(fxA->alphas.back(), 0.5f);
  // Fades covering the whole block: the fade-in wins up to start + fade-in.
  b->fadeIn = b->fadeOut = 4000;
  b->level = 1.0;
  RenderAt(4000);
  EXPECT_FLOAT_EQ(fxA->alphas.back(), 0.75f);
  // A level above 1 leaves the opacity range.
  b->fadeIn = b->fadeOut = 0;
  b->level = 1.5;
  timeline.SeekTo(2000);
  EXPECT_THROW(timeline.Frame(kFrameRender), Error);
}

TEST(TimelineModel, ErrorsAndBlockSetRules) {
  FakePlatform platform;
  Timeline timeline;
  timeline.AllocateBlocks(2);
  EXPECT_THROW(
      {
        try {
          timeline.GetBlock(2);
        } catch (const Error& e) {
          EXPECT_STREQ(e.what(), "Timeline: Invalid block index.");
          throw;
        }
      },
      Error);
  try {
    timeline.GetEffect(0);
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Timeline: Invalid effect index.");
  }
  timeline.SetAudioBlock(1);
  try {
    timeline.SetAudioBlock(0);
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Timeline: Only one audio track is allowed.");
  }

  // Negative times and mode 0 keep the earlier values.
  TimelineBlock* b = timeline.GetBlock(0);
  b->Set(nullptr, 4, 1, 2, 100, 200, 300, 400);
  b->Set(nullptr, 0, 0, 5, static_cast<std::uint32_t>(-1), 250, static_cast<std::uint32_t>(-5), 450);
  EXPECT_EQ(b->mode, 4u);
  EXPECT_FALSE(b->looped);
  EXPECT_EQ(b->track, 5);
  EXPECT_EQ(b->start, 100u);
  EXPECT_EQ(b->end, 250u);
  EXPECT_EQ(b->streamStart, 300u);
  EXPECT_EQ(b->streamEnd, 450u);
  EXPECT_EQ(b->level, 1.0);
}

TEST(TimelineModel, FindEffectMatchesNameAndParameterExactly) {
  FakePlatform platform;
  Timeline timeline;
  auto intro = std::make_unique<TestEffect>("Player");
  intro->SetParameter("intro");
  auto outro = std::make_unique<TestEffect>("Player");
  outro->SetParameter("outro");
  FX* a = timeline.AddEffect(std::move(intro));
  FX* b = timeline.AddEffect(std::move(outro));
  EXPECT_EQ(timeline.FindEffect("Player", "outro"), b);
  EXPECT_EQ(timeline.FindEffect("Player", "intro"), a);
  EXPECT_EQ(timeline.FindEffect("Player", ""), a);
  EXPECT_EQ(timeline.FindEffect("player", "intro"), nullptr);
  EXPECT_EQ(timeline.FindEffect("Player", "INTRO"), nullptr);
}

TEST(Scope, GeometryOfEveryAspectMode) {
  FakePlatform platform;
  Timeline timeline;
  const struct {
    std::uint32_t mode, w, h, sw, sh;
  } cases[] = {{1, 800, 600, 800, 600},   {2, 800, 600, 800, 450},     {3, 800, 600, 800, 340},
               {1, 1600, 1024, 1600, 1200}, {3, 1600, 1024, 1600, 680}, {3, 801, 600, 802, 340}};
  for (const auto& c : cases) {
    timeline.SetScope(c.mode, c.w, c.h);
    EXPECT_EQ(timeline.GetScopeWidth(), c.sw) << c.mode << " " << c.w;
    EXPECT_EQ(timeline.GetScopeHeight(), c.sh) << c.mode << " " << c.w;
    EXPECT_EQ(Timeline::AnnouncedScopeWidth(), c.sw);
    EXPECT_EQ(Timeline::AnnouncedScopeHeight(), c.sh);
  }
  timeline.SetScope(3, 800, 600);
  EXPECT_STREQ(timeline.GetMessage(), "2.35:1 (35mm), Scope: (800x340), Window: (800x600)");
  timeline.SetScope(4, 640, 480);  // not a mode: nothing changes
  EXPECT_EQ(timeline.GetAspectMode(), 3u);
  EXPECT_EQ(timeline.GetWindowWidth(), 800u);
}

}  // namespace

// The developer viewer's --start: playing starts at the time when loading ends.
TEST(ClockStart, PlayingStartsAtTheStartTime) {
  FakePlatform platform;
  Timeline timeline;
  timeline.SetLength(100000);
  timeline.SetStartTime(90250);
  timeline.FinishLoading();
  timeline.Frame(kFrameRender);
  EXPECT_EQ(timeline.GetNow(), 90250u);
  platform.tick += 500;
  timeline.Frame(kFrameRender);
  EXPECT_EQ(timeline.GetNow(), 90750u);
  EXPECT_EQ(timeline.GetMessage(), nullptr);
}
