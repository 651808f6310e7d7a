// Every zephkit command that writes a file, run as a real program against each kind of target:
// a new file, an old one (replaced, its permission bits kept), a symbolic link (the file it
// points to is written, the link stays), a FIFO (written in place), a read-only file, a folder
// and a missing folder (refused, nothing changed), a full file system (a small tmpfs, as root:
// the system's reason, the old file byte for byte as it was, nothing left beside it), and
// standard output ("-o -", and a standard output that cannot be written).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <FreeImage.h>

#include "ToolRun.h"
#include "support/ScratchFiles.h"
#include "support/SmallDisk.h"

namespace {

namespace fs = std::filesystem;
using zephtest::ReadText;
using zephtest::RunProgram;
using zephtest::ScratchDir;
using zephtest::SmallDisk;
using zephtest::WriteText;
using zephtest::FileMode;
using zephtest::FolderNames;

// Only the Render and Capture tests read this pack; both skip themselves when the build has not
// made it.
const std::string kPack = ZEPH_BIN_DIR "/ZUL-Silo.zul";
// Written to a target before the tool runs, so a test can tell three outcomes apart: this text
// untouched after a refusal, the new output's first bytes after a success, and anything else for a
// half-written file.
const std::string kOld = "the old file, which a failure must leave as it is\n";

// An empty DISPLAY counts as none, just like an unset one, so the tests that draw are skipped in
// both cases.
bool HaveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

// A command that writes one file, given its output path.
struct Command {
  // The tests of single outputs build one of these and pass it to CheckEveryTarget. An empty magic
  // makes Good fail, so a command without one can only go through RunTool, as the extra cases in
  // Render do.
  std::string name;
  std::string extension;                                      // of the output file
  std::function<std::vector<std::string>(const std::string&)> args;  // zephkit's arguments
  std::string magic;  // the first bytes of a good output
};

// The inputs the commands read: a small file, a pack, a picture and a video made of it.
class Inputs {
 public:
  // The order matters: a.txt and a.png must be on disk before the tool packs the one and encodes
  // the other. Every test gets its own set, because googletest builds a new fixture object for
  // each test.
  Inputs() {
    WriteText(dir / "a.txt", "alpha\n");
    FIBITMAP* dib = FreeImage_Allocate(16, 16, 24);
    for (int y = 0; y < 16; ++y) {
      // A 24-bit row of 16 pixels is 48 bytes, so x counts bytes and not pixels.
      BYTE* line = FreeImage_GetScanLine(dib, y);
      // The cast wraps: the last byte of the last row is 47 * 5 + 15 * 9 = 370, stored as 114. The
      // picture therefore has both slopes and jumps.
      for (int x = 0; x < 48; ++x) line[x] = static_cast<BYTE>(x * 5 + y * 9);
    }
    FreeImage_Save(FIF_PNG, dib, (dir / "a.png").c_str(), 0);
    FreeImage_Unload(dib);
    Expect({tooltest::kTool, "pack", "create", dir / "in.zul", "x=" + (dir / "a.txt")});
    Expect({tooltest::kTool, "daw", "encode", "-o", dir / "in.daw", dir / "a.png"});
  }
  std::string operator/(const std::string& name) const { return dir / name; }

 private:
  // A function of its own because ASSERT_EQ returns from the function it stands in, which must
  // return void; a constructor cannot hold it. A failure is recorded and leaves only this
  // function, so the constructor goes on.
  static void Expect(const std::vector<std::string>& argv) {
    const auto r = RunProgram(argv);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  ScratchDir dir;
};

// Compares the first bytes only, since the rest of an output may differ between commands and runs.
// The check for an empty magic is needed because an empty prefix would match any bytes, also those
// of an empty file.
bool Good(const Command& c, const std::string& bytes) {
  return !c.magic.empty() && bytes.rfind(c.magic, 0) == 0 && bytes != kOld;
}

// Puts the tool's path before the command's own arguments and waits for the run, so the caller can
// look at the target as soon as this returns.
zephtest::RunResult RunTool(const Command& c, const std::string& out) {
  std::vector<std::string> argv = c.args(out);
  argv.insert(argv.begin(), tooltest::kTool);
  return RunProgram(argv);
}

// The run failed, saying the file and the system's reason.
void ExpectRefused(const zephtest::RunResult& r, const std::string& out, const std::string& reason) {
  // Status 1 is a failure while working; a usage error gives 2, as the Render test checks. A
  // target that cannot be written must therefore not be reported as a wrong command line.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("zephkit: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(out), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
}

// Each block works in a fresh folder, so what one leaves behind cannot hide a fault of the next.
// The listing of the folder after the run is what shows a temporary file left beside the target.
void CheckEveryTarget(const Command& c) {
  // The command's own extension is kept in the name because render chooses its picture format by
  // it.
  const std::string file = "out" + c.extension;
  {
    SCOPED_TRACE("a new file");
    ScratchDir dir;
    const auto r = RunTool(c, dir / file);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Good(c, ReadText(dir / file)));
    // The mask can only be read by setting it, so it is set to 0 and put back at once. With the
    // usual mask 022 the new file must have 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(FileMode(dir / file), 0666 & ~mask);
    EXPECT_EQ(FolderNames(dir.path), std::vector<std::string>{file});
  }
  {
    SCOPED_TRACE("an old file: replaced, its bits kept");
    ScratchDir dir;
    WriteText(dir / file, kOld);
    ::chmod((dir / file).c_str(), 0640);
    // The bits 0640 differ from the 0644 that a new file gets under the usual mask, so a tool that
    // replaced the file without copying its bits would fail the check below.
    const auto r = RunTool(c, dir / file);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Good(c, ReadText(dir / file)));
    EXPECT_EQ(FileMode(dir / file), 0640u);
    EXPECT_EQ(FolderNames(dir.path), std::vector<std::string>{file});
  }
  {
    SCOPED_TRACE("a symbolic link: the file it points to is written");
    ScratchDir dir;
    fs::create_directory(dir.path / "packs");
    WriteText(dir / "packs/real", kOld);
    // The link is relative, so it has to be resolved from the folder it lies in and not from the
    // tool's working directory. Its target has no extension, so render must take the format from
    // the name it was given.
    fs::create_symlink("packs/real", dir.path / file);
    const auto r = RunTool(c, dir / file);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir.path / file));
    EXPECT_TRUE(Good(c, ReadText(dir / "packs/real")));
    // Looks in the target's folder, where a temporary file made beside the real file would be
    // left.
    EXPECT_EQ(FolderNames(dir.path / "packs"), std::vector<std::string>{"real"});
  }
  {
    SCOPED_TRACE("a FIFO: written in place");
    ScratchDir dir;
    ASSERT_EQ(::mkfifo((dir / file).c_str(), 0600), 0);
    std::string got;
    // The reader needs a thread of its own: opening a FIFO for reading waits until a writer opens
    // it, and the writer waits likewise. The text may only be looked at after the join, which also
    // makes it visible to this thread.
    std::thread reader([&] { got = ReadText(dir / file); });
    const auto r = RunTool(c, dir / file);
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Good(c, got));
    // A tool that wrote a temporary file and renamed it over the target would turn the FIFO into a
    // plain file.
    EXPECT_TRUE(fs::is_fifo(dir.path / file));
    EXPECT_EQ(FolderNames(dir.path), std::vector<std::string>{file});
  }
  {
    SCOPED_TRACE("a read-only file: refused, also for root");
    ScratchDir dir;
    WriteText(dir / file, kOld);
    ::chmod((dir / file).c_str(), 0444);
    // The system lets root open a file of mode 0444 for writing, so for this to hold under root
    // the tool must look at the permission bits itself.
    ExpectRefused(RunTool(c, dir / file), dir / file, "Permission denied");
    EXPECT_EQ(ReadText(dir / file), kOld);
    EXPECT_EQ(FolderNames(dir.path), std::vector<std::string>{file});
  }
  {
    SCOPED_TRACE("a folder: refused");
    ScratchDir dir;
    fs::create_directory(dir.path / file);
    ExpectRefused(RunTool(c, dir / file), dir / file, "Is a directory");
    EXPECT_TRUE(fs::is_empty(dir.path / file));
    EXPECT_EQ(FolderNames(dir.path), std::vector<std::string>{file});
  }
  {
    SCOPED_TRACE("a missing folder: refused");
    ScratchDir dir;
    ExpectRefused(RunTool(c, dir / ("missing/" + file)), dir / ("missing/" + file), "No such file or directory");
    EXPECT_TRUE(fs::is_empty(dir.path));
  }
  {
    SCOPED_TRACE("standard output");
    const auto r = RunTool(c, "-");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Good(c, r.out));
    std::vector<std::string> argv = c.args("-");
    // The shell gets the tool as $0 and the command's arguments as "$@", so no argument needs
    // quoting. It sends standard output to /dev/full, where each write fails with "No space left
    // on device", and exec makes the status read here the tool's own.
    argv.insert(argv.begin(), {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full", tooltest::kTool});
    const auto full = RunProgram(argv);
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_NE(full.err.find("cannot write to standard output ("), std::string::npos) << full.err;
    EXPECT_NE(full.err.find("No space left on device)"), std::string::npos) << full.err;
  }
  {
    SCOPED_TRACE("a full file system");
    // This block stands last because its skip returns from the whole function; a block after it
    // would be skipped too.
    SmallDisk disk(128 * 1024);
    if (!disk.Ok()) {
      std::printf("(skipped: %s)\n", disk.Why().c_str());
      return;
    }
    WriteText(disk / file, kOld);
    // The old file has to be written before the disk is filled, as there is no room for it
    // afterwards. Fill leaves a file named filler, which is why the listing below expects two
    // names.
    disk.Fill();
    ExpectRefused(RunTool(c, disk / file), disk / file, "No space left on device");
    EXPECT_EQ(ReadText(disk / file), kOld);
    EXPECT_EQ(FolderNames(disk.Path()), (std::vector<std::string>{"filler", file}));
  }
}

class ZephkitWriteTargets : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp keeps the test's body from running, so a missing tool gives this one
  // message.
  void SetUp() override { ASSERT_TRUE(fs::exists(tooltest::kTool)) << tooltest::kTool << " is not built"; }
  Inputs in;
};

TEST_F(ZephkitWriteTargets, PackCreate) {
  // The expected first bytes come from the pack that the fixture made with the same command. Were
  // that pack missing, the magic would be empty and Good would fail rather than pass.
  CheckEveryTarget({"pack create", ".zul",
                    [this](const std::string& out) {
                      return std::vector<std::string>{"pack", "create", out, "x=" + (in / "a.txt")};
                    },
                    ReadText(in / "in.zul").substr(0, 8)});
}

TEST_F(ZephkitWriteTargets, PackExtract) {
  // The entry holds the text of a.txt unchanged, so here the magic is the whole output.
  CheckEveryTarget({"pack extract", ".txt",
                    [this](const std::string& out) {
                      return std::vector<std::string>{"pack", "extract", in / "in.zul", "x", "-o", out};
                    },
                    "alpha\n"});
}

TEST_F(ZephkitWriteTargets, DawEncode) {
  CheckEveryTarget({"daw encode", ".daw",
                    [this](const std::string& out) {
                      return std::vector<std::string>{"daw", "encode", "-o", out, in / "a.png"};
                    },
                    "DAW0"});
}

TEST_F(ZephkitWriteTargets, DawDecode) {
  CheckEveryTarget({"daw decode", ".png",
                    [this](const std::string& out) {
                      return std::vector<std::string>{"daw", "decode", in / "in.daw", "--frame", "0", "-o", out};
                    },
                    "\x89PNG"});
}

TEST_F(ZephkitWriteTargets, Render) {
  if (!HaveDisplay()) GTEST_SKIP() << "no X display (DISPLAY is not set)";
  if (!fs::exists(kPack)) GTEST_SKIP() << "no production pack " << kPack << " (build target production)";
  // One list of arguments serves all the runs below; the late frame changes element 4, the value
  // of --time.
  const auto args = [](const std::string& out) {
    return std::vector<std::string>{"render", "--pack", kPack, "--time", "20000", "--size", "64x48",
                                    "--warmup", "0", "-o", out};
  };
  CheckEveryTarget({"render PNG", ".png", args, "\x89PNG"});
  // The extension names the format; "-" is PNG.
  ScratchDir dir;
  // The extension is matched without regard to case: .JPG must give a JPEG, whose first three
  // bytes are FF D8 FF. RunTool uses only the args of a command, so the other members stay empty.
  ASSERT_EQ(RunTool({"", "", args, ""}, dir / "frame.JPG").status, 0);
  EXPECT_EQ(ReadText(dir / "frame.JPG").rfind("\xFF\xD8\xFF", 0), 0u);
  const auto gif = RunTool({"", "", args, ""}, dir / "frame.gif");
  // An unknown extension is a mistake in the command line, hence status 2 and a text that points
  // to the help, and it must be found before a file is made.
  EXPECT_EQ(gif.status, 2);
  EXPECT_EQ(gif.err, "zephkit: render: -o wants a .png or .jpg file (or - for standard output), not \"" +
                         (dir / "frame.gif") + "\" (zephkit render --help)\n");
  EXPECT_FALSE(fs::exists(dir / "frame.gif"));
  // A time past the end is refused as capture --from is: a usage error with the range, no file.
  std::vector<std::string> late = args(dir / "late.png");
  // 184000 is the length itself, the first time that is no longer part of the production, so this
  // checks the edge: the range includes 0 and excludes its end.
  late[4] = "184000";
  late.insert(late.begin(), tooltest::kTool);
  const auto past = RunProgram(late);
  EXPECT_EQ(past.status, 2);
  EXPECT_NE(past.err.find("zephkit: render: --time (184000 ms) is not before the end of the production (it runs from 0 "
                          "to 184000 ms) (zephkit render --help)\n"),
            std::string::npos)
      << past.err;
  EXPECT_FALSE(fs::exists(dir / "late.png"));
}

TEST_F(ZephkitWriteTargets, Capture) {
  if (!HaveDisplay()) GTEST_SKIP() << "no X display (DISPLAY is not set)";
  if (!fs::exists(kPack)) GTEST_SKIP() << "no production pack " << kPack << " (build target production)";
  // From 20000 to 20300 ms at 10 frames a second is a stretch of three frame times, which keeps
  // the repeated runs short.
  CheckEveryTarget({"capture", ".mkv",
                    [](const std::string& out) {
                      return std::vector<std::string>{"capture", "--pack", kPack, "-o", out, "--size", "64x48",
                                                      "--fps", "10", "--from", "20000", "--to", "20300",
                                                      "--warmup", "0"};
                    },
                    "\x1A\x45\xDF\xA3"});  // Matroska's EBML head
}

// generate writes a folder of files: each is a target of its own.
TEST_F(ZephkitWriteTargets, Generate) {
  // The runs take a folder and not a file, so CheckEveryTarget does not fit and its cases are
  // repeated here for files inside that folder.
  const auto run = [](const std::string& folder) {
    return RunProgram({tooltest::kTool, "generate", folder});
  };
  {
    SCOPED_TRACE("old files replaced, a link written through");
    ScratchDir dir;
    fs::create_directory(dir.path / "out");
    WriteText(dir / "kept-manifest.txt", kOld);
    // The link leads out of the folder, so the check of kept-manifest.txt shows that the text went
    // through it.
    fs::create_symlink(dir / "kept-manifest.txt", dir.path / "out/manifest.txt");
    WriteText(dir / "out/qor.txt", kOld);
    ::chmod((dir / "out/qor.txt").c_str(), 0600);
    const auto r = run(dir / "out");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir.path / "out/manifest.txt"));
    EXPECT_EQ(ReadText(dir / "kept-manifest.txt").rfind("# Pack entries", 0), 0u);
    EXPECT_EQ(FileMode(dir / "out/qor.txt"), 0600u);
    EXPECT_NE(ReadText(dir / "out/qor.txt"), kOld);
    // Only this part of the name marks a temporary file here, because the number of files that
    // generate writes is not fixed by the test.
    for (const std::string& name : FolderNames(dir.path / "out")) EXPECT_EQ(name.find(".part-"), std::string::npos) << name;
  }
  {
    SCOPED_TRACE("a read-only file in the folder");
    ScratchDir dir;
    fs::create_directory(dir.path / "out");
    WriteText(dir / "out/qor.txt", kOld);
    ::chmod((dir / "out/qor.txt").c_str(), 0444);
    ExpectRefused(run(dir / "out"), dir / "out/qor.txt", "SafeWriter: Cannot write the file. (Permission denied)");
    EXPECT_EQ(ReadText(dir / "out/qor.txt"), kOld);
    // Not one other generated file may appear when qor.txt is refused.
    EXPECT_EQ(FolderNames(dir.path / "out"), std::vector<std::string>{"qor.txt"});
  }
  {
    SCOPED_TRACE("the folder is a file");
    ScratchDir dir;
    WriteText(dir / "out", kOld);
    ExpectRefused(run(dir / "out"), dir / "out/qor.txt", "(Not a directory)");
    EXPECT_EQ(ReadText(dir / "out"), kOld);
  }
  {
    SCOPED_TRACE("a missing folder above");
    ScratchDir dir;
    // The message names the folder and not a file in it: generate is expected to stop at the
    // folder when the one above it is missing, and not to create that one.
    ExpectRefused(run(dir / "missing/out"), dir / "missing/out", "(No such file or directory)");
    EXPECT_TRUE(fs::is_empty(dir.path));
  }
  {
    SCOPED_TRACE("a full file system");
    SmallDisk disk(128 * 1024);
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    fs::create_directory(disk.Path() / "out");
    WriteText(disk / "out/qor.txt", kOld);
    // The folder and the old file must be there first; on the full disk neither could be made.
    disk.Fill();
    ExpectRefused(run(disk / "out"), disk / "out/qor.txt", "(No space left on device)");
    EXPECT_EQ(ReadText(disk / "out/qor.txt"), kOld);
    EXPECT_EQ(FolderNames(disk.Path() / "out"), std::vector<std::string>{"qor.txt"});
  }
}

// Every command that prints says so when standard output cannot take it, and fails.
TEST_F(ZephkitWriteTargets, EveryCommandThatPrintsFailsWhenStandardOutputCannotBeWritten) {
  const std::string fixtures = ZEPH_TEST_FIXTURES;
  // The last entry prints a file's contents rather than a report, so it goes through the "-o -"
  // path as well.
  const std::vector<std::vector<std::string>> commands = {
      {"--help"},
      {"pack", "list", in / "in.zul"},
      {"edl", "dump", fixtures + "/sequence/basic.txt"},
      {"daw", "info", in / "in.daw"},
      {"nbody", "check", fixtures + "/fxnbody/test2"},
      {"ase", "dump", fixtures + "/asedump/scene.ase"},
      {"pack", "extract", in / "in.zul", "x", "-o", "-"},
  };
  for (const auto& args : commands) {
    std::vector<std::string> argv = args;
    // The bare --help has no second word, hence the test of the size before argv[1] is read.
    SCOPED_TRACE(argv[0] + " " + (argv.size() > 1 ? argv[1] : ""));
    argv.insert(argv.begin(), {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full", tooltest::kTool});
    const auto r = RunProgram(argv);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot write to standard output"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(No space left on device)"), std::string::npos) << r.err;
  }
}

// A failure that concerns a file names it and the system's reason around the reader's own text.
TEST_F(ZephkitWriteTargets, FailuresNameTheFileAndTheReason) {
  ScratchDir dir;
  fs::create_directory(dir.path / "folder");
  // The whole of standard error is compared here, so each case fixes the prefix, the file's name,
  // the reader's text and the reason in brackets. The key is given as 0x1234 and must be shown
  // with eight digits, 0x00001234.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"pack", "list", dir / "missing.zul"},
       "zephkit: " + (dir / "missing.zul") +
           ": Slacker: Error opening the pack file for reading. (No such file or directory)\n"},
      {{"pack", "list", dir / "folder"},
       "zephkit: " + (dir / "folder") + ": Slacker: Error opening the pack file for reading. (Is a directory)\n"},
      {{"pack", "extract", in / "in.zul", "x", "-o", dir / "x", "--key", "0x1234"},
       "zephkit: " + (in / "in.zul") +
           ": Slacker: Bad signature. (not a pack file, or one made with another key than --key 0x00001234)\n"},
      {{"daw", "info", dir / "folder"},
       "zephkit: " + (dir / "folder") + ": LoadDAW: File not found. (Is a directory)\n"},
      {{"pack", "create", dir / "p.zul", "x=" + (dir / "folder")},
       "zephkit: cannot read " + (dir / "folder") + ": Is a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), tooltest::kTool);
    const auto r = RunProgram(argv);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
  // Neither x nor p.zul may exist: a command whose input cannot be read must not leave an output
  // behind.
  EXPECT_EQ(FolderNames(dir.path), std::vector<std::string>{"folder"});
}

}  // namespace
