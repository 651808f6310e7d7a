// VideoWriter: files read back with the FFmpeg programs (ffprobe for the streams, ffmpeg for the
// decoded pictures and samples), the partial file's life, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/VideoWriter.h"
#include "support/ScratchFiles.h"

namespace {

using zephtest::RunProgram;
using zephtest::ScratchDir;

// A picture that differs in every frame, row and column: B = x*4+frame, G = y*4, R = 255-x*2.
// Stored bottom-up as glReadPixels gives it, rows padded to `stride` bytes.
std::vector<std::uint8_t> Picture(int w, int h, int stride, int frame) {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(stride) * h, 0xEE);
  for (int y = 0; y < h; ++y) {
    const int row = h - 1 - y;  // y counts from the top
    for (int x = 0; x < w; ++x) {
      std::uint8_t* px = &p[static_cast<std::size_t>(row) * stride + x * 3];
      px[0] = static_cast<std::uint8_t>(x * 4 + frame);
      px[1] = static_cast<std::uint8_t>(y * 4);
      px[2] = static_cast<std::uint8_t>(255 - x * 2);
    }
  }
  return p;
}

// Two channels of different saw waves, different in every sample frame.
std::vector<std::int16_t> Sound(std::size_t frames, std::size_t first) {
  std::vector<std::int16_t> s(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    s[i * 2] = static_cast<std::int16_t>(((first + i) * 37) % 20000 - 10000);
    s[i * 2 + 1] = static_cast<std::int16_t>(-static_cast<int>(((first + i) * 11) % 16000));
  }
  return s;
}

// key=value lines of ffprobe for each stream, in file order.
std::vector<std::map<std::string, std::string>> Probe(const std::string& path) {
  const auto r = RunProgram({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                             "stream=codec_type,codec_name,width,height,pix_fmt,r_frame_rate,sample_rate,channels,"
                             "nb_read_packets:stream_tags=",
                             "-of", "default=nw=1", path});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::map<std::string, std::string>> streams;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    if (key == "codec_name") streams.emplace_back();
    if (!streams.empty()) streams.back()[key] = line.substr(eq + 1);
  }
  return streams;
}

// The end time in seconds of one stream (its last packet's end), from the packets themselves.
double StreamEnd(const std::string& path, const char* which) {
  const auto r = RunProgram({"ffprobe", "-v", "error", "-select_streams", which, "-show_entries",
                             "packet=pts_time,duration_time", "-of", "csv=p=0", path});
  EXPECT_EQ(r.status, 0) << r.err;
  double end = 0;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    double pts = 0, dur = 0;
    if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &dur) >= 1) end = std::max(end, pts + dur);
  }
  return end;
}

std::string Decode(const std::string& path, const std::vector<std::string>& output) {
  std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-i", path};
  argv.insert(argv.end(), output.begin(), output.end());
  argv.push_back("-");
  const auto r = RunProgram(argv);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

struct Case {
  const char* file;
  const char* codec;
  const char* audioCodec;
  const char* wantVideo;
  const char* wantAudio;
  bool losslessAudio;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.file << " " << c.codec << " " << c.audioCodec; }

class VideoWriterFiles : public testing::TestWithParam<Case> {};

// Two seconds at 24 fps with sound: both streams are there with the chosen encoders, the video
// has every frame at exactly 1/24 s, the sound is as long as the pictures; lossless sound comes
// back sample for sample. The partial file is gone once the final one is there.
TEST_P(VideoWriterFiles, StreamsFramesAndSound) {
  const Case& c = GetParam();
  ScratchDir dir;
  VideoWriterSettings s;
  s.path = dir / c.file;
  s.codec = c.codec;
  s.audioCodec = c.audioCodec;
  s.width = 64;
  s.height = 48;
  s.fps = 24;
  s.audioRate = 44100;
  std::string error;
  auto writer = VideoWriter::Open(s, &error);
  ASSERT_TRUE(writer) << error;
  EXPECT_TRUE(std::filesystem::exists(writer->PartialPath()));
  EXPECT_EQ(writer->PartialPath().rfind(s.path + ".part-", 0), 0u) << writer->PartialPath();  // beside it
  std::vector<std::int16_t> all;
  std::size_t samples = 0;
  for (int i = 0; i < 48; ++i) {
    const auto picture = Picture(64, 48, 64 * 3 + 4, i);
    ASSERT_TRUE(writer->WriteFrame(picture.data(), 64 * 3 + 4, true, &error)) << error;
    // Samples for frame i: round((i+1)*rate/fps) - round(i*rate/fps); 44100/24 is 1837.5.
    const std::size_t n = static_cast<std::size_t>(std::llround((i + 1) * 44100.0 / 24) - std::llround(i * 44100.0 / 24));
    const auto sound = Sound(n, samples);
    ASSERT_TRUE(writer->WriteAudio(sound.data(), n, &error)) << error;
    all.insert(all.end(), sound.begin(), sound.end());
    samples += n;
  }
  EXPECT_EQ(writer->FramesWritten(), 48);
  EXPECT_EQ(writer->AudioFramesWritten(), 88200);
  EXPECT_EQ(writer->VideoCodecName(), c.wantVideo);
  EXPECT_EQ(writer->AudioCodecName(), c.wantAudio);
  const std::string partial = writer->PartialPath();
  ASSERT_TRUE(writer->Finish(&error)) << error;
  EXPECT_FALSE(std::filesystem::exists(partial));
  writer.reset();
  ASSERT_TRUE(std::filesystem::exists(s.path));

  const auto streams = Probe(s.path);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].at("codec_type"), "video");
  EXPECT_EQ(streams[0].at("width"), "64");
  EXPECT_EQ(streams[0].at("height"), "48");
  EXPECT_EQ(streams[0].at("r_frame_rate"), "24/1");
  EXPECT_EQ(streams[0].at("nb_read_packets"), "48");
  EXPECT_EQ(streams[1].at("codec_type"), "audio");
  EXPECT_EQ(streams[1].at("sample_rate"), "44100");
  EXPECT_EQ(streams[1].at("channels"), "2");
  EXPECT_NEAR(StreamEnd(s.path, "v:0"), 2.0, 0.005);  // .mkv counts in milliseconds
  EXPECT_NEAR(StreamEnd(s.path, "a:0"), 2.0, 1.0 / 24);

  const std::string pcm = Decode(s.path, {"-map", "0:a", "-f", "s16le", "-ac", "2"});
  if (c.losslessAudio) {
    ASSERT_EQ(pcm.size(), all.size() * 2);
    EXPECT_EQ(std::memcmp(pcm.data(), all.data(), pcm.size()), 0);
  } else {
    EXPECT_NEAR(static_cast<double>(pcm.size()) / 4, 88200.0, 2048);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Containers, VideoWriterFiles,
    testing::Values(Case{"out.avi", "", "", "mpeg4", "pcm_s16le", true},
                    Case{"out.mkv", "ffv1", "", "ffv1", "flac", true},
                    Case{"out.mp4", "", "", "libx264", "aac", false},
                    Case{"out.mkv", "mpeg4", "libvorbis", "mpeg4", "libvorbis", false}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = std::string(info.param.file).substr(4) + "_" +
                         (*info.param.codec ? info.param.codec : "default");
      return name;
    });

// A lossless encoder gives back every picture exactly, turned top-down, also at an odd size;
// padded rows are skipped; top-down input is taken as it is.
TEST(VideoWriter, LosslessPicturesComeBackExactly) {
  for (bool bottomUp : {true, false}) {
    ScratchDir dir;
    VideoWriterSettings s;
    s.path = dir / "exact.mkv";
    s.codec = "ffv1";
    s.width = 33;
    s.height = 17;
    s.fps = 30;
    std::string error;
    auto writer = VideoWriter::Open(s, &error);
    ASSERT_TRUE(writer) << error;
    std::string want;
    for (int i = 0; i < 3; ++i) {
      const int stride = 33 * 3 + 5;
      auto picture = Picture(33, 17, stride, i * 50);
      if (!bottomUp) {  // the same picture with its rows top-down
        std::vector<std::uint8_t> flipped(picture.size());
        for (int y = 0; y < 17; ++y)
          std::copy_n(&picture[static_cast<std::size_t>(16 - y) * stride], stride, &flipped[static_cast<std::size_t>(y) * stride]);
        picture.swap(flipped);
      }
      ASSERT_TRUE(writer->WriteFrame(picture.data(), stride, bottomUp, &error)) << error;
      for (int y = 0; y < 17; ++y) {  // top-down, unpadded
        const int row = bottomUp ? 16 - y : y;
        want.append(reinterpret_cast<const char*>(&picture[static_cast<std::size_t>(row) * stride]), 33 * 3);
      }
    }
    ASSERT_TRUE(writer->Finish(&error)) << error;
    const std::string got = Decode(s.path, {"-f", "rawvideo", "-pix_fmt", "bgr24"});
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "bottomUp " << bottomUp;
  }
}

// Without Finish nothing is left behind: neither the partial file nor the target.
TEST(VideoWriter, UnfinishedFileIsRemoved) {
  ScratchDir dir;
  VideoWriterSettings s;
  s.path = dir / "gone.avi";
  s.width = 32;
  s.height = 32;
  std::string error, partial;
  {
    auto writer = VideoWriter::Open(s, &error);
    ASSERT_TRUE(writer) << error;
    partial = writer->PartialPath();
    EXPECT_EQ(partial.rfind(dir / "gone.avi.part-", 0), 0u) << partial;
    EXPECT_TRUE(std::filesystem::exists(partial));
    const auto picture = Picture(32, 32, 96, 0);
    ASSERT_TRUE(writer->WriteFrame(picture.data(), 96, true, &error)) << error;
    EXPECT_FALSE(writer->WriteAudio(nullptr, 0, &error));  // no sound track asked for
    EXPECT_NE(error.find("no sound track"), std::string::npos) << error;
  }
  EXPECT_FALSE(std::filesystem::exists(partial));
  EXPECT_FALSE(std::filesystem::exists(s.path));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

// Failures name the file and the step; none leaves a file behind.
TEST(VideoWriter, FailuresNameFileAndStep) {
  ScratchDir dir;
  struct Bad {
    std::string path, format, codec;
    int width, height, fps, audioRate;
    std::string audioCodec, want;
    std::string preset = "";
  };
  const Bad cases[] = {
      {dir / "odd.avi", "", "", 33, 17, 24, 0, "", "mpeg4 needs an even width and height, not 33x17"},
      {dir / "x.avi", "", "nosuchcodec", 32, 32, 24, 0, "", "no video encoder \"nosuchcodec\""},
      {dir / "x.avi", "", "flac", 32, 32, 24, 0, "", "no video encoder \"flac\""},
      {dir / "x.unknownext", "", "", 32, 32, 24, 0, "", "cannot tell the container from the file name"},
      {dir / "x.bin", "nosuchformat", "", 32, 32, 24, 0, "", "no container \"nosuchformat\""},
      {dir / "x.avi", "", "", 32, 32, 0, 0, "", "bad settings"},
      {dir / "x.avi", "", "", 0, 32, 24, 0, "", "bad settings"},
      {dir / "x.mp4", "", "", 32, 32, 24, 12345, "", "aac cannot take 12345 Hz"},
      {dir / "x.avi", "", "", 32, 32, 24, 44100, "mpeg4", "no audio encoder \"mpeg4\""},
      {dir / "missing/x.avi", "", "", 32, 32, 24, 0, "",
       "creating the file: SafeWriter: Cannot create the file. (No such file or directory)"},
      {dir / "x.mkv", "", "libx264", 32, 32, 24, 0, "", "opening the libx264 encoder", "nosuchpreset"},
  };
  for (const Bad& b : cases) {
    VideoWriterSettings s;
    s.path = b.path;
    s.format = b.format;
    s.codec = b.codec;
    s.width = b.width;
    s.height = b.height;
    s.fps = b.fps;
    s.audioRate = b.audioRate;
    s.audioCodec = b.audioCodec;
    s.preset = b.preset;
    std::string error;
    EXPECT_FALSE(VideoWriter::Open(s, &error)) << b.want;
    EXPECT_EQ(error.rfind("VideoWriter: " + b.path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(b.want), std::string::npos) << error;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

// An explicit container name wins over the extension; after Finish nothing more is taken.
TEST(VideoWriter, ExplicitFormatAndWritesAfterFinish) {
  ScratchDir dir;
  VideoWriterSettings s;
  s.path = dir / "clip.video";
  s.format = "avi";
  s.width = 16;
  s.height = 16;
  s.fps = 10;
  std::string error;
  auto writer = VideoWriter::Open(s, &error);
  ASSERT_TRUE(writer) << error;
  EXPECT_EQ(writer->VideoCodecName(), "mpeg4");
  EXPECT_EQ(VideoWriter::DefaultVideoCodec(s.path, "avi"), "mpeg4");
  EXPECT_EQ(VideoWriter::DefaultVideoCodec("a.mkv", ""), "libx264");
  EXPECT_EQ(VideoWriter::DefaultVideoCodec("a.unknownext", ""), "");
  const auto picture = Picture(16, 16, 48, 0);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(writer->WriteFrame(picture.data(), 48, true, &error)) << error;
  ASSERT_TRUE(writer->Finish(&error)) << error;
  EXPECT_TRUE(writer->Finish(&error));
  EXPECT_FALSE(writer->WriteFrame(picture.data(), 48, true, &error));
  EXPECT_EQ(writer->FramesWritten(), 5);
  writer.reset();
  const auto r = RunProgram({"ffprobe", "-v", "error", "-show_entries", "format=format_name", "-of", "csv=p=0", s.path});
  EXPECT_EQ(r.out, "avi\n");
}

}  // namespace
