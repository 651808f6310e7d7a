// zephkit capture at scale, run as a real program on the default production: segments in
// several processes give the frames of one process, a segment that starts in the middle of a
// block that carries state draws what one process draws there, and the join refuses parts that
// do not belong together. Small pictures and short ranges: the point is the state, not the size.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ToolRun.h"
#include "support/ScratchFiles.h"

namespace {

using zephtest::RunProgram;
using zephtest::ScratchDir;

const std::string kPack = ZEPH_BIN_DIR "/ZUL-Silo.zul";
constexpr int kWidth = 96, kHeight = 72;

// Every picture of a video, decoded to RGB.
std::vector<std::string> Frames(const std::string& path) {
  const auto r = RunProgram({"ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::size_t size = static_cast<std::size_t>(kWidth) * kHeight * 3;
  std::vector<std::string> frames;
  for (std::size_t at = 0; at + size <= r.out.size(); at += size) frames.push_back(r.out.substr(at, size));
  return frames;
}

std::vector<std::string> Capture(const std::string& out, const std::string& from, const std::string& to,
                                 std::vector<std::string> extra) {
  std::vector<std::string> argv = {tooltest::kTool, "capture", "--pack", kPack, "-o", out, "--codec", "ffv1", "--size",
                                   std::to_string(kWidth) + "x" + std::to_string(kHeight), "--fps", "25", "--from",
                                   from, "--to", to, "-q"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  const auto r = RunProgram(argv);
  EXPECT_EQ(r.status, 0) << r.err;
  return Frames(out);
}

bool Ready() { return std::filesystem::exists(kPack); }

// The sanitizer build checks the code paths with the join and the interruption; the many whole
// captures of the frame comparisons are left to the plain build.
#ifdef ZEPH_SANITIZE_BUILD
#define SKIP_IN_SANITIZER_BUILD() GTEST_SKIP() << "many captures: left to the plain build"
#else
#define SKIP_IN_SANITIZER_BUILD() (void)0
#endif

// The share of channel values that differ between two pictures, and the largest difference.
void Compare(const std::string& a, const std::string& b, double* share, int* largest) {
  std::size_t differ = 0;
  *largest = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int d = std::abs(static_cast<int>(static_cast<unsigned char>(a[i])) - static_cast<unsigned char>(b[i]));
    if (d) ++differ;
    *largest = std::max(*largest, d);
  }
  *share = a.empty() ? 0.0 : static_cast<double>(differ) / static_cast<double>(a.size());
}

// 2 s from the grid's first picture reveal, through the last frames of the particles and the
// silo fields before it (with the warm-up before): frame i of every split drawn with --exact is
// frame i of one process, byte for byte, and the music is the same too.
TEST(ZephkitCaptureScale, JobsGiveTheFramesOfOneProcess) {
  SKIP_IN_SANITIZER_BUILD();
  if (!Ready()) GTEST_SKIP() << "no production pack " << kPack << " (build target production)";
  ScratchDir dir;
  const auto one = Capture(dir / "one.mkv", "39000", "41000", {"--jobs", "1"});
  ASSERT_EQ(one.size(), 50u);
  const auto music = RunProgram({"ffmpeg", "-v", "error", "-i", dir / "one.mkv", "-map", "0:a", "-f", "s16le", "-"});
  for (const char* jobs : {"2", "5", "16"}) {
    const std::string out = dir / (std::string("jobs") + jobs + ".mkv");
    const auto split = Capture(out, "39000", "41000", {"--jobs", jobs, "--exact"});
    ASSERT_EQ(split.size(), one.size()) << jobs << " jobs";
    for (std::size_t i = 0; i < one.size(); ++i) EXPECT_TRUE(split[i] == one[i]) << "frame " << i << ", " << jobs << " jobs";
    const auto sound = RunProgram({"ffmpeg", "-v", "error", "-i", out, "-map", "0:a", "-f", "s16le", "-"});
    EXPECT_TRUE(sound.out == music.out) << jobs << " jobs";
    EXPECT_FALSE(std::filesystem::exists(out + ".parts")) << "parts left behind";
  }
}

// A segment that starts in the middle of a block of each effect that carries state from frame to
// frame, replayed from the start of the production without drawing: its frames are the ones one
// process draws, byte for byte. Only where a primitive large enough to wrap around the software
// renderer's vertex buffer is drawn (the grid's 4000 quads, see --help) may a few values of a
// frame move by a shade; a state that was not carried over moves far more of them.
struct MidBlock {
  const char* what;
  const char* from;
  const char* to;    // the second segment of 2 starts halfway
  double shaded;     // the share of values that may differ
};

TEST(ZephkitCaptureScale, SegmentsStartInTheStateOfOneProcess) {
  SKIP_IN_SANITIZER_BUILD();
  if (!Ready()) GTEST_SKIP() << "no production pack " << kPack << " (build target production)";
  const MidBlock cases[] = {
      {"chat typing out (Story 2)", "9400", "11000", 0.0},
      {"grid revealing its picture (Grid 3)", "40000", "41600", 0.0},
      {"galaxies after a rebuild, stepped once a frame (Nbody 2)", "68400", "70000", 0.0},
      {"particles 6 keeping the accelerations of particles 3", "176400", "178000", 0.0},
      {"wobbler 7 alone: its carried colour flag and wire frame", "164400", "166000", 0.0},
      {"gyroscope camera 3 alone after camera 2", "108400", "110000", 0.0},
      {"scene with emitters (Player_QOR smoking)", "152400", "154000", 0.0},
  };
  ScratchDir dir;
  for (const MidBlock& c : cases) {
    SCOPED_TRACE(c.what);
    const auto one = Capture(dir / "one.mkv", c.from, c.to, {"--jobs", "1"});
    ASSERT_EQ(one.size(), 40u);
    const auto second = Capture(dir / "second.mkv", c.from, c.to, {"--segment", "2/2"});
    ASSERT_EQ(second.size(), 20u);
    for (std::size_t i = 0; i < second.size(); ++i) {
      double share = 0;
      int largest = 0;
      Compare(second[i], one[20 + i], &share, &largest);
      EXPECT_LE(share, c.shaded) << "frame " << 20 + i << ": " << share * 100 << "% of the values differ, by up to " << largest;
    }
    // Not black: the comparison means something.
    EXPECT_NE(second.front(), std::string(second.front().size(), '\0'));
  }
}

// The join puts parts together in any order; parts that do not make one capture are refused
// with the reason and no file.
TEST(ZephkitCaptureScale, JoinChecksThatThePartsBelongTogether) {
  if (!Ready()) GTEST_SKIP() << "no production pack " << kPack << " (build target production)";
  ScratchDir dir;
  const auto part = [&dir](const std::string& name, const std::string& segment, const std::string& from) {
    const std::string out = dir / name;
    Capture(out, from, "2000", {"--segment", segment});
    return out;
  };
  const std::string p12 = part("p1of2.mkv", "1/2", "1000"), p22 = part("p2of2.mkv", "2/2", "1000");
  const std::string p33 = part("p3of3.mkv", "3/3", "1000");
  const std::string later = part("later.mkv", "2/2", "1200");
  // The same part, said to be of another production.
  const std::string other = dir / "other.mkv";
  const auto info = RunProgram({"ffprobe", "-v", "error", "-show_entries", "format_tags=comment", "-of",
                                "default=nw=1:nk=1", p22});
  std::string comment = info.out;
  while (!comment.empty() && comment.back() == '\n') comment.pop_back();
  const std::size_t at = comment.find("pack=");
  ASSERT_NE(at, std::string::npos) << comment;
  comment.replace(at + 5, 16, "0123456789abcdef");
  ASSERT_EQ(RunProgram({"ffmpeg", "-v", "error", "-i", p22, "-c", "copy", "-map", "0", "-metadata", "comment=" + comment,
                        other})
                .status,
            0);
  const std::string plain = dir / "plain.mkv";
  Capture(plain, "1000", "2000", {"--jobs", "1"});

  struct Refusal {
    const char* what;
    std::vector<std::string> parts;
    const char* message;
  };
  const Refusal refusals[] = {
      {"a missing part", {p12}, "frames 12-24 of 25 are in no part (a part is missing)"},
      {"a missing first part", {p22}, "frames 0-11 of 25 are in no part (a part is missing)"},
      {"overlapping ranges", {p12, p22, p33}, "both hold frames 16-24"},
      {"the same part twice", {p12, p22, p22}, "both hold frames 12-24"},
      {"another production", {p12, other}, "is of another production than"},
      {"other settings", {p12, later}, "was captured with other settings than"},
      {"a capture that is no part", {p12, plain}, "not a part of a capture (made with --segment)"},
      {"a part that is not there", {p12, dir / "nothing.mkv"}, "cannot read the part"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    std::vector<std::string> argv = {tooltest::kTool, "capture", "--join", dir / "joined.mkv"};
    argv.insert(argv.end(), r.parts.begin(), r.parts.end());
    const auto run = RunProgram(argv);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "joined.mkv"));
  }

  // Given in any order, the two halves are the capture of one process, sound included.
  const auto joined = RunProgram({tooltest::kTool, "capture", "--join", dir / "joined.mkv", p22, p12});
  ASSERT_EQ(joined.status, 0) << joined.err;
  EXPECT_NE(joined.out.find("25 frames at 25 fps joined from 2 parts"), std::string::npos) << joined.out;
  const auto one = Frames(plain), both = Frames(dir / "joined.mkv");
  ASSERT_EQ(both.size(), one.size());
  for (std::size_t i = 0; i < one.size(); ++i) EXPECT_TRUE(both[i] == one[i]) << "frame " << i;
  const auto a = RunProgram({"ffmpeg", "-v", "error", "-i", plain, "-map", "0:a", "-f", "s16le", "-"});
  const auto b = RunProgram({"ffmpeg", "-v", "error", "-i", dir / "joined.mkv", "-map", "0:a", "-f", "s16le", "-"});
  EXPECT_TRUE(a.out == b.out);
  EXPECT_GT(a.out.size(), 0u);
}

// An interrupted capture in several processes stops them all and leaves no file and no parts.
TEST(ZephkitCaptureScale, InterruptedJobsLeaveNothing) {
  if (!Ready()) GTEST_SKIP() << "no production pack " << kPack << " (build target production)";
  ScratchDir dir;
  const std::string out = dir / "cut.mkv";
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    execl(tooltest::kTool.c_str(), "zephkit", "capture", "--pack", kPack.c_str(), "-o", out.c_str(), "--size", "96x72",
          "--jobs", "3", "--from", "0", "--to", "60000", nullptr);
    _exit(127);
  }
  // Once the segments have made their parts folder, stop the capture.
  bool started = false;
  for (int i = 0; i < 300 && !started; ++i) {
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
      started = started || e.path().filename().string().rfind("cut.mkv.parts-", 0) == 0;
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  kill(pid, SIGTERM);
  int ws = 0;
  waitpid(pid, &ws, 0);
  EXPECT_TRUE(started);
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 1);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) left.push_back(e.path().filename());
  EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
