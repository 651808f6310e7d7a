// The subtitler effect without a window: construction, the registry, and where Load reads the
// list from.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/Error.h"
#include "fx/EffectHost.h"
#include "fxsubtitler/FXSubtitler.h"
#include "sequence/Registry.h"
#include "support/TempPack.h"

namespace {

// Exercises the subtitler with a stub host of fixed sizes and a clock that stays at zero, so no GL
// context is needed. The fixture moves the process into a new temporary directory, where a test
// may place a disk list before calling Load. Tests then tell from the loaded text, or from the
// error message, which source was used. Packs are opened by the tests and passed as raw pointers,
// so each pack must outlive the effect that reads it.
class NoWindow : public EffectHost {
 public:
  int GetWidth() const override { return 800; }
  int GetHeight() const override { return 600; }
  std::uint32_t GetScopeWidth() const override { return 800; }
  std::uint32_t GetScopeHeight() const override { return 340; }
  void RestoreScopeViewport() override {}
  std::uint32_t GetTime() const override { return 0; }
  void ShowMessage(const char*) override {}
};

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The two lists differ only in their text, so the first subtitle alone tells which source Load
// read.
const std::string kPackedList = "1\n  time: a -> b\nframes: 0 -> 10\n  text: From the pack\n";
const std::string kDiskList = "1\n  time: a -> b\nframes: 0 -> 10\n  text: From the disk\n";

// Runs each test in a fresh empty working directory.
class SubtitlerLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    previous = cwd;
    // A writable array, not a pointer to a literal, because mkdtemp replaces the six X characters
    // in place.
    char dir[] = "/tmp/zephsubtitlerXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
    ASSERT_EQ(chdir(folder.c_str()), 0);
  }
  void TearDown() override {
    // The file goes first because rmdir removes only an empty directory. In tests that wrote no
    // list the call fails harmlessly and its result is ignored.
    std::remove((folder + "/" + FXSubtitler::kDiskName).c_str());
    if (!previous.empty()) {
      EXPECT_EQ(chdir(previous.c_str()), 0);
    }
    rmdir(folder.c_str());
  }
  // Returns void because ASSERT_NE needs a function it can leave with a plain return. The name is
  // relative, so the list lands in the directory SetUp entered.
  static void WriteDiskList(const std::string& text) {
    std::FILE* f = std::fopen(FXSubtitler::kDiskName, "w");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  static std::string LoadedText(FXSubtitler& fx) {
    fx.Load(nullptr);
    // An empty list gives an empty string, so a caller's comparison fails instead of indexing past
    // the end.
    return fx.GetSubtitles().empty() ? "" : fx.GetSubtitles()[0].text;
  }

  NoWindow window;
  std::string previous, folder;
};

TEST(FXSubtitler, ConstructedAsRegistered) {
  NoWindow window;
  const std::unique_ptr<FX> fx = CreateEffect("Subtitler", " ", &window, nullptr);
  ASSERT_NE(fx, nullptr);
  ASSERT_NE(dynamic_cast<FXSubtitler*>(fx.get()), nullptr);
  EXPECT_STREQ(fx->GetName(), "Subtitler");
  EXPECT_EQ(fx->GetLength(), 85000);
  EXPECT_EQ(fx->GetModeCount(), 1u);
  EXPECT_EQ(fx->GetMode(), 1u);
  EXPECT_EQ(fx->GetAlpha(), 1.0f);
  // The static_cast relies on the dynamic_cast asserted above.
  EXPECT_EQ(static_cast<FXSubtitler*>(fx.get())->GetHost(), &window);

  try {
    FXSubtitler noHost(nullptr, nullptr);
    // FAIL records and returns, it does not throw, so the handler below sees only what the
    // constructor threw.
    FAIL() << "a null host was accepted";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "FXSubtitler: System pointer is null.");
  }
}

TEST_F(SubtitlerLoad, ThePackEntryComesFirstAndBecomesTheParameter) {
  WriteDiskList(kDiskList);
  const auto pack = OpenTempPack({{FXSubtitler::kListName, Bytes(kPackedList)}});
  ASSERT_NE(pack, nullptr);
  FXSubtitler fx(&window, pack.get());
  // A different parameter is set first, so that the check after Load proves Load replaced it.
  fx.SetParameter("something else");
  EXPECT_EQ(LoadedText(fx), "From the pack");
  EXPECT_STREQ(fx.GetParameter(), FXSubtitler::kListName);
  // Letter case does not matter to the pack.
  const auto upper = OpenTempPack({{"c:\\TRABALHO\\democode\\zephkit\\FXSUBTITLER\\exported.TXT", Bytes(kPackedList)}});
  FXSubtitler fromUpper(&window, upper.get());
  EXPECT_EQ(LoadedText(fromUpper), "From the pack");
}

TEST_F(SubtitlerLoad, TheWorkingDirectoryServesWhenThePackLacksTheList) {
  WriteDiskList(kDiskList);
  // The pack opens and holds a well-formed list under another name, so taking just any entry would
  // show "From the pack".
  const auto pack = OpenTempPack({{"other.txt", Bytes(kPackedList)}});
  ASSERT_NE(pack, nullptr);
  FXSubtitler withPack(&window, pack.get());
  EXPECT_EQ(LoadedText(withPack), "From the disk");
  FXSubtitler withoutPack(&window, nullptr);
  EXPECT_EQ(LoadedText(withoutPack), "From the disk");
  // A second Load reads the list again rather than adding to it.
  withoutPack.Load(nullptr);
  // Appending on the second Load would give 2 entries here.
  EXPECT_EQ(withoutPack.GetSubtitles().size(), 1u);
}

TEST_F(SubtitlerLoad, AListFoundNowhereFailsTheLoad) {
  const auto pack = OpenTempPack({{"other.txt", Bytes(kPackedList)}});
  ASSERT_NE(pack, nullptr);
  struct Case {
    Slacker* pack;
    const char* message;
  };
  // No disk list is written in this test, so both sources are lacking. The message depends on
  // whether the effect was given a pack.
  const Case cases[] = {{pack.get(), "FXSubtitler: File does not exist in memory."},
                        {nullptr, "FXSubtitler: File does not exist on disk."}};
  for (const Case& c : cases) {
    FXSubtitler fx(&window, c.pack);
    try {
      fx.Load(nullptr);
      // ADD_FAILURE lets the loop go on to the second case, where FAIL would end the test.
      ADD_FAILURE() << "loaded without a list: " << c.message;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_TRUE(fx.GetSubtitles().empty());
  }
}

TEST_F(SubtitlerLoad, AnEmptyOrUnreadableListLoadsWithNothingToShow) {
  const auto pack = OpenTempPack({{FXSubtitler::kListName, Bytes("not a subtitle list")}});
  ASSERT_NE(pack, nullptr);
  FXSubtitler fx(&window, pack.get());
  // Unlike a missing list, one that is present but yields no entries does not make Load throw.
  fx.Load(nullptr);
  EXPECT_TRUE(fx.GetSubtitles().empty());
  fx.Render(1000);  // draws nothing, makes no text call without fonts

  fx.Reset();
  EXPECT_EQ(fx.GetHost(), nullptr);
  EXPECT_EQ(fx.GetPack(), nullptr);
}

}  // namespace
