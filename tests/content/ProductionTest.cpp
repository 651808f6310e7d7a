// The default production: built twice it is the same pack byte for byte; the pack holds every
// entry the player and the effects look up, and each decodes as the effect reads it (pictures,
// film frames, story pictures, subtitles, galaxy files, wavelet videos); the music is the
// length the sequence expects; the sequence uses all eleven effects and every mode of each,
// on the beat and on the music's sections, with both blend functions.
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

#include "../../content/generator/Music.h"
#include "../resources/PackTestUtil.h"
#include "ase/ASELoader.h"
#include "fx/EffectHost.h"
#include "fx/FX.h"
#include "fxfilm/FXFilm.h"
#include "fxgrid/FXGrid.h"
#include "fxnbody/FXNbody.h"
#include "fxnbody/Galaxies.h"
#include "fxparticles/FXParticles.h"
#include "fxstory/FXStory.h"
#include "fxsubtitler/FXSubtitler.h"
#include "fxsubtitler/Subtitles.h"
#include "wavelet/Daw.h"
#include "wavelet/Wavelet.h"
#include "platform/TextRaster.h"
#include "resources/Map.h"
#include "resources/Slacker.h"
#include "scene/Scene.h"
#include "sequence/EDLLoader.h"
#include "timeline/Timeline.h"

using namespace packtest;

extern char** environ;

// fontconfig never frees a few bytes of its parsed configuration (text rasterising uses it).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

const std::string kTool = ZEPH_BIN_DIR "/zephkit";
const std::string kSequenceSource = ZEPH_TEST_FIXTURES "/../../content/qor.txt";
const std::string kBuildScript = ZEPH_TEST_FIXTURES "/../../content/build-production.sh";
const std::string kBuiltPack = ZEPH_BIN_DIR "/ZUL-Silo.zul";
const char kSequenceEntry[] = "C:\\Trabalho\\democode\\zephkit\\demos\\qor.txt";
const char kLoadingEntry[] = "C:\\Trabalho\\demodata\\images\\QOR\\Loading\\Silo.jpg";

// Runs a program with the arguments (no shell), its output thrown away; returns the exit status.
int Run(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> all{program};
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
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int ws = 0;
    waitpid(pid, &ws, 0);
    status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return status;
}
int Zephkit(const std::vector<std::string>& args) { return Run(kTool, args); }

// Builds the production as the build does (generate, draw and encode the videos, pack) into
// dir/files and dir/ZUL-Silo.zul.
std::string BuildProduction(const ScratchDir& dir) {
  const std::string files = dir / "files", pack = dir / "ZUL-Silo.zul";
  EXPECT_EQ(Run("/bin/bash", {kBuildScript, kTool, kSequenceSource, files, pack}), 0);
  return pack;
}

bool Exists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// The bytes of a pack entry.
Bytes EntryBytes(Slacker& pack, const std::string& name) {
  const Packfile* entry = pack.Find(name);
  if (!entry || !entry->GetData()) return {};
  return Bytes(entry->GetData(), entry->GetData() + entry->GetSize());
}

// Sanitizer builds draw the videos' frames many times slower: there the tests read the pack
// the build made, and the plain build alone checks that a second build gives the same bytes.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif

// One pack built for all tests of this file.
class Production : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new ScratchDir;
    packPath = new std::string(kSanitizerBuild && Exists(kBuiltPack) ? kBuiltPack : BuildProduction(*dir));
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

// A window for effects that insist on one (the sequence only constructs them here).
class WindowlessHost : public EffectHost {
 public:
  int GetWidth() const override { return 800; }
  int GetHeight() const override { return 600; }
  std::uint32_t GetScopeWidth() const override { return 800; }
  std::uint32_t GetScopeHeight() const override { return 340; }
  void RestoreScopeViewport() override {}
  std::uint32_t GetTime() const override { return 0; }
  void ShowMessage(const char*) override {}
};

// The sequence as the player reads it, without opening the music.
struct LoadedSequence {
  WindowlessHost host;
  Timeline timeline;
  EDLLoader loader;
  explicit LoadedSequence(Slacker* pack) {
    loader.SetOpenMusic(false);
    loader.SetConsole(PerlHost::Console::StdErr);
    loader.LoadEDL(pack ? kSequenceEntry : kSequenceSource.c_str(), &timeline, pack, &host);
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

// The pack the build made from the same sources is the other build (a second one is made
// here when the build has not made one).
TEST_F(Production, BuildingTwiceGivesTheSamePack) {
  if (*packPath == kBuiltPack) GTEST_SKIP() << "sanitizer build: the plain build compares two builds";
  std::unique_ptr<ScratchDir> second;
  std::string again = kBuiltPack;
  if (!Exists(again)) {
    second = std::make_unique<ScratchDir>();
    again = BuildProduction(*second);
  }
  const Bytes a = ReadFile(*packPath), b = ReadFile(again);
  ASSERT_GT(a.size(), 1000000u);
  EXPECT_LT(a.size(), 40u * 1024 * 1024);
  EXPECT_TRUE(a == b) << "two builds of the production differ (" << again << ")";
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

  // The film: 130 frames of one size.
  std::uint32_t filmWidth = 0, filmHeight = 0;
  for (std::uint32_t i = 1; i <= 130; ++i) {
    SCOPED_TRACE(FXFilm::FrameName(i));
    Map map;
    ASSERT_NO_THROW(map.LoadImage(FXFilm::FrameName(i).c_str(), &pack));
    ASSERT_NE(map.GetBitmap(), nullptr);
    if (i == 1) {
      filmWidth = map.GetWidth();
      filmHeight = map.GetHeight();
    }
    EXPECT_EQ(map.GetWidth(), filmWidth);
    EXPECT_EQ(map.GetHeight(), filmHeight);
  }
  EXPECT_GE(filmWidth, 256u);
  // The story's six pictures, powers of two.
  for (const char* name : story::kPictureNames) {
    SCOPED_TRACE(name);
    Map map;
    ASSERT_NO_THROW(map.LoadImage(name, &pack));
    ASSERT_NE(map.GetBitmap(), nullptr);
    EXPECT_TRUE(map.IsPowerOfTwo());
  }

  // The subtitles: entries of several words, each shown at the middle of its frames.
  const Bytes listBytes = EntryBytes(pack, FXSubtitler::kListName);
  const std::vector<subtitles::Subtitle> list =
      subtitles::ReadSubtitles(std::string_view(reinterpret_cast<const char*>(listBytes.data()), listBytes.size()));
  ASSERT_GE(list.size(), 4u);
  EXPECT_LE(list.size(), subtitles::kSearchedEntries);
  for (const subtitles::Subtitle& entry : list) {
    SCOPED_TRACE(entry.text);
    EXPECT_NE(entry.text.find(' '), std::string::npos);
    EXPECT_LT(entry.firstFrame, entry.lastFrame);
    EXPECT_EQ(subtitles::FindSubtitle(list, static_cast<std::uint32_t>(entry.firstFrame + entry.lastFrame) / 2),
              &entry);
  }

  // The six galaxy files: read as the n-body effect reads them, two galaxies of bodies each.
  for (std::uint32_t n = 1; n <= FXNbody::kDataFileCount; ++n) {
    SCOPED_TRACE(FXNbody::PackDataName(n));
    const Bytes text = EntryBytes(pack, FXNbody::PackDataName(n));
    ASSERT_FALSE(text.empty());
    nbody::GalaxyData data;
    ASSERT_NO_THROW(data = nbody::ParseGalaxyData(std::string(text.begin(), text.end()), FXNbody::PackDataName(n)));
    for (int g = 0; g < 2; ++g) {
      EXPECT_GE(data.rings[g], 2);
      EXPECT_GT(data.bodiesPerRing[g], 0);
    }
  }

  // The wavelet videos the sequence names: every frame decodes to a picture that is not black.
  int videos = 0;
  for (std::uint32_t i = 0; i < seq.timeline.GetEffectCount(); ++i) {
    const FX* fx = seq.timeline.GetEffect(i);
    if (std::string(fx->GetName()) != "Wavelet") continue;
    SCOPED_TRACE(fx->GetParameter());
    ++videos;
    const Bytes daw = EntryBytes(pack, fx->GetParameter());
    DawVideo video;
    ASSERT_NO_THROW(video = ParseDAW(daw.data(), daw.size()));
    ASSERT_GE(video.frameCount, 2u);
    Wavelet decoder(video.width, video.height);
    decoder.SetConsole(nullptr);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(video.width) * video.height * 4);
    for (const DawFrame& frame : video.frames) {
      ASSERT_NO_THROW(decoder.DecompressFrame(frame));
      decoder.InverseTransform();
      decoder.ToPixels(pixels.data(), video.width * 4);
      std::uint64_t light = 0;
      for (std::size_t p = 0; p < pixels.size(); p += 4) light += pixels[p] + pixels[p + 1] + pixels[p + 2];
      EXPECT_GT(light / (pixels.size() / 4), 4u) << "a black frame";
    }
  }
  EXPECT_GE(videos, 2);

  // The 3D scenes: each loads, and its blocks show every one of its cameras (mode N shows
  // camera N).
  std::map<const FX*, std::set<std::uint32_t>> sceneModes;
  for (std::uint32_t i = 0; i < seq.timeline.GetBlockCount(); ++i) {
    const TimelineBlock* b = seq.timeline.GetBlock(i);
    if (b->effect && std::string(b->effect->GetName()).rfind("Player", 0) == 0) sceneModes[b->effect].insert(b->mode);
  }
  EXPECT_GE(sceneModes.size(), 9u);
  for (const auto& [fx, used] : sceneModes) {
    SCOPED_TRACE(fx->GetParameter());
    Scene scene;
    ASELoader loader;
    loader.SetConsole(PerlHost::Console::StdErr);
    ASSERT_NO_THROW(loader.LoadASE(fx->GetParameter(), &scene, &pack));
    std::set<std::uint32_t> cameras;
    for (std::uint32_t c = 1; c <= scene.cameraCount; ++c) cameras.insert(c);
    EXPECT_EQ(used, cameras);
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
// pixels on every run, on the test display and without one.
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
    // With no display server to talk to, the frame is drawn off-screen: the same bytes.
    std::vector<std::string> headless = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", kTool};
    headless.insert(headless.end(), args.begin(), args.end());
    ASSERT_EQ(::Run("/usr/bin/env", headless), 0);
    EXPECT_TRUE(first == ReadFile(png)) << "the frame drawn without a display differs";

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
  EXPECT_GE(t.GetLength(), 180000u);
  EXPECT_EQ(t.GetLength(), content::kMusicLengthMs - 4000);

  std::map<std::string, std::set<std::uint32_t>> modes;
  std::set<std::uint32_t> cuts;  // block starts and ends
  const std::uint32_t beat = 500;  // 120 beats a minute
  const std::uint32_t audio = static_cast<std::uint32_t>(t.GetAudioBlock());
  for (std::uint32_t i = 0; i < t.GetBlockCount(); ++i) {
    if (i == audio) continue;
    const TimelineBlock* b = const_cast<Timeline&>(t).GetBlock(i);
    SCOPED_TRACE("block " + std::to_string(i));
    ASSERT_NE(b->effect, nullptr);
    modes[b->effect->GetName()].insert(b->mode);
    cuts.insert(b->start);
    cuts.insert(b->end);
    EXPECT_EQ(b->start % beat, 0u);
    EXPECT_EQ(b->end % beat, 0u);
    EXPECT_LE(b->end, t.GetLength());
    // (A scene's modes are its cameras, known once it is loaded: the pack test checks them.)
    if (std::string(b->effect->GetName()).rfind("Player", 0) != 0) {
      EXPECT_LE(b->mode, b->effect->GetModeCount());
    }
    EXPECT_GT(b->level, 0.0);
    EXPECT_LE(b->level, 1.0);
    EXPECT_LE(b->fadeIn + b->fadeOut, b->end - b->start);
  }
  const std::map<std::string, std::set<std::uint32_t>> expected = {
      {"Particles", {1, 2, 3, 4, 5, 6, 7}},
      {"Grid", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"Wobbler", {1, 2, 3, 4, 5, 6, 7}},
      {"Clouds", {0}},
      {"Nbody", {1, 2, 3, 4, 5, 6}},
      {"Film", {1}},
      {"Subtitler", {1}},
      {"Story", {1, 2, 3, 4}},
      {"Wavelet", {1}},
  };
  const std::size_t players = modes.erase("Player"), productionPlayers = modes.erase("Player_QOR");
  EXPECT_EQ(modes, expected);
  EXPECT_EQ(players + productionPlayers, 2u) << "no 3D scenes in the sequence";
  int playerScenes = 0, productionScenes = 0;
  for (std::uint32_t i = 0; i < t.GetEffectCount(); ++i) {
    const std::string name = const_cast<Timeline&>(t).GetEffect(i)->GetName();
    playerScenes += name == "Player";
    productionScenes += name == "Player_QOR";
  }
  EXPECT_GE(playerScenes, 3);
  EXPECT_GE(productionScenes, 6);

  // The picture changes where the music does: on the first bar of every section.
  for (const content::MusicSection& section : content::kMusicSections) {
    const std::uint32_t at = static_cast<std::uint32_t>(section.firstBar) * content::kBarMs;
    EXPECT_TRUE(cuts.count(at)) << "no cut at " << section.name << " (" << at << " ms)";
  }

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
