// Live editing in the developer viewer: the sequence file is polled, a change is read once it
// has held still for a poll, a text that fails shows its error and keeps the running
// sequence, the reload key reads the file at once, and the options that select the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "host/Entry.h"
#include "host/SequenceFile.h"
#include "host/System.h"
#include "sequence/Registry.h"
#include "support/FakePlatform.h"
#include "support/ScratchFiles.h"
#include "support/TestEffect.h"
#include "timeline/Timeline.h"

namespace {

const std::string kHeader =
    "\"Index\";\"Track\";\"Start\";\"Length\";\"Rate\";\"Locked\";\"Normalized\";\"Stretch\";\"Loop\";"
    "\"Ruler\";\"Kind\";\"FileName\";\"Stream\";\"StreamStart\";\"StreamLength\";\"FadeIn\";\"FadeOut\";\"Level\"\n";

std::string Effect(const std::string& description, int start, int length) {
  return "1;1;" + std::to_string(start) + ";" + std::to_string(length) + ";1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"" +
         description + "\";0;0;" + std::to_string(length) + ";0;0;1\n";
}
const std::string kBroken = "2;1;1000;1000;1;FALSE\n";

std::unique_ptr<FX> MakeEffect(const char* name, const char*, EffectHost*, Slacker*) {
  return std::make_unique<TestEffect>(name);
}

class SequenceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"Film", "Grid"}) RegisterEffectForTests(name, &MakeEffect);
    zephtest::WriteText(path, kHeader + Effect("FX Film  1", 0, 20000));
    timeline.LoadSequenceText(zephtest::ReadText(path), nullptr, false, nullptr, nullptr);
    for (std::uint32_t i = 0; i < timeline.GetEffectCount(); ++i) timeline.GetEffect(i)->Load(nullptr);
    timeline.FinishLoading();
  }
  void TearDown() override { ClearEffectsForTests(); }

  // One poll interval later.
  void PollLater(SequenceFile& file) {
    platform.tick += SequenceFile::kPollInterval;
    file.Poll();
  }
  std::string Message() const { return timeline.GetMessage() ? timeline.GetMessage() : "(none)"; }

  FakePlatform platform;
  zephtest::ScratchDir dir;
  const std::string path = dir / "sequence.txt";
  zephtest::CapturedStdout out;
  Timeline timeline;
};

TEST_F(SequenceFileTest, AChangeIsReadOnceItHasHeldStillForOnePoll) {
  SequenceFile file(path, timeline, nullptr);
  PollLater(file);
  EXPECT_EQ(Message(), "(none)");  // the text in play counts as read

  // Half a save: the new stamp is seen, not read yet.
  zephtest::WriteText(path, kHeader + Effect("FX Film  1", 5000, 20000) + "2;1;0;10000;1");
  platform.tick += SequenceFile::kPollInterval - 1;
  file.Poll();  // too early: no look at the file
  platform.tick += 1;
  file.Poll();
  EXPECT_EQ(Message(), "(none)");
  // The save completes before the next poll: still moving, still not read.
  zephtest::WriteText(path, kHeader + Effect("FX Film  1", 5000, 20000) + Effect("FX Grid  2", 0, 10000));
  PollLater(file);
  EXPECT_EQ(Message(), "(none)");
  EXPECT_EQ(timeline.GetBlockCount(), 1u);
  // Held still for a poll: read, once.
  PollLater(file);
  EXPECT_EQ(Message(), "Sequence reloaded");
  ASSERT_EQ(timeline.GetBlockCount(), 2u);
  EXPECT_EQ(timeline.GetBlock(0)->start, 5000u);
  EXPECT_STREQ(timeline.GetBlock(1)->effect->GetName(), "Grid");
  timeline.ShowMessage(nullptr);
  PollLater(file);
  PollLater(file);
  EXPECT_EQ(Message(), "(none)");
  EXPECT_NE(out.Take().find("Sequence reloaded\n"), std::string::npos);  // printed as well
}

TEST_F(SequenceFileTest, AFailureShowsItsTextKeepsTheRunningSequenceAndWaitsForTheNextChange) {
  SequenceFile file(path, timeline, nullptr);
  FX* film = timeline.GetEffect(0);
  struct Case {
    const char* what;
    bool remove;       // the file is gone instead
    std::string text;  // else its new text
    std::string message;
  };
  const Case cases[] = {
      {"a broken line", false, kHeader + Effect("FX Film  1", 0, 20000) + kBroken,
       "LoadEDL: Line 3 has fewer than 18 values."},
      {"an unknown effect", false, kHeader + Effect("FX Sparkles  1", 0, 20000),
       "LoadEDL: Unknown effect 'Sparkles' in block 1."},
      {"the file removed", true, "", "SequenceFile: Cannot read " + path + ". (No such file or directory)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    timeline.ShowMessage(nullptr);
    if (c.remove)
      std::remove(path.c_str());
    else
      zephtest::WriteText(path, c.text);
    PollLater(file);
    PollLater(file);
    EXPECT_EQ(Message(), c.message);
    EXPECT_EQ(timeline.GetEffect(0), film);
    EXPECT_EQ(timeline.GetBlockCount(), 1u);
    EXPECT_EQ(timeline.GetBlock(0)->start, 0u);
    // Not tried again while the file stays as it is.
    timeline.ShowMessage(nullptr);
    PollLater(file);
    PollLater(file);
    EXPECT_EQ(Message(), "(none)");
  }
  // Mended: read again.
  zephtest::WriteText(path, kHeader + Effect("FX Film  1", 1000, 20000));
  PollLater(file);
  PollLater(file);
  EXPECT_EQ(Message(), "Sequence reloaded");
  EXPECT_EQ(timeline.GetBlock(0)->start, 1000u);
  EXPECT_EQ(timeline.GetEffect(0), film);
}

TEST_F(SequenceFileTest, TheViewerPollsOnEveryFrameAndF6ReadsTheFileAtOnce) {
  System::ResetLoadingFinished();
  System window("zephview", 800, 600, 32, false, &timeline);
  window.CreateMainWindow();
  HWND hwnd = window.GetWindow();
  ASSERT_NE(hwnd, nullptr);
  window.WatchSequenceFile(path);
  auto paint = [&] {
    platform.tick += SequenceFile::kPollInterval;
    window.WindowProc(hwnd, WM_PAINT, 0, 0);
  };

  zephtest::WriteText(path, kHeader + Effect("FX Grid  1", 0, 20000));
  paint();
  paint();
  EXPECT_EQ(Message(), "Sequence reloaded");
  EXPECT_STREQ(timeline.GetEffect(0)->GetName(), "Grid");

  // F6 does not wait for the polls.
  zephtest::WriteText(path, kHeader + Effect("FX Film  1", 0, 20000) + Effect("FX Grid  1", 0, 20000));
  timeline.ShowMessage(nullptr);
  window.WindowProc(hwnd, WM_KEYDOWN, 0, MakeKeyLParam(0x40, false, false, false, false));
  EXPECT_EQ(Message(), "Sequence reloaded");
  EXPECT_EQ(timeline.GetBlockCount(), 2u);

  // In a presentation run F6 is not a command.
  timeline.SetReleaseMode(true);
  zephtest::WriteText(path, kHeader + Effect("FX Film  1", 0, 20000));
  timeline.ShowMessage(nullptr);
  window.WindowProc(hwnd, WM_KEYDOWN, 0, MakeKeyLParam(0x40, false, false, false, false));
  EXPECT_EQ(Message(), "(none)");
  EXPECT_EQ(timeline.GetBlockCount(), 2u);
}

TEST(SequenceFileOptions, SequenceFileSelectsTheFileAndExcludesAPackSequence) {
  struct Case {
    std::vector<const char*> argv;
    bool ok;
    std::string fileOrError;
  };
  const Case cases[] = {
      {{"zephview-dev", "--sequence-file", "edit.txt", "--mode", "1", "--window"}, true, "edit.txt"},
      {{"zephview-dev", "--sequence-file"}, false, "--sequence-file needs a value"},
      {{"zephview-dev", "--sequence", "demo.txt", "--sequence-file", "edit.txt"}, false,
       "--sequence and --sequence-file exclude each other"},
  };
  for (const Case& c : cases) {
    PlayerOptions options;
    bool help = false;
    std::string error;
    const bool ok = ParseDevArguments(static_cast<int>(c.argv.size()), c.argv.data(), options, help, error);
    EXPECT_EQ(ok, c.ok) << c.fileOrError;
    EXPECT_EQ(c.ok ? options.sequenceFile : error, c.fileOrError);
  }
  EXPECT_NE(std::string(kDevUsage).find("--sequence-file PATH"), std::string::npos);
}

TEST(SequenceFileRead, AMissingFileRaisesItsName) {
  try {
    ReadSequenceFile("/nonexistent/edit.txt");
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "SequenceFile: Cannot read /nonexistent/edit.txt.");
  }
}

// A folder opens but is no text: its reason is given, not the C++ library's stream failure.
TEST(SequenceFileRead, AFolderRaisesItsNameAndTheReason) {
  zephtest::ScratchDir dir;
  try {
    ReadSequenceFile(dir.path.string());
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(Describe(e), "SequenceFile: Cannot read " + dir.path.string() + ". (Is a directory)");
  }
}

}  // namespace
