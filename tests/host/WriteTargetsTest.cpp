// What the viewer's two writing commands do with each kind of target in the current folder: the
// F4 screenshot takes the first name under which nothing is (a FIFO, a folder or a dangling link
// takes a name too) and says in the status message why a save failed; the F5 render replaces
// an old zephview.avi keeping its bits, writes through a link and into a FIFO, and refuses a
// read-only file, a folder and a full or missing folder with the file and the reason, leaving
// what was there as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/Error.h"
#include "host/System.h"
#include "support/FakePlatform.h"
#include "support/GlContext.h"
#include "support/ScratchFiles.h"
#include "support/SmallDisk.h"
#include "support/TestEffect.h"
#include "timeline/Timeline.h"

namespace {

namespace fs = std::filesystem;
using zephtest::ReadText;
using zephtest::WriteText;
using zephtest::FolderNames;

const std::string kOld = "an old file, which a failure must leave as it is\n";

// The Render AVI dialog answered with mpeg4 at full size; the progress never cancels.
class AnsweringPlatform : public FakePlatform {
 public:
  int ShowRenderAviDialog(RenderAviChoice* choice) override {
    choice->encoder = "mpeg4";
    choice->sizePercent = 100;
    return 1;
  }
  bool OpenProgressDialog(int, int) override { return true; }
  bool UpdateProgressDialog(int) override { return true; }
  void CloseProgressDialog() override {}
};

class ViewerWriteTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.Ok()) GTEST_SKIP() << gl.Why();
    auto fx = std::make_unique<TestEffect>("A", 3);
    FX* effect = fx.get();
    timeline.AddEffect(std::move(fx));
    timeline.AllocateBlocks(1);
    timeline.GetBlock(0)->Set(effect, 0, 0, 1, 0, 500, 0, 500);  // half a second: 12 frames
    timeline.SetLength(500);
    timeline.SetScope(3, 320, 240);
  }
  std::string Message() const { return timeline.GetMessage() ? timeline.GetMessage() : "(none)"; }
  // F5 on the whole timeline; the failure's text as the error box shows it ("" for none).
  std::string RenderFails() {
    try {
      system.RenderAvi(nullptr);
      return "";
    } catch (const Error& e) {
      return Describe(e);
    }
  }
  bool GoodVideo(const std::string& bytes) const { return bytes.rfind("RIFF", 0) == 0 && bytes.size() > 1000; }

  gltest::GlContext gl{320, 240};
  zephtest::ScratchDir dir;
  zephtest::ChangeDir cd{dir.path};
  AnsweringPlatform platform;  // installed after the GL window: the context stays current
  Timeline timeline;
  System system{"zephview", 320, 240, 32, false, &timeline};
};

TEST_F(ViewerWriteTargets, ScreenshotsPassOverWhateverHasTheNameAndSayWhyASaveFailed) {
  ASSERT_EQ(::mkfifo("zephview-01.jpg", 0600), 0);  // opening it to read would wait for a writer
  fs::create_directory("zephview-02.jpg");
  fs::create_symlink("nowhere.jpg", "zephview-03.jpg");
  WriteText("zephview-04.jpg", kOld);
  ::chmod("zephview-04.jpg", 0444);
  system.TakeScreenshot();
  EXPECT_EQ(Message(), "Screenshot: zephview-05.jpg");
  EXPECT_EQ(ReadText("zephview-05.jpg").rfind("\xFF\xD8\xFF", 0), 0u);  // a JPEG
  EXPECT_TRUE(fs::is_fifo("zephview-01.jpg"));
  EXPECT_TRUE(fs::is_empty("zephview-02.jpg"));
  EXPECT_FALSE(fs::exists("nowhere.jpg"));
  EXPECT_EQ(ReadText("zephview-04.jpg"), kOld);

  {
    SCOPED_TRACE("the current folder removed");
    zephtest::ScratchDir gone;
    zephtest::ChangeDir into(gone.path);
    fs::remove(gone.path);
    system.TakeScreenshot();
    EXPECT_EQ(Message(),
              "Screenshot failed: zephview-01.jpg: SafeWriter: Cannot create the file. (No such file or directory)");
    fs::create_directory(gone.path);  // for the folder's own clean-up
  }
  {
    SCOPED_TRACE("a full file system");
    zephtest::SmallDisk disk(64 * 1024);
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    zephtest::ChangeDir into(disk.Path());
    disk.Fill();
    system.TakeScreenshot();
    EXPECT_EQ(Message(),
              "Screenshot failed: zephview-01.jpg: SafeWriter: Cannot write the file. (No space left on device)");
    EXPECT_EQ(FolderNames(disk.Path()), std::vector<std::string>{"filler"});
  }
  EXPECT_EQ(platform.CountCalls("MessageBox"), 0);
}

TEST_F(ViewerWriteTargets, RenderAviOverEveryKindOfTarget) {
  const std::string file = "zephview.avi";
  {
    SCOPED_TRACE("an old file: replaced, its bits kept");
    WriteText(file, kOld);
    ::chmod(file.c_str(), 0640);
    EXPECT_EQ(RenderFails(), "");
    EXPECT_TRUE(GoodVideo(ReadText(file)));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(FolderNames(dir.path), std::vector<std::string>{file});
    fs::remove(file);
  }
  {
    SCOPED_TRACE("a symbolic link: the file it points to is written");
    fs::create_directory("videos");
    WriteText("videos/real.avi", kOld);
    fs::create_symlink("videos/real.avi", file);
    EXPECT_EQ(RenderFails(), "");
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_TRUE(GoodVideo(ReadText("videos/real.avi")));
    EXPECT_EQ(FolderNames(dir.path / "videos"), std::vector<std::string>{"real.avi"});
    fs::remove(file);
    fs::remove_all("videos");
  }
  {
    SCOPED_TRACE("a FIFO: written in place");
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = ReadText(dir / file); });
    EXPECT_EQ(RenderFails(), "");
    reader.join();
    EXPECT_TRUE(GoodVideo(got));
    EXPECT_TRUE(fs::is_fifo(file));
    fs::remove(file);
  }
  const std::string opening =
      "zephview.avi: System: Error opening AVI file for writing. (creating the file: SafeWriter: ";
  {
    SCOPED_TRACE("a read-only file: refused, also for root");
    WriteText(file, kOld);
    ::chmod(file.c_str(), 0444);
    EXPECT_EQ(RenderFails(), opening + "Cannot write the file. (Permission denied))");
    EXPECT_EQ(ReadText(file), kOld);
    fs::remove(file);
  }
  {
    SCOPED_TRACE("a folder: refused");
    fs::create_directory(file);
    EXPECT_EQ(RenderFails(), opening + "Cannot write the file. (Is a directory))");
    EXPECT_TRUE(fs::is_empty(file));
    fs::remove(file);
  }
  EXPECT_TRUE(fs::is_empty(dir.path)) << ::testing::PrintToString(FolderNames(dir.path));
  {
    SCOPED_TRACE("the current folder removed");
    zephtest::ScratchDir gone;
    zephtest::ChangeDir into(gone.path);
    fs::remove(gone.path);
    EXPECT_EQ(RenderFails(), opening + "Cannot create the file. (No such file or directory))");
    fs::create_directory(gone.path);
  }
  EXPECT_EQ(timeline.GetWindowWidth(), 320u);  // the window is back to its size after each
  {
    SCOPED_TRACE("a full file system");
    zephtest::SmallDisk disk(64 * 1024);
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    zephtest::ChangeDir into(disk.Path());
    WriteText(file, kOld);
    disk.Fill();
    const std::string failure = RenderFails();
    EXPECT_EQ(failure.rfind("zephview.avi: System: Error ", 0), 0u) << failure;
    EXPECT_NE(failure.find("No space left on device"), std::string::npos) << failure;
    EXPECT_EQ(ReadText(file), kOld);
    EXPECT_EQ(FolderNames(disk.Path()), (std::vector<std::string>{"filler", file}));
  }
}

}  // namespace
