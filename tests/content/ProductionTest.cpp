// The default production: built twice it is the same pack byte for byte; the pack holds every
// entry the player and the effects look up, as pictures they can decode; the music is the
// length the sequence expects; the sequence uses every mode of its effects, on the beat, with
// both blend functions.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <FreeImage.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../resources/PackTestUtil.h"
#include "fx/FX.h"
#include "fxgrid/FXGrid.h"
#include "fxparticles/FXParticles.h"
#include "platform/TextRaster.h"
#include "resources/Map.h"
#include "resources/Slacker.h"
#include "sequence/EDLLoader.h"
#include "timeline/Timeline.h"

using namespace packtest;

extern char** environ;

// fontconfig never frees a few bytes of its parsed configuration (text rasterising uses it).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

const std::string kTool = ZEPH_BIN_DIR "/zephkit";
const std::string kSequenceSource = ZEPH_TEST_FIXTURES "/../../content/qor.txt";
const char kSequenceEntry[] = "C:\\Trabalho\\democode\\zephkit\\demos\\qor.txt";
const char kLoadingEntry[] = "C:\\Trabalho\\demodata\\images\\QOR\\Loading\\Silo.jpg";

// Runs zephkit with the arguments (no shell), its output thrown away; returns the exit status.
int Zephkit(const std::vector<std::string>& args) {
  std::vector<std::string> all{kTool};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int ws = 0;
    waitpid(pid, &ws, 0);
    status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

// Generates the production into dir/files and packs it into dir/ZUL-Silo.zul.
std::string BuildProduction(const ScratchDir& dir) {
  const std::string files = dir / "files", pack = dir / "ZUL-Silo.zul";
  EXPECT_EQ(Zephkit({"generate", files, "--sequence", kSequenceSource}), 0);
  EXPECT_EQ(Zephkit({"pack", "create", pack, "--manifest", files + "/manifest.txt"}), 0);
  return pack;
}

// One pack built for all tests of this file.
class Production : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new ScratchDir;
    packPath = new std::string(BuildProduction(*dir));
  }
  static void TearDownTestSuite() {
    delete packPath;
    delete dir;
  }
  static ScratchDir* dir;
  static std::string* packPath;
};
ScratchDir* Production::dir = nullptr;
std::string* Production::packPath = nullptr;

// The sequence as the player reads it, without opening the music.
struct LoadedSequence {
  Timeline timeline;
  EDLLoader loader;
  explicit LoadedSequence(Slacker* pack) {
    loader.SetOpenMusic(false);
    loader.SetConsole(PerlHost::Console::StdErr);
    loader.LoadEDL(pack ? kSequenceEntry : kSequenceSource.c_str(), &timeline, pack, nullptr);
  }
};

// Samples (granule positions) of the last page of an Ogg stream, and its serial number.
bool LastOggPage(const Bytes& ogg, std::uint64_t& granule, std::uint32_t& serial) {
  bool found = false;
  for (std::size_t i = 0; i + 27 <= ogg.size(); ++i) {
    if (ogg[i] != 'O' || ogg[i + 1] != 'g' || ogg[i + 2] != 'g' || ogg[i + 3] != 'S') continue;
    granule = 0;
    for (int b = 7; b >= 0; --b) granule = granule << 8 | ogg[i + 6 + b];
    serial = 0;
    for (int b = 3; b >= 0; --b) serial = serial << 8 | ogg[i + 14 + b];
    found = true;
  }
  return found;
}

}  // namespace

TEST_F(Production, BuildingTwiceGivesTheSamePack) {
  ScratchDir second;
  const std::string again = BuildProduction(second);
  const Bytes a = ReadFile(*packPath), b = ReadFile(again);
  ASSERT_GT(a.size(), 100000u);
  EXPECT_LT(a.size(), 20u * 1024 * 1024);
  EXPECT_TRUE(a == b) << "two builds of the production differ";
}

TEST_F(Production, PackHoldsEveryEntryTheEffectsLoad) {
  Slacker pack(false);
  pack.Open(packPath->c_str());
  LoadedSequence seq(&pack);

  // name -> must the picture's sides be powers of two (textures addressed 0..1)?
  std::map<std::string, bool> pictures = {
      {kLoadingEntry, false},
      {FXParticles::kFlareName, true},
      {"fxnbody\\flare_standard_64x64.jpg", true},
      {FXGrid::kImage1Name, true},
      {FXGrid::kImage2Name, true},
  };
  int wobblers = 0;
  for (std::uint32_t i = 0; i < seq.timeline.GetEffectCount(); ++i) {
    const FX* fx = seq.timeline.GetEffect(i);
    if (std::string(fx->GetName()) != "Wobbler") continue;
    pictures[fx->GetParameter()] = true;
    ++wobblers;
  }
  EXPECT_GE(wobblers, 2);
  for (const auto& [name, powerOfTwo] : pictures) {
    SCOPED_TRACE(name);
    Map map;
    ASSERT_NO_THROW(map.LoadImage(name.c_str(), &pack));
    ASSERT_NE(map.GetBitmap(), nullptr);
    EXPECT_GE(map.GetWidth(), 64u);
    if (powerOfTwo) {
      EXPECT_TRUE(map.IsPowerOfTwo());
    }
  }

  // The music: named by the audio block, Ogg Vorbis of the audio block's length (44.1 kHz).
  const std::string music = seq.loader.GetMusicName();
  const Packfile* entry = pack.Find(music);
  ASSERT_NE(entry, nullptr) << music;
  const Bytes ogg(entry->GetData(), entry->GetData() + entry->GetSize());
  std::uint64_t samples = 0;
  std::uint32_t serial = 0;
  ASSERT_TRUE(LastOggPage(ogg, samples, serial));
  const TimelineBlock* audio = seq.timeline.GetBlock(static_cast<std::uint32_t>(seq.timeline.GetAudioBlock()));
  EXPECT_EQ(samples * 1000 / 44100, audio->end - audio->start);
  EXPECT_EQ(serial, 0x5A4B4954u);
}

// zephkit render draws the player's window: black letterbox bars around a lit scope, the same
// pixels on every run. Needs the test display.
TEST_F(Production, RenderDrawsTheFrameTheWindowShows) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  struct Case {
    const char* aspect;
    int scopeTop;  // first scope row from the top at 200x150
  };
  for (const Case& c : {Case{"3", 32}, Case{"1", 0}}) {
    SCOPED_TRACE(std::string("aspect ") + c.aspect);
    const std::string png = *dir / (std::string("frame") + c.aspect + ".png");
    const std::vector<std::string> args = {"render", "--pack", *packPath, "--time", "32500", "--warmup", "480",
                                           "--size", "200x150", "--aspect", c.aspect, "-o", png};
    ASSERT_EQ(Zephkit(args), 0);
    const Bytes first = ReadFile(png);
    ASSERT_EQ(Zephkit(args), 0);
    EXPECT_TRUE(first == ReadFile(png)) << "two renders of one frame differ";

    std::unique_ptr<FIBITMAP, void (*)(FIBITMAP*)> dib(FreeImage_Load(FIF_PNG, png.c_str(), 0), FreeImage_Unload);
    ASSERT_TRUE(dib);
    ASSERT_EQ(FreeImage_GetWidth(dib.get()), 200u);
    ASSERT_EQ(FreeImage_GetHeight(dib.get()), 150u);
    auto rowLight = [&](int fromTop) {
      const BYTE* line = FreeImage_GetScanLine(dib.get(), 149 - fromTop);
      int sum = 0;
      for (int i = 0; i < 200 * 3; ++i) sum += line[i];
      return sum;
    };
    if (c.scopeTop > 0) {
      EXPECT_EQ(rowLight(0), 0) << "the top bar is not black";
    }
    int lit = 0;
    for (int y = c.scopeTop; y < 150 - c.scopeTop; ++y) lit += rowLight(y) > 0;
    EXPECT_GT(lit, (150 - 2 * c.scopeTop) / 2) << "the scope is mostly black";
  }
  EXPECT_EQ(Zephkit({"render", "--pack", *packPath, "-o", *dir / "x.png"}), 2);  // no --time
  EXPECT_EQ(Zephkit({"render", "--pack", *packPath, "--time", "0", "--aspect", "4", "-o", *dir / "x.png"}), 2);
  EXPECT_EQ(Zephkit({"render", "--pack", *dir / "missing.zul", "--time", "0", "-o", *dir / "x.png"}), 1);
}

TEST(ProductionSequence, EveryModeOnTheBeatWithBothBlendFunctions) {
  LoadedSequence seq(nullptr);
  const Timeline& t = seq.timeline;
  EXPECT_GE(t.GetLength(), 90000u);

  std::map<std::string, std::set<std::uint32_t>> modes;
  const std::uint32_t beat = 500;  // 120 beats a minute
  const std::uint32_t audio = static_cast<std::uint32_t>(t.GetAudioBlock());
  for (std::uint32_t i = 0; i < t.GetBlockCount(); ++i) {
    if (i == audio) continue;
    const TimelineBlock* b = const_cast<Timeline&>(t).GetBlock(i);
    SCOPED_TRACE("block " + std::to_string(i));
    ASSERT_NE(b->effect, nullptr);
    modes[b->effect->GetName()].insert(b->mode);
    EXPECT_EQ(b->start % beat, 0u);
    EXPECT_EQ(b->end % beat, 0u);
    EXPECT_LE(b->end, t.GetLength());
    EXPECT_LE(b->mode, b->effect->GetModeCount());
    EXPECT_GT(b->level, 0.0);
    EXPECT_LE(b->level, 1.0);
    EXPECT_LE(b->fadeIn + b->fadeOut, b->end - b->start);
  }
  const std::map<std::string, std::set<std::uint32_t>> expected = {
      {"Particles", {1, 2, 3, 4, 5, 6, 7}},
      {"Grid", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"Wobbler", {1, 2, 3, 4, 5, 6, 7}},
      {"Clouds", {0}},
  };
  EXPECT_EQ(modes, expected);

  // Walk the timeline as the frame composition does: a block drawn after another is added
  // when its track differs from the previous block's, alpha-blended when it is the same.
  int additive = 0, alpha = 0;
  for (std::uint32_t now = 0; now <= t.GetLength(); now += 20) {
    std::int32_t previous = 1;
    int position = 0;
    for (std::uint32_t i = 0; i < t.GetBlockCount(); ++i) {
      const TimelineBlock* b = const_cast<Timeline&>(t).GetBlock(i);
      if (!b->effect || now < b->start || now > b->end) continue;
      if (position++ > 0) ++(b->track == previous ? alpha : additive);
      previous = b->track;
    }
    EXPECT_GT(position, 0) << "nothing on screen at " << now << " ms";
  }
  EXPECT_GT(additive, 0);
  EXPECT_GT(alpha, 0);
}

TEST(TextRaster, DrawsGlyphsInsideItsBuffer) {
  const TextRaster t = RasterText("DejaVu Sans", true, 40, "Silo");
  ASSERT_FALSE(t.coverage.empty());
  EXPECT_EQ(t.coverage.size(), static_cast<std::size_t>(t.width) * t.height);
  EXPECT_GT(t.baseline, 0);
  EXPECT_LT(t.baseline, t.height);
  int covered = 0;
  for (std::uint8_t c : t.coverage) covered += c > 128;
  EXPECT_GT(covered, 100);
  EXPECT_TRUE(RasterText("DejaVu Sans", false, 0, "x").coverage.empty());
}
