// The music stream over the sound device: opening and its errors, length, playing from a
// position, stopping, moving while stopped or playing, and the position clock - smooth, never
// backwards, in step with real time. Plays the committed tone through SDL's dummy driver,
// which runs in real time without a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include <signal.h>

#include "platform/Sound.h"
#include "timeline/MusicStream.h"
#include "timeline/MusicTestUtil.h"

namespace {

using musictest::NowMs;
using musictest::SleepMs;

class MusicStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    musictest::UseDummyAudioUnlessSet();
    ASSERT_TRUE(sound::Open()) << MusicErrorText(sound::LastError());
    bytes = musictest::ToneBytes();
    ASSERT_GT(bytes.size(), 1000u);
    stream = sound::Stream::Open(bytes.data(), bytes.size());
    ASSERT_NE(stream, nullptr) << MusicErrorText(sound::LastError());
  }
  void TearDown() override {
    stream.reset();
    sound::Close();
    EXPECT_FALSE(sound::IsOpen());
  }

  std::vector<std::uint8_t> bytes;
  std::unique_ptr<sound::Stream> stream;
};

TEST(MusicErrors, TextsOfTheErrorCodes) {
  const std::pair<int, const char*> cases[] = {
      {0, "No errors"},
      {1, "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first."},
      {3, "Error initializing output device."},
      {6, "Soundcard does not support the features needed for this soundsystem (16bit stereo output)"},
      {10, "Unknown file format"},
      {11, "Error loading file"},
      {12, "Not enough memory "},
      {17, "Failed to allocate a new channel"},
      {19, "Required Mediaplayer codec is not installed"},
      {20, "Unknown error"},
      {-1, "Unknown error"},
  };
  for (const auto& c : cases) EXPECT_STREQ(MusicErrorText(c.first), c.second) << c.first;
}

TEST(MusicDevice, FailsWithoutAnOutputAndCountsItsUsers) {
  {
    musictest::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    EXPECT_FALSE(sound::Open());
    EXPECT_EQ(sound::LastError(), sound::kErrInit);
    EXPECT_FALSE(sound::IsOpen());
  }
  musictest::UseDummyAudioUnlessSet();
  const std::uint8_t junk[] = {1, 2, 3};
  EXPECT_EQ(sound::Stream::Open(junk, sizeof junk), nullptr);
  EXPECT_EQ(sound::LastError(), sound::kErrUninitialized);

  ASSERT_TRUE(sound::Open());
  ASSERT_TRUE(sound::Open());
  sound::Close();
  EXPECT_TRUE(sound::IsOpen());  // one user left
  sound::Close();
  EXPECT_FALSE(sound::IsOpen());
}

// The music opens before the window: it must leave SIGTERM and SIGINT as they were, or the
// player keeps running when told to stop.
TEST(MusicDevice, LeavesTheStopSignalsAlone) {
  musictest::UseDummyAudioUnlessSet();
  ASSERT_TRUE(sound::Open());
  for (int signal : {SIGTERM, SIGINT}) {
    struct sigaction current {};
    ASSERT_EQ(sigaction(signal, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL) << signal;
  }
  sound::Close();
}

TEST_F(MusicStreamTest, DataThatIsNotPlayableMusic) {
  const std::string notMusic = "not really music";
  const std::vector<std::uint8_t> damagedOgg(bytes.begin(), bytes.begin() + 200);
  struct Case {
    const char* what;
    const void* data;
    std::size_t size;
    int error;
  } cases[] = {
      {"text", notMusic.data(), notMusic.size(), sound::kErrFileFormat},
      {"one byte", notMusic.data(), 1, sound::kErrFileFormat},
      {"nothing", notMusic.data(), 0, sound::kErrFileFormat},
      {"an Ogg cut after its first page", damagedOgg.data(), damagedOgg.size(), sound::kErrFileBad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sound::Stream::Open(c.data, c.size), nullptr);
    EXPECT_EQ(sound::LastError(), c.error);
  }
}

// The audio thread may fall behind the wall clock on a loaded machine, never ahead of it. So a
// stream that plays from `from` is checked by waiting until it has moved on, and then: its
// position is not ahead of the audio the decoder produced, and the decoder is no further than
// the wall-clock time since `since` (plus its two buffers of lead) past `from` - it was sent
// there and not elsewhere.
void ExpectPlaysFrom(sound::Stream& stream, std::uint32_t from, double since) {
  ASSERT_TRUE(musictest::WaitFor([&] { return stream.PositionMs() >= from + 100; })) << stream.PositionMs();
  const std::uint32_t position = stream.PositionMs();
  const double decoder = stream.DecoderPositionMs();
  const double wall = NowMs() - since;
  EXPECT_LE(position, decoder + 1.0);
  EXPECT_GE(decoder, from + 100.0);
  EXPECT_LE(decoder, from + wall + 60.0);
}

TEST_F(MusicStreamTest, PlaysFromAPositionStopsAndMoves) {
  EXPECT_EQ(stream->LengthMs(), musictest::kToneLengthMs);

  // Start at an offset.
  stream->SetPositionMs(1500);
  EXPECT_EQ(stream->PositionMs(), 1500u);
  double since = NowMs();
  ASSERT_TRUE(stream->Play());
  EXPECT_TRUE(stream->IsPlaying());
  ExpectPlaysFrom(*stream, 1500, since);

  // Stopping freezes the position; playing again continues from it.
  stream->Stop();
  EXPECT_FALSE(stream->IsPlaying());
  const std::uint32_t at = stream->PositionMs();
  SleepMs(100);
  EXPECT_EQ(stream->PositionMs(), at);
  EXPECT_EQ(stream->DecoderPositionMs(), -1.0);
  since = NowMs();
  ASSERT_TRUE(stream->Play());
  const std::uint32_t resumed = stream->PositionMs();
  EXPECT_GE(resumed, at);
  EXPECT_LE(resumed, at + (NowMs() - since) + 1.0);
  ExpectPlaysFrom(*stream, at, since);

  // Moving while stopped: nothing plays until Play, which starts there.
  stream->Stop();
  stream->SetPositionMs(4000);
  SleepMs(50);
  EXPECT_EQ(stream->PositionMs(), 4000u);
  since = NowMs();
  ASSERT_TRUE(stream->Play());
  ExpectPlaysFrom(*stream, 4000, since);

  // Moving while playing, backwards: the position starts over from there.
  since = NowMs();
  stream->SetPositionMs(500);
  EXPECT_GE(stream->PositionMs(), 500u);
  EXPECT_LE(stream->PositionMs(), 500 + (NowMs() - since) + 1.0);
  ExpectPlaysFrom(*stream, 500, since);
}

TEST_F(MusicStreamTest, PastTheEndTheClockRunsOnThroughSilence) {
  stream->SetPositionMs(5800);
  double since = NowMs();
  ASSERT_TRUE(stream->Play());
  // A clock that stalled at the end of the music would hang the production there.
  ASSERT_TRUE(musictest::WaitFor([&] { return stream->PositionMs() >= 6300; })) << stream->PositionMs();
  EXPECT_LE(stream->PositionMs(), 5800 + (NowMs() - since) + 10.0);
  EXPECT_EQ(stream->DecoderPositionMs(), -1.0);  // the music itself is over

  since = NowMs();
  stream->SetPositionMs(1000);  // back into the music: it plays again
  ExpectPlaysFrom(*stream, 1000, since);

  since = NowMs();
  stream->SetPositionMs(7000);  // past the end while playing: silence, the clock goes on
  ASSERT_TRUE(musictest::WaitFor([&] { return stream->PositionMs() >= 7100; })) << stream->PositionMs();
  EXPECT_LE(stream->PositionMs(), 7000 + (NowMs() - since) + 10.0);
  EXPECT_EQ(stream->DecoderPositionMs(), -1.0);
}

TEST_F(MusicStreamTest, TheMusicChannelPlaysOneStreamAtATime) {
  auto other = sound::Stream::Open(bytes.data(), bytes.size());
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(stream->Play());
  EXPECT_FALSE(other->Play());
  EXPECT_EQ(sound::LastError(), sound::kErrChannelAlloc);
  EXPECT_TRUE(stream->IsPlaying());

  stream->Stop();
  ASSERT_TRUE(other->Play());
  other.reset();  // closing a playing stream frees the channel
  EXPECT_TRUE(stream->Play());
}

// Reads the position as often as a fast render loop would, for 2 s of playing. It must never
// step back, never run ahead of the audio mixed, move between mixing buffers rather than in
// 23 ms steps, and keep in step with the wall clock. The last can only be judged while the
// audio device keeps real time: on a starved machine the dummy device falls behind for good,
// and the position rightly follows the audio, not the clock.
TEST_F(MusicStreamTest, PositionIsSmoothMonotonicAndInStepWithRealTime) {
  constexpr std::uint32_t kStart = 1000;
  constexpr double kBufferMs = 1024 * 1000.0 / 44100.0;
  stream->SetPositionMs(kStart);
  const double t0 = NowMs();
  ASSERT_TRUE(stream->Play());

  struct Read {
    double wall;
    std::uint32_t position;
    double decoder;
  };
  std::vector<Read> reads;
  reads.reserve(8000);
  while (NowMs() - t0 < 2000.0) {
    SleepMs(0.5);
    const std::uint32_t position = stream->PositionMs();
    const double decoder = stream->DecoderPositionMs();
    reads.push_back({NowMs() - t0, position, decoder});
  }
  ASSERT_GT(reads.size(), 10u);

  int backwards = 0, ahead = 0;
  std::set<std::uint32_t> distinct;
  std::vector<double> deviation;
  for (std::size_t i = 0; i < reads.size(); ++i) {
    const Read& r = reads[i];
    if (i > 0 && r.position < reads[i - 1].position) ++backwards;
    if (r.position > r.decoder + 1.0) ++ahead;
    distinct.insert(r.position);
    deviation.push_back(static_cast<double>(r.position) - kStart - r.wall);
  }
  EXPECT_EQ(backwards, 0);
  EXPECT_EQ(ahead, 0);
  const double buffersPlayed = (reads.back().position - reads.front().position) / kBufferMs;
  EXPECT_GT(static_cast<double>(distinct.size()), 2.0 * buffersPlayed)
      << "a position stepped by the mixing buffer takes one value per buffer";

  // Deviation from the time implied by the wall clock, less the constant latency of the start.
  std::vector<double> sorted = deviation;
  std::sort(sorted.begin(), sorted.end());
  const double latency = musictest::Quantile(sorted, 0.5);
  std::vector<double> jitter;
  for (double d : deviation) jitter.push_back(std::fabs(d - latency));
  std::sort(jitter.begin(), jitter.end());
  const double p50 = musictest::Quantile(jitter, 0.50), p99 = musictest::Quantile(jitter, 0.99);
  const double pace = (reads.back().decoder - reads.front().decoder) / (reads.back().wall - reads.front().wall);
  std::printf("[ music clock ] %zu reads, %zu positions over %.0f buffers; start latency %.1f ms; "
              "deviation from the wall clock p50 %.1f ms, p99 %.1f ms, max %.1f ms; audio pace %.3f\n",
              reads.size(), distinct.size(), buffersPlayed, -latency, p50, p99, jitter.back(), pace);
  RecordProperty("deviation_p99_ms", std::to_string(p99));
  if (pace >= 0.98)
    EXPECT_LT(p99, 50.0);
  else
    std::printf("[ music clock ] the audio device fell behind real time: deviation not judged\n");
}

}  // namespace
