// Live authoring from a manifest's files: a changed file reloads only the effects that looked
// it up; a file that fails (a picture that does not decode, data its effect refuses) keeps the
// data it had and its failure stays on screen until a good save; a manifest that gains an entry
// serves a sequence that names a new effect; F6 makes every effect anew.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/Error.h"
#include "host/Entry.h"
#include "host/LiveContent.h"
#include "resources/Map.h"
#include "resources/Slacker.h"
#include "sequence/Registry.h"
#include "support/FakePlatform.h"
#include "support/ScratchFiles.h"
#include "support/TestEffect.h"
#include "timeline/Timeline.h"

namespace {

using zephtest::ReadText;
using zephtest::WriteText;

// Eighteen columns parted by semicolons. Block must write its fields in the same number and order.
const std::string kHeader =
    "\"Index\";\"Track\";\"Start\";\"Length\";\"Rate\";\"Locked\";\"Normalized\";\"Stretch\";\"Loop\";"
    "\"Ruler\";\"Kind\";\"FileName\";\"Stream\";\"StreamStart\";\"StreamLength\";\"FadeIn\";\"FadeOut\";\"Level\"\n";

// Only the index and the description vary: each block lies on track 1 from 0 with length 10000, so
// the blocks of a sequence all overlap. The description goes between quotes unescaped and must
// hold no quote itself.
std::string Block(int index, const std::string& description) {
  return std::to_string(index) + ";1;0;10000;1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"" + description +
         "\";0;0;10000;0;0;1\n";
}

// Loads "<name>.dat" (refusing the data "bad") and, for "Wobbler", the picture "w.jpg".
class FileEffect : public TestEffect {
 public:
  // The pack is kept as a raw pointer and read in Load, so it has to outlive the effect.
  FileEffect(const char* name, Slacker* p) : TestEffect(name, 3), pack(p) {}
  void Load(const char*) override {
    ++loads;
    if (std::string(GetName()) == "Wobbler") {
      Map picture;
      // An exception from LoadImage passes straight through, before width is set.
      picture.LoadImage("w.jpg", pack);
      width = picture.GetWidth();
      return;
    }
    const Packfile* e = pack->Find(std::string(GetName()) + ".dat");
    if (!e) throw Error("File: no data.");
    // The bytes are copied, so data still shows what this effect loaded after the pack's entry has
    // changed. Tests compare it to tell which version an effect holds.
    data = std::string(reinterpret_cast<const char*>(e->GetData()), e->GetSize());
    if (data == "bad") throw Error("File: bad data.");
  }
  Slacker* pack;
  std::string data;
  std::uint32_t width = 0;
};

// One factory serves all the names; the name alone decides in Load which entry is read. The
// parameter and the host are ignored.
std::unique_ptr<FX> MakeFile(const char* name, const char*, EffectHost*, Slacker* pack) {
  return std::make_unique<FileEffect>(name, pack);
}

class LiveContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clouds is registered but absent from the first sequence, so that a later one can bring it
    // in.
    for (const char* name : {"Grid", "Film", "Clouds", "Wobbler"}) RegisterEffectForTests(name, &MakeFile);
    Write("seq.txt", kHeader + Block(1, "FX Grid  1") + Block(2, "FX Film  1") + Block(3, "FX Wobbler  1"));
    Write("Grid.dat", "grid");
    Write("Film.dat", "film");
    Write("unused.txt", "-");
    // A real 64 x 64 picture, which gives the Wobbler its width of 64.
    std::filesystem::copy_file(ZEPH_TEST_FIXTURES "/fxparticles/flare_64x64.jpg", dir / "w.jpg");
    // One entry a line, two columns parted by a tab. The last line ends in a newline too, which
    // lets a test append an entry to the text.
    Write("manifest.txt", "seq.txt\tseq.txt\nGrid.dat\tGrid.dat\nFilm.dat\tFilm.dat\nw.jpg\tw.jpg\n"
                          "unused.txt\tunused.txt\n");
    pack.OpenManifest(dir / "manifest.txt");
    // The pack is read again after loading, by the reloads and by Entry.
    tl.KeepPackOpen(true);
    tl.LoadSequence("seq.txt", nullptr, false, &pack, nullptr);
    for (std::uint32_t i = 0; i < tl.GetEffectCount(); ++i) tl.LoadEffect(tl.GetEffect(i));
    tl.FinishLoading();
    // Made last, over a timeline already loaded, so a test's first Poll reports only what that
    // test saved.
    live = std::make_unique<LiveContent>(dir / "manifest.txt", "seq.txt", pack, tl, nullptr);
  }
  void TearDown() override {
    // Goes first, while the pack and the timeline it was given still exist.
    live.reset();
    ClearEffectsForTests();
  }
  void Write(const std::string& name, const std::string& text) { WriteText(dir / name, text); }
  // Saved as editors save: a new file renamed over the old one.
  void Save(const std::string& name, const std::string& text) {
    // The partial file lies in the same folder, so the rename replaces the old file in one step
    // and no half-written text appears under the real name.
    Write(name + ".part", text);
    std::filesystem::rename(dir / (name + ".part"), dir / name);
  }
  // Gives the first effect of that name, or null. The cast holds because every name registered
  // here is made by MakeFile.
  FileEffect* Named(const char* name) {
    for (std::uint32_t i = 0; i < tl.GetEffectCount(); ++i)
      if (std::string(tl.GetEffect(i)->GetName()) == name) return static_cast<FileEffect*>(tl.GetEffect(i));
    return nullptr;
  }
  std::string Entry(const char* name) {
    // The name must be in the pack: the result is used without a null check.
    const Packfile* e = pack.Lookup(name);
    return std::string(reinterpret_cast<const char*>(e->GetData()), e->GetSize());
  }
  std::string Lasting() const { return tl.GetLastingMessage() ? tl.GetLastingMessage() : ""; }
  std::string Message() const { return tl.GetMessage() ? tl.GetMessage() : ""; }

  FakePlatform platform;
  zephtest::CapturedStdout quiet;
  zephtest::ScratchDir dir;
  // Declared before tl and so destroyed after it, as the effects in tl point to this pack.
  Slacker pack{false};
  Timeline tl;
  std::unique_ptr<LiveContent> live;
};

TEST_F(LiveContentTest, AChangedFileReloadsOnlyTheEffectsThatUseIt) {
  FileEffect* grid = Named("Grid");
  FileEffect* film = Named("Film");
  Save("Film.dat", "film, better");
  live->Poll();
  EXPECT_EQ(Named("Grid"), grid);
  // A new address means a new effect. The old one must survive a failed load, so its replacement
  // is made beside it and cannot reuse its address.
  ASSERT_NE(Named("Film"), film);
  EXPECT_EQ(Named("Film")->data, "film, better");
  EXPECT_EQ(Message(), "Reloaded Film.dat: Film");
  EXPECT_EQ(Lasting(), "");

  live->Poll();  // nothing more changed
  EXPECT_EQ(Named("Grid"), grid);

  // One byte replaces one byte, so the file's size does not give the change away.
  Save("unused.txt", "+");
  live->Poll();
  EXPECT_EQ(Message(), "Reloaded unused.txt (not in use)");
  EXPECT_EQ(Entry("unused.txt"), "+");
}

TEST_F(LiveContentTest, AFileThatFailsKeepsItsOldDataUntilTheNextGoodSave) {
  FileEffect* wobbler = Named("Wobbler");
  ASSERT_EQ(wobbler->width, 64u);
  const std::string picture = Entry("w.jpg");
  Save("w.jpg", "not a picture");
  live->Poll();
  EXPECT_EQ(Named("Wobbler"), wobbler);
  EXPECT_EQ(Entry("w.jpg"), picture);
  EXPECT_EQ(Lasting(), "w.jpg: Map: The picture cannot be decoded.");

  FileEffect* grid = Named("Grid");
  Save("Grid.dat", "bad");
  live->Poll();
  EXPECT_EQ(Named("Grid"), grid);
  EXPECT_EQ(Entry("Grid.dat"), "grid");
  // The newer failure takes the place of the picture's message.
  EXPECT_EQ(Lasting(), "File: bad data.");

  Save("Grid.dat", "grid, fixed");
  live->Poll();
  EXPECT_EQ(Named("Grid")->data, "grid, fixed");
  EXPECT_EQ(Lasting(), "");
}

TEST_F(LiveContentTest, AManifestThatGainsAnEntryServesANewEffectOfTheSequence) {
  Write("Clouds.dat", "clouds");
  Save("manifest.txt", ReadText(dir / "manifest.txt") + "Clouds.dat\tClouds.dat\n");
  // Saved before the same Poll as the manifest: the sequence needs Clouds.dat, which only the new
  // manifest lists, so the manifest has to take effect first.
  Save("seq.txt", kHeader + Block(1, "FX Grid  1") + Block(2, "FX Clouds  0"));
  live->Poll();
  ASSERT_NE(Named("Clouds"), nullptr);
  EXPECT_EQ(Named("Clouds")->data, "clouds");
  EXPECT_EQ(Named("Film"), nullptr);
  EXPECT_EQ(Lasting(), "");

  // The new entry is watched from now on.
  FileEffect* clouds = Named("Clouds");
  Save("Clouds.dat", "rain");
  live->Poll();
  ASSERT_NE(Named("Clouds"), clouds);
  EXPECT_EQ(Named("Clouds")->data, "rain");

  // A sequence that fails is refused, the running one kept.
  Save("seq.txt", kHeader + Block(1, "FX Nonesuch  1"));
  live->Poll();
  EXPECT_NE(Named("Clouds"), nullptr);
  EXPECT_EQ(Lasting(), "LoadEDL: Unknown effect 'Nonesuch' in block 1.");
}

TEST_F(LiveContentTest, ReloadingEverythingMakesEveryEffectAnew) {
  std::vector<FX*> before;
  for (std::uint32_t i = 0; i < tl.GetEffectCount(); ++i) before.push_back(tl.GetEffect(i));
  live->ReloadAll();
  ASSERT_EQ(tl.GetEffectCount(), before.size());
  // Compared index by index, which relies on the reload keeping the order of the effects.
  for (std::uint32_t i = 0; i < tl.GetEffectCount(); ++i) EXPECT_NE(tl.GetEffect(i), before[i]);
  EXPECT_EQ(Message(), "Reloaded everything: Grid, Film, Wobbler, sequence");
  EXPECT_EQ(live->SequencePath(), dir / "seq.txt");
}

TEST(LiveContentOptions, ContentTakesAManifestInsteadOfAPack) {
  struct Case {
    std::vector<const char*> argv;
    bool ok;
    // The expected manifest path when ok is true, otherwise the expected error text.
    std::string manifestOrError;
  };
  const Case cases[] = {
      {{"zephview-dev", "--content", "out/manifest.txt"}, true, "out/manifest.txt"},
      {{"zephview-dev", "--content=m.txt", "--sequence-file", "edit.txt"}, true, "m.txt"},
      {{"zephview-dev", "--content"}, false, "--content needs a value"},
      {{"zephview-dev", "--pack", "x.zul", "--content", "m.txt"}, false, "--pack and --content exclude each other"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so no option or error carries over.
    PlayerOptions options;
    bool help = false;
    std::string error;
    const bool ok = ParseDevArguments(static_cast<int>(c.argv.size()), c.argv.data(), options, help, error);
    EXPECT_EQ(ok, c.ok) << c.manifestOrError;
    EXPECT_EQ(c.ok ? options.contentManifest : error, c.manifestOrError);
  }
}

}  // namespace
