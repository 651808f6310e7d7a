// Rendering into a video file (F5): names, frame times and sizes as plain arithmetic, then whole
// renders through System::RenderAvi with the dialogs answered by the test, read back with
// ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "base/Error.h"
#include "host/RenderAvi.h"
#include "host/System.h"
#include "support/FakePlatform.h"
#include "support/GlContext.h"
#include "support/ScratchFiles.h"
#include "support/TestEffect.h"
#include "timeline/Timeline.h"

namespace {

// An effect with a name, a mode and an optional parameter, drawing nothing.
class NamedEffect : public FX {
 public:
  NamedEffect(const char* name, const char* parameter, std::uint32_t mode) {
    SetName(name);
    if (parameter) SetParameter(parameter);
    SetModeCount(3);
    SetMode(mode);
  }
  void Load(const char*) override {}
  void SetStates() override {}
  void SetProjection(std::uint32_t, std::uint32_t) override {}
  void Render(std::uint32_t) override {}
};

TEST(RenderAviNames, FileNameFromEffectNameParameterAndMode) {
  struct Case {
    const char* name;
    const char* parameter;  // nullptr: none
    std::uint32_t mode;
    const char* file;
  } cases[] = {
      {"Wavelet", "videos\\intro.daw", 1, "FX Wavelet intro 1.avi"},
      {"Wavelet", "videos\\intro", 1, "FX Wavelet  1.avi"},  // no dot after the last separator
      {"Player", "fxplayer/scene.v2.ase", 3, "FX Player scene.v2 3.avi"},
      {"Player", "a.b/c", 2, "FX Player  2.avi"},  // the dot is before the separator
      {"Player", "scene.ase", 0, "FX Player scene 0.avi"},
      {"Clouds", nullptr, 2, "FX Clouds 2.avi"},
  };
  for (const auto& c : cases) {
    NamedEffect effect(c.name, c.parameter, c.mode);
    EXPECT_EQ(avi::OutputFileName(&effect), c.file) << c.name << " " << (c.parameter ? c.parameter : "(none)");
  }
  EXPECT_EQ(avi::OutputFileName(nullptr), "zephview.avi");
}

TEST(RenderAviArithmetic, FramesTimesSizesRowsAndProgress) {
  EXPECT_EQ(avi::FrameCount(10000), 240u);
  EXPECT_EQ(avi::FrameCount(60000), 1440u);
  EXPECT_EQ(avi::FrameCount(41), 0u);  // below one frame's time
  EXPECT_EQ(avi::FrameCount(42), 1u);
  EXPECT_EQ(avi::FrameCount(0), 0u);
  EXPECT_EQ(avi::FrameCount(0xFFFFFFFFu), 103079215u);  // no overflow on the way
  const std::uint32_t times[] = {0, 41, 83, 125, 166};
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(avi::FrameTime(i), times[i]) << i;
  EXPECT_EQ(avi::FrameTime(239), 9958u);
  EXPECT_EQ(avi::FrameTime(240), 10000u);

  struct Side {
    int nominal, percent, side;
  } sides[] = {{800, 100, 800}, {800, 50, 400}, {600, 50, 300}, {800, 25, 200}, {600, 25, 150},
               {801, 50, 400},  {1366, 25, 341}, {800, 30, 800}, {800, 0, 800}};
  for (const auto& s : sides) EXPECT_EQ(avi::ScaledSide(s.nominal, s.percent), s.side) << s.nominal << " " << s.percent;

  EXPECT_EQ(avi::ScopeRow(600, 340), 130);
  EXPECT_EQ(avi::ScopeRow(300, 170), 65);
  EXPECT_EQ(avi::ScopeRow(151, 86), 32);
  EXPECT_EQ(avi::ScopeRow(1024, 1200), 0);  // a scope taller than the window starts at the bottom

  EXPECT_EQ(avi::Percent(1, 240), 0);
  EXPECT_EQ(avi::Percent(120, 240), 50);
  EXPECT_EQ(avi::Percent(239, 240), 99);
  EXPECT_EQ(avi::Percent(240, 240), 100);
}

// Draws the scope's upper half red and its lower half blue, and records its times.
class BarsEffect : public TestEffect {
 public:
  BarsEffect(double seconds) : TestEffect("Bars", 3) {
    SetLength(seconds);
    SetParameter("bars\\stripes.png");
  }
  void Render(std::uint32_t time) override {
    TestEffect::Render(time);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glColor3f(1, 0, 0);
    glVertex2f(-1, 0), glVertex2f(1, 0), glVertex2f(1, 1), glVertex2f(-1, 1);
    glColor3f(0, 0, 1);
    glVertex2f(-1, -1), glVertex2f(1, -1), glVertex2f(1, 0), glVertex2f(-1, 0);
    glEnd();
  }
};

// The dialogs answered by the test: a preset choice, and a progress dialog that records what
// it shows and cancels once it reaches cancelAt percent.
class AviPlatform : public FakePlatform {
 public:
  int answer = 1;
  RenderAviChoice preset;
  int cancelAt = 1000;
  bool progressOpen = false;
  POINT progressAt{-1, -1};
  std::vector<int> shown;
  int dialogs = 0;

  std::uint32_t dialogTime = 0;  // ms the user spends in the dialog

  int ShowRenderAviDialog(RenderAviChoice* choice) override {
    ++dialogs;
    tick += dialogTime;
    if (answer == 1) *choice = preset;
    return answer;
  }
  bool OpenProgressDialog(int x, int y) override {
    progressOpen = true;
    progressAt = POINT{x, y};
    return true;
  }
  bool UpdateProgressDialog(int percent) override {
    EXPECT_TRUE(progressOpen);
    shown.push_back(percent);
    return percent < cancelAt;
  }
  void CloseProgressDialog() override { progressOpen = false; }
};

std::map<std::string, std::string> ProbeVideo(const std::string& path) {
  const auto r = zephtest::RunProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v",
                                       "-show_entries",
                                       "stream=codec_name,width,height,r_frame_rate,nb_read_frames:format=nb_streams",
                                       "-of", "default=nw=1", path});
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> values;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line))
    if (line.find('=') != std::string::npos) values[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
  return values;
}

// Video packets in a file (ffprobe counts none at all as "N/A").
int PacketCount(const std::string& path) {
  const auto r = zephtest::RunProgram(
      {"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "packet=pts", "-of", "csv=p=0", path});
  EXPECT_EQ(r.status, 0) << r.err;
  return static_cast<int>(std::count(r.out.begin(), r.out.end(), '\n'));
}

// The first frame of a file as RGB bytes, rows top first.
std::string FirstFrame(const std::string& path) {
  const auto r = zephtest::RunProgram(
      {"ffmpeg", "-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

class RenderAviTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.Ok()) GTEST_SKIP() << gl.Why();
    platform = std::make_unique<AviPlatform>();
    timeline = std::make_unique<Timeline>();
    timeline->SetReleaseMode(false);
  }
  void TearDown() override {
    system.reset();
    timeline.reset();
    platform.reset();
  }
  // A window of 800 x 600 whose timeline plays `effect` from 0 over `ms`.
  void Open(std::unique_ptr<FX> fx, std::uint32_t ms) {
    effect = fx.get();
    timeline->AddEffect(std::move(fx));
    timeline->AllocateBlocks(1);
    timeline->GetBlock(0)->Set(effect, 0, 0, 1, 0, ms, 0, ms);
    timeline->SetLength(ms);
    system = std::make_unique<System>("zephview", 800, 600, 32, false, timeline.get());
    system->CreateMainWindow();
    ASSERT_NE(system->GetWindow(), nullptr);
  }
  BarsEffect* OpenBars(double seconds) {
    auto fx = std::make_unique<BarsEffect>(seconds);
    BarsEffect* bars = fx.get();
    Open(std::move(fx), 60000);
    return bars;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir.path / name); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(dir.path)) names.push_back(f.path().filename().string());
    return names;
  }

  gltest::GlContext gl{800, 600};  // made on the real platform before the fake takes over
  zephtest::ScratchDir dir;
  zephtest::ChangeDir into{dir.path};
  std::unique_ptr<AviPlatform> platform;
  std::unique_ptr<Timeline> timeline;
  std::unique_ptr<System> system;
  FX* effect = nullptr;
};

TEST_F(RenderAviTest, TenSecondEffectGives240FramesOfTheScopeAt24PerSecond) {
  BarsEffect* bars = OpenBars(10.0);
  bars->SetMode(2);
  platform->preset.encoder = "ffv1";  // lossless: the colours come back exactly
  platform->preset.sizePercent = 50;
  timeline->SeekTo(1234);
  bars->log.clear();
  bars->renders.clear();
  system->RenderAvi(bars);

  const std::string file = "FX Bars stripes 2.avi";
  ASSERT_TRUE(Exists(file)) << ::testing::PrintToString(Files());
  EXPECT_EQ(Files().size(), 1u);  // nothing partial is left beside it
  auto probe = ProbeVideo(dir / file);
  EXPECT_EQ(probe["codec_name"], "ffv1");
  EXPECT_EQ(probe["width"], "400");  // 50 %: a 400 x 300 window, its 2.35:1 scope 400 x 170
  EXPECT_EQ(probe["height"], "170");
  EXPECT_EQ(probe["r_frame_rate"], "24/1");
  EXPECT_EQ(probe["nb_read_frames"], "240");
  EXPECT_EQ(probe["nb_streams"], "1");  // no sound

  // Alone, at its own times, fully opaque, with its states set once.
  ASSERT_EQ(bars->renders.size(), 240u);
  for (std::uint32_t i = 0; i < 240; ++i) ASSERT_EQ(bars->renders[i], i * 1000 / 24) << i;
  for (float a : bars->alphas) ASSERT_EQ(a, 1.0f);
  EXPECT_EQ(std::count(bars->log.begin(), bars->log.end(), "SetStates"), 1);

  // The scope's rows (65 .. 234 of the 300-row window), the right way up: red on top, blue
  // below, no black rows from outside it.
  const std::string rgb = FirstFrame(dir / file);
  ASSERT_EQ(rgb.size(), 400u * 170u * 3u);
  auto at = [&rgb](int x, int y) {
    const std::size_t o = (static_cast<std::size_t>(y) * 400 + x) * 3;
    return gltest::Rgb{static_cast<std::uint8_t>(rgb[o]), static_cast<std::uint8_t>(rgb[o + 1]),
                       static_cast<std::uint8_t>(rgb[o + 2])};
  };
  for (int x : {0, 200, 399}) {
    EXPECT_EQ(at(x, 0), (gltest::Rgb{255, 0, 0})) << x;
    EXPECT_EQ(at(x, 84), (gltest::Rgb{255, 0, 0})) << x;
    EXPECT_EQ(at(x, 85), (gltest::Rgb{0, 0, 255})) << x;
    EXPECT_EQ(at(x, 169), (gltest::Rgb{0, 0, 255})) << x;
  }

  // The progress went up to 100 % and its dialog is gone; the window and the time are back.
  ASSERT_FALSE(platform->shown.empty());
  EXPECT_EQ(platform->shown.front(), 0);
  EXPECT_EQ(platform->shown.back(), 100);
  EXPECT_TRUE(std::is_sorted(platform->shown.begin(), platform->shown.end()));
  EXPECT_FALSE(platform->progressOpen);
  EXPECT_EQ(platform->progressAt.x, 120);  // below the window (client area at 120, 180), at its left edge
  EXPECT_EQ(platform->progressAt.y, 180 + 300);
  EXPECT_EQ(timeline->GetWindowWidth(), 800u);
  EXPECT_EQ(timeline->GetWindowHeight(), 600u);
  EXPECT_EQ(timeline->GetNow(), 1234u);
}

// An effect cannot be 0 s long; one shorter than a frame's 1/24 s gives no frame either.
TEST_F(RenderAviTest, EffectShorterThanAFrameGivesAStreamWithoutFrames) {
  BarsEffect* bars = OpenBars(0.04);
  platform->preset.encoder = "mpeg4";
  platform->preset.sizePercent = 100;
  system->RenderAvi(bars);
  const std::string file = "FX Bars stripes 0.avi";
  ASSERT_TRUE(Exists(file)) << ::testing::PrintToString(Files());
  auto probe = ProbeVideo(dir / file);
  EXPECT_EQ(probe["codec_name"], "mpeg4");
  EXPECT_EQ(probe["width"], "800");  // the 2.35:1 scope of an 800 x 600 window
  EXPECT_EQ(probe["height"], "340");
  EXPECT_EQ(PacketCount(dir / file), 0);
  EXPECT_TRUE(bars->renders.empty());
  EXPECT_EQ(timeline->GetWindowWidth(), 800u);
}

// Cancel stops after the current frame and closes the file normally: the frames rendered so far
// are in it, under its name, and the window and the time are back as they were.
TEST_F(RenderAviTest, CancelAtHalfWayKeepsTheFramesRenderedSoFar) {
  BarsEffect* bars = OpenBars(10.0);
  platform->preset.encoder = "mpeg4";
  platform->preset.sizePercent = 25;
  platform->cancelAt = 50;
  timeline->SeekTo(5000);
  bars->renders.clear();
  system->RenderAvi(bars);
  EXPECT_EQ(platform->shown.back(), 50);
  EXPECT_EQ(bars->renders.size(), 120u);  // stopped after the frame that reached 50 %
  const std::string file = "FX Bars stripes 0.avi";
  ASSERT_EQ(Files(), std::vector<std::string>{file});
  EXPECT_EQ(PacketCount(dir / file), 120);
  EXPECT_EQ(ProbeVideo(dir / file)["width"], "200");  // 25 % of the window
  EXPECT_FALSE(platform->progressOpen);
  EXPECT_EQ(timeline->GetWindowWidth(), 800u);
  EXPECT_EQ(timeline->GetNow(), 5000u);
}

// The clock stands still while the dialog is open and the frames are rendered: afterwards the
// time is the one shown before, in the play state it had (a playing clock would have moved on
// by the time spent in the dialog).
TEST_F(RenderAviTest, TheTimeAndThePlayStateAreKeptAcrossTheDialogAndTheRender) {
  BarsEffect* bars = OpenBars(1.0);
  platform->preset.encoder = "mpeg4";
  platform->preset.sizePercent = 25;
  platform->dialogTime = 17000;
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "playing");
    platform->tick += 50000 - timeline->GetNow();
    system->WindowProc(system->GetWindow(), WM_PAINT, 0, 0);
    ASSERT_EQ(timeline->GetNow(), 50000u);
    if (paused != timeline->IsPaused()) timeline->TogglePause();
    system->RenderAvi(bars);
    EXPECT_EQ(timeline->IsPaused(), paused);
    system->WindowProc(system->GetWindow(), WM_PAINT, 0, 0);
    EXPECT_EQ(timeline->GetNow(), 50000u);
  }
  EXPECT_STREQ(timeline->GetMessage(),
               ("AVI: 24 frames of mpeg4 in " + (std::filesystem::absolute("FX Bars stripes 0.avi")).string()).c_str());
}

TEST_F(RenderAviTest, WithoutAnEffectTheWholeTimelineIsRenderedThroughItsBlocks) {
  auto fx = std::make_unique<TestEffect>("A", 3);
  TestEffect* a = fx.get();
  Open(std::move(fx), 1000);  // one second: 24 frames
  timeline->GetBlock(0)->streamStart = 500;
  platform->preset.encoder = "mpeg4";
  a->renders.clear();
  system->RenderAvi(nullptr);
  ASSERT_TRUE(Exists("zephview.avi")) << ::testing::PrintToString(Files());
  auto probe = ProbeVideo(dir / "zephview.avi");
  EXPECT_EQ(probe["nb_read_frames"], "24");
  EXPECT_EQ(probe["r_frame_rate"], "24/1");
  ASSERT_EQ(a->renders.size(), 24u);
  for (std::uint32_t i = 0; i < 24; ++i) EXPECT_EQ(a->renders[i], 500 + i * 1000 / 24) << i;  // block time
}

TEST_F(RenderAviTest, CancelledDialogRendersNothing) {
  BarsEffect* bars = OpenBars(10.0);
  platform->answer = 0;
  bars->renders.clear();
  system->RenderAvi(bars);
  EXPECT_EQ(platform->dialogs, 1);
  EXPECT_TRUE(bars->renders.empty());
  EXPECT_TRUE(platform->shown.empty());
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(timeline->GetWindowWidth(), 800u);
}

TEST_F(RenderAviTest, FailuresRaiseTheirTextsAndLeaveTheWindowAsItWas) {
  BarsEffect* bars = OpenBars(1.0);
  struct Case {
    int answer;
    const char* encoder;
    const char* text;
  } cases[] = {
      {-1, "mpeg4", "System: Error creating dialog."},
      {1, "no-such-encoder", "System: Error opening AVI file for writing."},
  };
  for (const auto& c : cases) {
    platform->answer = c.answer;
    platform->preset.encoder = c.encoder;
    platform->preset.sizePercent = 50;
    try {
      system->RenderAvi(bars);
      ADD_FAILURE() << c.text;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
    EXPECT_EQ(timeline->GetWindowWidth(), 800u) << c.text;
    EXPECT_TRUE(Files().empty()) << c.text;
  }
}

}  // namespace
