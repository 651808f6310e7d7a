// zephkit capture, run as a real program on the default production: the file's streams and
// their lengths, the sound against the pack's music decoded on its own, pictures against
// `zephkit render` at the same times, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "support/ScratchFiles.h"

namespace {

using zephtest::RunProgram;
using zephtest::ScratchDir;

const std::string kPack = ZEPH_BIN_DIR "/ZUL-Silo.zul";
const char kMusicEntry[] = "C:\\Trabalho\\demodata\\music\\QOR\\Silo.ogg";

bool HaveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

// ffmpeg's decoding of a file (or one frame of it) to raw data on standard output.
std::string Decode(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"ffmpeg", "-v", "error"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.push_back("-");
  const auto r = RunProgram(argv);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

std::vector<std::int16_t> Samples(const std::string& bytes) {
  std::vector<std::int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

// Where one stream of a file ends: the end of its last packet, in seconds.
double StreamEnd(const std::string& path, const char* which) {
  const auto r = RunProgram({"ffprobe", "-v", "error", "-select_streams", which, "-show_entries",
                             "packet=pts_time,duration_time", "-of", "csv=p=0", path});
  EXPECT_EQ(r.status, 0) << r.err;
  double end = 0;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    double pts = 0, duration = 0;
    if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) >= 1) end = std::max(end, pts + duration);
  }
  return end;
}

std::string StreamField(const std::string& path, const char* which, const char* field) {
  const auto r = RunProgram({"ffprobe", "-v", "error", "-count_packets", "-select_streams", which, "-show_entries",
                             std::string("stream=") + field, "-of", "csv=p=0", path});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string out = r.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
  return out;
}

// The lag (in sample frames, of `probe` against `reference`) with the highest normalised
// correlation of the left+right sums over `window` frames from `at`, searched within ±range;
// *peak gets that correlation.
int BestLag(const std::vector<std::int16_t>& probe, const std::vector<std::int16_t>& reference, int at, int window,
            int range, double* peak) {
  auto mono = [](const std::vector<std::int16_t>& s, int i) { return double(s[2 * i]) + double(s[2 * i + 1]); };
  int best = 0;
  *peak = -2;
  for (int lag = -range; lag <= range; ++lag) {
    double xy = 0, xx = 0, yy = 0;
    for (int i = at; i < at + window; ++i) {
      const double x = mono(probe, i), y = mono(reference, i + lag);
      xy += x * y;
      xx += x * x;
      yy += y * y;
    }
    const double c = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
    if (c > *peak) *peak = c, best = lag;
  }
  return best;
}

// 2.5 s of the production from 9 s, at 25 frames a second, 160 x 120, lossless (ffv1 + FLAC):
// one video and one audio stream as long as each other; the sound is the pack's music from
// 9 s (decoded here by ffmpeg on its own), the pictures equal `zephkit render` at their times.
TEST(ZephkitCapture, PicturesAndMusicInStep) {
  if (!HaveDisplay()) GTEST_SKIP() << "no X display (DISPLAY is not set)";
  if (!std::filesystem::exists(kPack)) GTEST_SKIP() << "no production pack " << kPack << " (build target production)";
  ScratchDir dir;
  const std::string out = dir / "clip.mkv";
  const auto r = RunProgram({tooltest::kTool, "capture", "--pack", kPack, "-o", out, "--codec", "ffv1", "--size",
                             "160x120", "--fps", "25", "--from", "9000", "--to", "11500"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("63 frames at 25 fps"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("capture: 63/63 frames (100%)"), std::string::npos) << r.err;  // not a terminal: lines
  EXPECT_FALSE(std::filesystem::exists(dir / "clip.part.mkv"));

  // Streams: ffv1 pictures, every one of the 63 frames (2.5 s rounded up to whole frames), and
  // FLAC sound of the same length within a frame.
  EXPECT_EQ(StreamField(out, "v", "codec_name,width,height,r_frame_rate,nb_read_packets"), "ffv1,160,120,25/1,63");
  EXPECT_EQ(StreamField(out, "a", "codec_name,sample_rate,channels"), "flac,44100,2");
  const double videoEnd = StreamEnd(out, "v:0"), audioEnd = StreamEnd(out, "a:0");
  EXPECT_NEAR(videoEnd, 63 / 25.0, 0.002);
  EXPECT_NEAR(audioEnd, videoEnd, 1 / 25.0);
  const auto sound = Samples(Decode({"-i", out, "-map", "0:a", "-f", "s16le"}));
  EXPECT_EQ(sound.size(), 2u * 111132);  // round(63 * 44100 / 25) sample frames

  // The sound is the music from 9 s: the correlation peaks at lag 0 (within 1 ms = 44 samples).
  const std::string ogg = dir / "music.ogg";
  const auto extract = RunProgram({tooltest::kTool, "pack", "extract", kPack, kMusicEntry, "-o", ogg});
  ASSERT_EQ(extract.status, 0) << extract.err;
  const auto music = Samples(Decode({"-i", ogg, "-ss", "9", "-t", "2.4", "-f", "s16le", "-ac", "2"}));
  ASSERT_GE(music.size(), 2u * 100000);
  for (int at : {4410, 66150}) {
    double peak = 0;
    const int lag = BestLag(sound, music, at, 11025, 441, &peak);
    EXPECT_LE(std::abs(lag), 44) << "at sample " << at;
    EXPECT_GT(peak, 0.99) << "at sample " << at;
  }

  // Pictures: the first frame (9 s) and frame 50 (11 s) are what `zephkit render` draws there.
  for (const auto& [frame, time] : {std::pair<int, const char*>{0, "9000"}, {50, "11000"}}) {
    const std::string png = dir / (std::string(time) + ".png");
    const auto render = RunProgram(
        {tooltest::kTool, "render", "--pack", kPack, "--time", time, "--size", "160x120", "-o", png});
    ASSERT_EQ(render.status, 0) << render.err;
    const std::string want = Decode({"-i", png, "-f", "rawvideo", "-pix_fmt", "rgb24"});
    const std::string got = Decode({"-i", out, "-vf", "select=eq(n\\," + std::to_string(frame) + ")", "-frames:v",
                                    "1", "-f", "rawvideo", "-pix_fmt", "rgb24"});
    ASSERT_EQ(got.size(), 160u * 120 * 3);
    ASSERT_EQ(want.size(), got.size());
    EXPECT_TRUE(got == want) << "frame " << frame;
    // Not a black frame: the comparison means something.
    EXPECT_NE(std::count(got.begin(), got.end(), '\0'), static_cast<long>(got.size())) << "frame " << frame;
  }
}

// Bad command lines and missing things: exit status, message, no file left behind.
TEST(ZephkitCapture, Refusals) {
  ScratchDir dir;
  const std::string out = dir / "x.mkv";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{}, 2, "zephkit: capture: --pack and -o are needed (zephkit capture --help)"},
      {{"--pack", kPack}, 2, "zephkit: capture: --pack and -o are needed"},
      {{"--pack", kPack, "-o", dir / "x.mov"}, 2, "zephkit: capture: -o wants a .mkv, .mp4 or .avi file, not"},
      {{"--pack", kPack, "-o", out, "--fps", "0"}, 2, "zephkit: capture: --fps wants 1 to 240 frames a second"},
      {{"--pack", kPack, "-o", out, "--fps", "241"}, 2, "zephkit: capture: --fps wants a number up to 240"},
      {{"--pack", kPack, "-o", out, "--size", "640"}, 2, "zephkit: capture: --size wants WxH, not \"640\""},
      {{"--pack", kPack, "-o", out, "--from", "5000", "--to", "5000"}, 2,
       "zephkit: capture: --to (5000 ms) must be after --from (5000 ms)"},
      {{"--pack", kPack, "-o", out, "--from", "-1"}, 2, "zephkit: capture: --from wants a number"},
      {{"--pack", kPack, "-o", out, "--bogus"}, 2, "zephkit: capture: unknown option \"--bogus\" (zephkit capture --help)"},
      {{"--pack", kPack, "-o", out, "--to"}, 2, "zephkit: capture: --to needs a value (zephkit capture --help)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), {tooltest::kTool, "capture"});
    const auto r = RunProgram(argv);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
  }
  const auto help = RunProgram({tooltest::kTool, "capture", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: zephkit capture --pack PACK -o OUT.mkv", 0), 0u) << help.out;

  if (HaveDisplay() && std::filesystem::exists(kPack)) {
    // A pack that is not there, an encoder that is not there, an odd size for a 4:2:0 encoder.
    const std::vector<Case> late = {
        {{"--pack", dir / "missing.zul", "-o", out}, 1, "zephkit: "},
        {{"--pack", kPack, "-o", out, "--codec", "nosuchcodec", "--to", "100"}, 1,
         "zephkit: capture: VideoWriter: " + out + ": no video encoder \"nosuchcodec\""},
        {{"--pack", kPack, "-o", out, "--size", "161x120", "--to", "100"}, 1,
         "zephkit: capture: VideoWriter: " + out + ": libx264 needs an even width and height, not 161x120"},
    };
    for (const Case& c : late) {
      std::vector<std::string> argv = c.args;
      argv.insert(argv.begin(), {tooltest::kTool, "capture"});
      const auto r = RunProgram(argv);
      EXPECT_EQ(r.status, c.status) << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

}  // namespace
