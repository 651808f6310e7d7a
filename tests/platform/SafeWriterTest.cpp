// SafeWriter: what each kind of target gets (a file replaced, a link written through, a FIFO and
// devices in place, folders, read-only files and missing folders refused), and that a failure
// at any step leaves the old file byte for byte as it was and no temporary file beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Error.h"
#include "platform/SafeWriter.h"
#include "support/ScratchFiles.h"
#include "support/SmallDisk.h"

namespace {

namespace fs = std::filesystem;
using zephtest::ReadText;
using zephtest::ScratchDir;
using zephtest::WriteText;
using zephtest::FileMode;
using zephtest::FolderNames;

const std::string kOld = "the old contents, which must survive a failure\n";
const std::string kNew = "new data\n";

// The message a program's edge shows for the failure of writing `data` to `path` ("" when it
// was written).
std::string WriteFails(const std::string& path, const std::string& data = kNew) {
  try {
    WriteFileSafely(path, data.data(), data.size());
    return "";
  } catch (const Error& e) {
    return Describe(e);
  }
}

struct ClearFault {
  ~ClearFault() { SafeWriter::SetFault(nullptr); }
};

TEST(SafeWriter, EachKindOfTargetGetsWhatCpWouldDo) {
  ScratchDir dir;
  fs::create_directory(dir.path / "real");
  fs::create_directory(dir.path / "folder");
  WriteText(dir / "real/pack.zul", kOld);
  ::chmod((dir / "real/pack.zul").c_str(), 0640);
  fs::create_symlink("real/pack.zul", dir.path / "link.zul");        // relative, from another folder
  fs::create_symlink(dir / "link.zul", dir.path / "chain.zul");      // a link to a link
  fs::create_symlink("nothing-here", dir.path / "dangling.zul");
  WriteText(dir / "locked.zul", kOld);
  ::chmod((dir / "locked.zul").c_str(), 0444);

  struct Case {
    std::string what, path, error;  // error: "" when it is written
  } cases[] = {
      {"a new file", dir / "new.zul", ""},
      {"an old file", dir / "real/pack.zul", ""},
      {"a link: the file it points to", dir / "link.zul", ""},
      {"a link to a link", dir / "chain.zul", ""},
      {"a link to nothing", dir / "dangling.zul",
       dir / "dangling.zul" + ": SafeWriter: Not writing through a dangling symbolic link."},
      {"a folder", dir / "folder", dir / "folder" + ": SafeWriter: Cannot write the file. (Is a directory)"},
      {"a read-only file, also for root", dir / "locked.zul",
       dir / "locked.zul" + ": SafeWriter: Cannot write the file. (Permission denied)"},
      {"a missing folder", dir / "gone/x.zul",
       dir / "gone/x.zul" + ": SafeWriter: Cannot create the file. (No such file or directory)"},
      {"a full device, in place", "/dev/full",
       "/dev/full: SafeWriter: Cannot write the file. (No space left on device)"},
      {"an empty device, in place", "/dev/null", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WriteFails(c.path), c.error);
  }
  EXPECT_EQ(ReadText(dir / "new.zul"), kNew);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(FileMode(dir / "new.zul"), 0666 & ~mask);  // as a plain create makes it
  // Written through both links: one file, its bits kept, the links still links.
  EXPECT_EQ(ReadText(dir / "real/pack.zul"), kNew);
  EXPECT_EQ(FileMode(dir / "real/pack.zul"), 0640u);
  EXPECT_TRUE(fs::is_symlink(dir.path / "link.zul"));
  EXPECT_TRUE(fs::is_symlink(dir.path / "chain.zul"));
  EXPECT_FALSE(fs::exists(dir.path / "nothing-here"));
  EXPECT_EQ(ReadText(dir / "locked.zul"), kOld);
  EXPECT_TRUE(fs::is_character_file("/dev/full"));  // never replaced, not even as root
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // No temporary file anywhere.
  EXPECT_EQ(FolderNames(dir.path), (std::vector<std::string>{"chain.zul", "dangling.zul", "folder", "link.zul", "locked.zul",
                                                        "new.zul", "real"}));
  EXPECT_EQ(FolderNames(dir.path / "real"), std::vector<std::string>{"pack.zul"});
  EXPECT_TRUE(fs::is_empty(dir.path / "folder"));
}

TEST(SafeWriter, AFifoIsWrittenInPlace) {
  ScratchDir dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] { got = ReadText(fifo); });
  EXPECT_EQ(WriteFails(fifo), "");
  reader.join();
  EXPECT_EQ(got, kNew);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(FolderNames(dir.path), std::vector<std::string>{"pipe"});
}

TEST(SafeWriter, DescriptorsAreWrittenInPlace) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  {
    SafeWriter out("/dev/fd/" + std::to_string(ends[1]));
    EXPECT_EQ(out.GetKind(), SafeWriter::Kind::Stream);
    EXPECT_FALSE(out.Seekable());
    out.Write("abc", 3);
    out.Commit();
  }
  {
    SafeWriter out(ends[1], "the pipe");
    out.Write("def", 3);
    out.Commit();
  }
  char buffer[8] = {};
  EXPECT_EQ(::read(ends[0], buffer, sizeof buffer), 6);
  EXPECT_STREQ(buffer, "abcdef");
  // Not closed by the writer: the descriptor still takes data.
  EXPECT_EQ(::write(ends[1], "g", 1), 1);
  ::close(ends[0]);
  ::close(ends[1]);

  // A descriptor that cannot be written: standard output is named as such.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  SafeWriter out(full, "standard output");
  EXPECT_THROW(out.Write("x", 1), Error);
  try {
    SafeWriter again(full, "standard output");
    again.Write("x", 1);
  } catch (const Error& e) {
    EXPECT_EQ(Describe(e), "cannot write to standard output (No space left on device)");
  }
  ::close(full);
}

// A failure at any step: the old file is exactly as it was, and nothing is left beside it.
TEST(SafeWriter, AFailedStepLeavesTheOldFile) {
  ClearFault clear;
  const struct {
    SafeWriter::Step step;
    int error;
    const char* text;
  } cases[] = {
      {SafeWriter::Step::Open, EMFILE, "SafeWriter: Cannot create the file. (Too many open files)"},
      {SafeWriter::Step::Write, ENOSPC, "SafeWriter: Cannot write the file. (No space left on device)"},
      {SafeWriter::Step::Sync, EIO, "SafeWriter: Cannot write the file. (Input/output error)"},
      {SafeWriter::Step::Rename, EXDEV, "SafeWriter: Cannot replace the file. (Invalid cross-device link)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ScratchDir dir;
    const std::string path = dir / "keep.png";
    WriteText(path, kOld);
    SafeWriter::SetFault([&c](SafeWriter::Step step) { return step == c.step ? c.error : 0; });
    EXPECT_EQ(WriteFails(path, std::string(100000, 'n')), path + ": " + c.text);
    SafeWriter::SetFault(nullptr);
    EXPECT_EQ(ReadText(path), kOld);
    EXPECT_EQ(FolderNames(dir.path), std::vector<std::string>{"keep.png"});
  }
}

// The streaming form: the data appears under the name only at Commit; a writer dropped without
// it (an exception on the way) leaves nothing; a failed write is raised again by Commit.
TEST(SafeWriter, StreamingAppearsOnlyAtCommit) {
  ClearFault clear;
  ScratchDir dir;
  const std::string path = dir / "video.avi";
  {
    SafeWriter out(path);
    EXPECT_EQ(out.GetKind(), SafeWriter::Kind::Replace);
    EXPECT_TRUE(out.Seekable());
    EXPECT_EQ(out.TemporaryPath().rfind(path + ".part-", 0), 0u) << out.TemporaryPath();
    out.Write("0123456789", 10);
    EXPECT_EQ(out.TrySeek(2, SEEK_SET), 2);
    EXPECT_EQ(out.TryWrite("ab", 2), 0);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::exists(out.TemporaryPath()));
    out.Commit();
    EXPECT_TRUE(out.TemporaryPath().empty());
  }
  EXPECT_EQ(ReadText(path), "01ab456789");

  std::string temporary;
  try {
    SafeWriter out(path);
    temporary = out.TemporaryPath();
    out.Write("half", 4);
    throw std::runtime_error("drawing failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_EQ(ReadText(path), "01ab456789");

  SafeWriter out(path);
  SafeWriter::SetFault([](SafeWriter::Step step) { return step == SafeWriter::Step::Write ? ENOSPC : 0; });
  EXPECT_EQ(out.TryWrite("x", 1), ENOSPC);
  SafeWriter::SetFault(nullptr);
  EXPECT_EQ(out.TryWrite("y", 1), ENOSPC);  // the first failure sticks
  EXPECT_THROW(out.Commit(), Error);
  EXPECT_EQ(ReadText(path), "01ab456789");
  EXPECT_EQ(FolderNames(dir.path), std::vector<std::string>{"video.avi"});
}

// A real full file system (a small tmpfs, as root): the kernel's ENOSPC, the old file kept.
TEST(SafeWriter, AFullFileSystemLeavesTheOldFile) {
  zephtest::SmallDisk disk(64 * 1024);
  if (!disk.Ok()) GTEST_SKIP() << disk.Why();
  const std::string path = disk / "keep.png";
  WriteText(path, kOld);
  disk.Fill();
  EXPECT_EQ(WriteFails(path, std::string(200000, 'n')),
            path + ": SafeWriter: Cannot write the file. (No space left on device)");
  EXPECT_EQ(ReadText(path), kOld);
  EXPECT_EQ(FolderNames(disk.Path()), (std::vector<std::string>{"filler", "keep.png"}));
}

}  // namespace
