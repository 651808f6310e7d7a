// The encoders offered for a render: what the list holds, and that every one of them really
// writes an AVI file through the video writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/VideoEncoders.h"
#include "platform/VideoWriter.h"
#include "support/ScratchFiles.h"

namespace {

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const VideoEncoderInfo* Find(const std::vector<VideoEncoderInfo>& list, const std::string& name) {
  for (const auto& e : list)
    if (e.name == name) return &e;
  return nullptr;
}

TEST(VideoEncoders, SortedUniqueBoundedListWithTheCommonEncoders) {
  const auto list = ListVideoEncoders();
  ASSERT_FALSE(list.empty());
  EXPECT_LE(list.size(), 64u);
  std::set<std::string> descriptions;
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_TRUE(descriptions.insert(list[i].description).second) << list[i].description;
    EXPECT_FALSE(list[i].description.empty());
    EXPECT_NE(list[i].fourcc, 0u) << list[i].name;
    EXPECT_EQ(list[i].library.rfind("libavcodec", 0), 0u) << list[i].library;
    if (i > 0) {
      EXPECT_LE(Lower(list[i - 1].description), Lower(list[i].description));
    }
  }
  EXPECT_EQ(ListVideoEncoders(3).size(), 3u);

  const VideoEncoderInfo* mpeg4 = Find(list, "mpeg4");
  ASSERT_NE(mpeg4, nullptr);
  EXPECT_EQ(mpeg4->description, "MPEG-4 part 2");
  EXPECT_EQ(FourccLabel(mpeg4->fourcc), "'fmp4'\n");
  EXPECT_EQ(mpeg4->library, "libavcodec");
  EXPECT_EQ(mpeg4->qualityMin, 1);
  EXPECT_EQ(mpeg4->qualityMax, 31);
  EXPECT_TRUE(mpeg4->usesBitRate);
  EXPECT_GT(mpeg4->defaultKeyInterval, 1);

  const VideoEncoderInfo* ffv1 = Find(list, "ffv1");
  ASSERT_NE(ffv1, nullptr);
  EXPECT_EQ(ffv1->qualityMax, 0);  // lossless: nothing to trade
  EXPECT_FALSE(ffv1->usesBitRate);
  EXPECT_NE(std::find(ffv1->capabilities.begin(), ffv1->capabilities.end(), "Lossless"), ffv1->capabilities.end());

  const VideoEncoderInfo* huffyuv = Find(list, "huffyuv");
  ASSERT_NE(huffyuv, nullptr);
  EXPECT_EQ(huffyuv->defaultKeyInterval, 1);  // intra-only
}

TEST(VideoEncoders, FourccLabels) {
  struct Case {
    std::uint32_t tag;
    const char* label;
  } cases[] = {
      {0x34504D46u, "'fmp4'\n"},  // "FMP4", first character in the low byte
      {0x31564646u, "'ffv1'\n"},
      {0x20616774u, "'tga '\n"},
      {0x00000001u, "'?\?\?\?'\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(FourccLabel(c.tag), c.label) << std::hex << c.tag;
}

// Whatever the dialog offers must render: each encoder writes three frames of a small picture
// into an AVI file. A few common ones are read back with ffprobe (a run of it per file costs
// half a second here, too much for all of them).
TEST(VideoEncoders, EveryListedEncoderWritesAnAviFile) {
  zephtest::ScratchDir dir;
  // A scope-like size: even sides, the height no multiple of 16 (AMV cannot write those).
  const int w = 66, h = 50;
  std::vector<std::uint8_t> picture(w * h * 3);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 7);
  // encoder -> the codec name ffprobe gives its streams
  const std::map<std::string, std::string> probed = {{"mpeg4", "mpeg4"},     {"ffv1", "ffv1"},
                                                     {"huffyuv", "huffyuv"}, {"libx264", "h264"},
                                                     {"msmpeg4", "msmpeg4v3"}, {"mpeg2video", "mpeg2video"}};
  const auto list = ListVideoEncoders();
  // AMV writes only heights that are multiples of 16: offered, it failed a render at once.
  EXPECT_EQ(Find(list, "amv"), nullptr);
  for (const auto& e : list) {
    VideoWriterSettings s;
    s.path = dir / (e.name + ".avi");
    s.format = "avi";
    s.codec = e.name;
    s.width = w;
    s.height = h;
    std::string why;
    auto writer = VideoWriter::Open(s, &why);
    ASSERT_TRUE(writer) << e.name << ": " << why;
    for (int f = 0; f < 3; ++f) ASSERT_TRUE(writer->WriteFrame(picture.data(), w * 3, true, &why)) << e.name << why;
    ASSERT_TRUE(writer->Finish(&why)) << e.name << ": " << why;
    EXPECT_GT(std::filesystem::file_size(s.path), 0u) << e.name;
    if (!probed.count(e.name)) continue;
    const auto r = zephtest::RunProgram({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                         "stream=codec_name,nb_read_frames", "-of", "default=nw=1", s.path});
    EXPECT_EQ(r.status, 0) << e.name << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find("\n", r.out.find("nb_read_frames"))),
              "codec_name=" + probed.at(e.name) + "\nnb_read_frames=3")
        << e.name;
  }
}

}  // namespace
