// OggDecoder: the committed tone against ffmpeg's own decoding of it, positions, the end, and
// bytes that are not Ogg Vorbis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/OggDecoder.h"
#include "support/ScratchFiles.h"

namespace {

const std::string kTone = ZEPH_TEST_FIXTURES "/music/tone.ogg";

std::vector<std::uint8_t> ToneBytes() {
  const std::string text = zephtest::ReadText(kTone);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// ffmpeg's decoding of the tone from `seconds`, as 16-bit stereo.
std::vector<std::int16_t> Reference(const char* seconds) {
  const auto r = zephtest::RunProgram({"ffmpeg", "-v", "error", "-i", kTone, "-ss", seconds, "-f", "s16le", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::int16_t> s(r.out.size() / 2);
  std::memcpy(s.data(), r.out.data(), s.size() * 2);
  return s;
}

int MaxDifference(const std::int16_t* a, const std::int16_t* b, std::size_t n) {
  int worst = 0;
  for (std::size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

// The tone's format and length, and its samples from the start and after a seek to 2.5 s as
// ffmpeg decodes them (two Vorbis decoders: equal to within rounding).
TEST(OggDecoder, DecodesLikeFfmpegFromStartAndAfterSeek) {
  std::string error;
  auto ogg = OggDecoder::Open(ToneBytes(), "tone.ogg", &error);
  ASSERT_TRUE(ogg) << error;
  EXPECT_EQ(ogg->Rate(), 44100);
  EXPECT_EQ(ogg->Channels(), 2);
  EXPECT_EQ(ogg->LengthFrames(), 6 * 44100);

  for (const auto& [from, frame] : {std::pair<const char*, std::int64_t>{"0", 0}, {"2.5", 110250}}) {
    ASSERT_TRUE(ogg->Seek(frame, &error)) << error;
    const auto want = Reference(from);
    std::vector<std::int16_t> got(2 * 20000);
    // Read in odd pieces: a piece boundary must not lose or repeat samples.
    std::size_t done = 0;
    while (done < 20000) {
      const std::int64_t n = ogg->Read(got.data() + 2 * done, std::min<std::size_t>(777, 20000 - done), &error);
      ASSERT_GT(n, 0) << error;
      done += static_cast<std::size_t>(n);
    }
    ASSERT_GE(want.size(), got.size());
    EXPECT_LE(MaxDifference(got.data(), want.data(), got.size()), 2) << "from " << from;
    EXPECT_GT(*std::max_element(got.begin(), got.end()), 1000) << "silence from " << from;
  }
}

// Reading to the end gives exactly the stream's length; at and past the end nothing more.
TEST(OggDecoder, EndOfStream) {
  std::string error;
  auto ogg = OggDecoder::Open(ToneBytes(), "tone.ogg", &error);
  ASSERT_TRUE(ogg) << error;
  ASSERT_TRUE(ogg->Seek(6 * 44100 - 1000, &error)) << error;
  std::vector<std::int16_t> buffer(2 * 4096);
  EXPECT_EQ(ogg->Read(buffer.data(), 4096, &error), 1000);
  EXPECT_EQ(ogg->Read(buffer.data(), 4096, &error), 0);
  for (std::int64_t past : {std::int64_t{6 * 44100}, std::int64_t{10'000'000}}) {
    ASSERT_TRUE(ogg->Seek(past, &error)) << error;
    EXPECT_EQ(ogg->Read(buffer.data(), 4096, &error), 0);
  }
  ASSERT_TRUE(ogg->Seek(0, &error));  // and back again
  EXPECT_EQ(ogg->Read(buffer.data(), 4096, &error), 4096);
}

// Not Ogg Vorbis: empty, text, a cut-off header. Open refuses, naming the stream.
TEST(OggDecoder, RefusesWhatIsNotOggVorbis) {
  const auto tone = ToneBytes();
  const std::vector<std::vector<std::uint8_t>> bad = {
      {}, {'h', 'e', 'l', 'l', 'o'}, std::vector<std::uint8_t>(tone.begin(), tone.begin() + 60)};
  for (const auto& bytes : bad) {
    std::string error;
    EXPECT_FALSE(OggDecoder::Open(bytes, "song.ogg", &error));
    EXPECT_EQ(error.rfind("OggDecoder: song.ogg: ", 0), 0u) << error;
  }
}

}  // namespace
