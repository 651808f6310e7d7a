// The ".daw" reader: the layout, bounded reading of damaged files, and where a video is read
// from (pack entry first, then the file system).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../resources/PackTestUtil.h"
#include "WaveletTestUtil.h"
#include "support/TempPack.h"
#include "wavelet/Daw.h"
#include "wavelet/Encoder.h"

using wavelettest::ErrorOf;

namespace {

void PutU32(wavelettest::Bytes& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A two-frame 8 x 4 video with the tag "test".
wavelettest::Bytes TwoFrameFile() {
  DawVideo video;
  std::memcpy(video.tag, "test", 4);
  video.width = 8;
  video.height = 4;
  for (unsigned seed : {1u, 2u}) {
    const auto picture = wavelettest::RandomPicture(8, 4, seed);
    video.frames.push_back(wavelet::EncodeFrame(picture.data(), 32, 8, 4));
  }
  return WriteDAW(video);
}

}  // namespace

TEST(DawReader, ReadsTheHeaderAndEveryChannelBlock) {
  wavelettest::Bytes file = TwoFrameFile();
  file.push_back(0x55);  // bytes after the last frame are ignored
  const DawVideo video = ParseDAW(file.data(), file.size());
  EXPECT_STREQ(video.tag, "test");
  EXPECT_EQ(video.frameCount, 2u);
  EXPECT_EQ(video.width, 8u);
  EXPECT_EQ(video.height, 4u);
  ASSERT_EQ(video.frames.size(), 2u);
  std::size_t at = 16;
  for (const DawFrame& frame : video.frames)
    for (const auto& channel : frame.channels) {
      std::uint32_t s = 0;
      std::memcpy(&s, file.data() + at, 4);
      EXPECT_EQ(channel.size(), s);
      EXPECT_EQ(0, std::memcmp(channel.data(), file.data() + at + 4, s));
      at += 4 + s;
    }
  EXPECT_EQ(at + 1, file.size());
}

TEST(DawReader, EveryCutOfTheFileStopsWithTheReadersMessage) {
  const wavelettest::Bytes file = TwoFrameFile();
  for (std::size_t cut = 0; cut < file.size(); ++cut) {
    // A copy of exactly the prefix, so reading one byte past it is caught by the sanitizers.
    const wavelettest::Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
    const std::string message = ErrorOf([&] { ParseDAW(prefix.data(), prefix.size()); });
    if (cut < 16 || message.empty())
      EXPECT_EQ(message, "LoadDAW: Truncated file.") << cut;
    else
      EXPECT_TRUE(message == "LoadDAW: Truncated file." || message == "LoadDAW: Frame data larger than the file." ||
                  message == "LoadDAW: Frame count larger than the file.")
          << cut << ": " << message;
  }
}

TEST(DawReader, SizesThatCannotFitAreRefusedBeforeAllocating) {
  const wavelettest::Bytes file = TwoFrameFile();
  const struct {
    const char* what;
    std::size_t at;
    std::uint32_t value;
    const char* message;
  } cases[] = {
      {"frame count of 4 billion", 4, 0xFFFFFFFFu, "LoadDAW: Frame count larger than the file."},
      {"one frame more than there is", 4, 3, "LoadDAW: Truncated file."},
      {"first channel size past the end", 16, 0xFFFFFFF0u, "LoadDAW: Frame data larger than the file."},
      {"W x H wrapping to zero in 32 bits", 8, 65536, "LoadDAW: Picture size too large."},
      {"W x H above the largest picture", 12, 1u << 24, "LoadDAW: Picture size too large."},
  };
  for (const auto& c : cases) {
    wavelettest::Bytes damaged = file;
    PutU32(damaged, c.at, c.value);
    if (c.at == 8) PutU32(damaged, 12, 65536);
    EXPECT_EQ(ErrorOf([&] { ParseDAW(damaged.data(), damaged.size()); }), c.message) << c.what;
  }
  // 8192 x 8192 is within bounds, but a frame of a few hundred bytes cannot fill it.
  wavelettest::Bytes huge = file;
  PutU32(huge, 8, 8192);
  PutU32(huge, 12, 8192);
  EXPECT_EQ(ErrorOf([&] { ParseDAW(huge.data(), huge.size()); }), "LoadDAW: Picture size larger than the frames hold.");
  // Three size fields per frame: 16 + 12 bytes holds one empty frame, not two.
  wavelettest::Bytes empty(28, 0);
  PutU32(empty, 4, 1);  // W = H = 0: four bytes a stream, nothing refused
  EXPECT_EQ(ParseDAW(empty.data(), empty.size()).frames.size(), 1u);
  PutU32(empty, 4, 2);
  EXPECT_EQ(ErrorOf([&] { ParseDAW(empty.data(), empty.size()); }), "LoadDAW: Frame count larger than the file.");
}

TEST(DawReader, ReadsThePackEntryWhenThePackHoldsItElseTheFile) {
  packtest::ScratchDir dir;
  const wavelettest::Bytes file = TwoFrameFile();
  wavelettest::Bytes other = file;
  std::memcpy(other.data(), "disk", 4);
  const std::string onDisk = dir / "clip.daw";
  packtest::WriteFile(onDisk, other);

  const std::string entry = "C:\\Trabalho\\democode\\zephkit\\fxwavelet\\clip.daw";
  auto pack = OpenTempPack({{entry, file}});
  ASSERT_TRUE(pack);
  // Entry names fold letter case, as every pack lookup does.
  EXPECT_STREQ(LoadDAW("c:\\trabalho\\democode\\zephkit\\FXWAVELET\\clip.daw", pack.get()).tag, "test");
  EXPECT_STREQ(LoadDAW(onDisk.c_str(), pack.get()).tag, "disk");
  EXPECT_STREQ(LoadDAW(onDisk.c_str()).tag, "disk");
  EXPECT_EQ(ErrorOf([&] { LoadDAW((dir / "missing.daw").c_str(), pack.get()); }), "LoadDAW: File not found.");
  EXPECT_EQ(ErrorOf([&] { LoadDAW(dir.path.c_str()); }), "LoadDAW: File not found.");  // a folder
}
