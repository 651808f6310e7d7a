// The zephkit pack tool, run as a real program: round trips, manifests and bad command lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "../resources/PackTestUtil.h"
#include "ToolRun.h"
#include "resources/Slacker.h"

using namespace packtest;
using namespace tooltest;

namespace {

// Each test gets a fresh fixture and so an empty scratch directory, which the test of leftover
// files relies on when it lists everything there.
class ZephkitPack : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kTool)) << kTool << " is not built";
  }
  ScratchDir dir;
};

TEST_F(ZephkitPack, RoundTripsFilesThroughCreateListAndExtract) {
  // The order matters: the entries are later compared with this array index by index. The data
  // covers a short text, random bytes, an empty file and a file of 1 MiB.
  const struct {
    std::string name, file;
    Bytes data;
  } files[] = {
      {"C:\\Trabalho\\democode\\zephkit\\demos\\qor.txt", "qor.txt", Text("block 1 Player 0 0\n")},
      {"data\\noise.bin", "noise.bin", RandomBytes(4096, 3)},
      {"data\\empty.txt", "empty.txt", Bytes()},
      {"data\\big.bin", "sub dir/big=1.bin", RandomBytes(1 << 20, 4)},
  };
  std::filesystem::create_directory(dir.path / "sub dir");
  // The same key is written three ways in this test, with 0x, in lower case and in upper case, and
  // each must open the pack.
  std::vector<std::string> args{"pack", "create", dir / "out.zul", "--key", "0xC0FFEE11"};
  for (const auto& f : files) {
    WriteFile(dir / f.file, f.data);
    args.push_back(f.name + "=" + (dir / f.file));  // the file path holds '=': names split at the first
  }
  ToolRun created = Zephkit(dir, args);
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(created.err, "");

  ToolRun listed = Zephkit(dir, {"pack", "list", dir / "out.zul", "--key", "c0ffee11"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  // The pack is also opened in this process with the same key, and the expected listing is built
  // from its entries. That way the compressed sizes need not be written into the test.
  Slacker s(false, 0xC0FFEE11);
  s.Open((dir / "out.zul").c_str());
  std::string expected;
  for (std::uint32_t i = 0; i < s.GetEntryCount(); ++i)
    expected += std::string(s.GetEntry(i)->GetName()) + "\t" + std::to_string(s.GetEntry(i)->GetSize()) + "\t" +
                std::to_string(s.GetEntry(i)->GetCompressedSize()) + "\n";
  EXPECT_EQ(listed.out, expected);
  // Fatal, because the loop below asks for four entries by index.
  ASSERT_EQ(s.GetEntryCount(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(s.GetEntry(i)->GetName(), files[i].name);
    EXPECT_EQ(s.GetEntry(i)->GetSize(), files[i].data.size());
  }

  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    std::string upper = f.name;
    // Extraction has to find an entry whatever the case of the name asked for. The cast to
    // unsigned char is needed because toupper is undefined for negative values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ToolRun x = Zephkit(dir, {"pack", "extract", dir / "out.zul", upper, "-o", dir / "got", "--key", "C0FFEE11"});
    ASSERT_EQ(x.status, 0) << x.err;
    // All four extractions write to the same file. The empty entry comes after the 4096-byte one,
    // so old contents must be replaced completely, down to a length of zero.
    EXPECT_EQ(ReadFile(dir / "got"), f.data);
  }
}

TEST_F(ZephkitPack, ManifestGivesTheSameBytesAsArguments) {
  std::filesystem::create_directory(dir.path / "m");
  WriteFile(dir / "m/a.txt", Text("alpha"));
  WriteFile(dir / "b.bin", RandomBytes(1000, 5));
  // The list mixes a comment, a blank line, a CRLF ending and a plain one. The bare a.txt stands
  // for the file beside the manifest in m, while b.bin is given with its scratch directory.
  WriteFile(dir / "m/list.txt", Text("# production files\n"
                                     "\n"
                                     "C:\\demo\\a.txt\ta.txt\r\n"
                                     "C:\\demo\\b.bin\t" +
                                     (dir / "b.bin") + "\n"));
  ToolRun fromManifest = Zephkit(dir, {"pack", "create", dir / "m.zul", "--manifest", dir / "m/list.txt"});
  ASSERT_EQ(fromManifest.status, 0) << fromManifest.err;
  // The entries come in the manifest's order, as the packs are compared byte for byte.
  ToolRun fromArgs = Zephkit(dir, {"pack", "create", dir / "a.zul", "C:\\demo\\a.txt=" + (dir / "m/a.txt"),
                               "C:\\demo\\b.bin=" + (dir / "b.bin")});
  ASSERT_EQ(fromArgs.status, 0) << fromArgs.err;
  // The two packs have different file names, so nothing in the bytes may depend on the pack's own
  // name or on how its entries were given.
  EXPECT_EQ(ReadFile(dir / "m.zul"), ReadFile(dir / "a.zul"));

  // A manifest is how a name holding '=' or spaces is given.
  WriteFile(dir / "m/odd.txt", Text("x = y \ta.txt\n"));
  ToolRun odd = Zephkit(dir, {"pack", "create", dir / "o.zul", "--manifest", dir / "m/odd.txt"});
  ASSERT_EQ(odd.status, 0) << odd.err;
  Slacker s(false);
  s.Open((dir / "o.zul").c_str());
  ASSERT_EQ(s.GetEntryCount(), 1u);
  // Only the tab ends the name, so the space before it is kept.
  EXPECT_STREQ(s.GetEntry(0)->GetName(), "x = y ");
  // Comparing as a C string relies on a zero byte after the five bytes of data.
  EXPECT_STREQ(reinterpret_cast<const char*>(s.GetEntry(0)->GetData()), "alpha");
}

TEST_F(ZephkitPack, HelpPrintsUsage) {
  // Spelling out the first element's type lets the compiler deduce the type of the whole list,
  // including the plain braces.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"pack", "--help"},
                                               {"pack", "create", "--help"}}) {
    ToolRun r = Zephkit(dir, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(ZephkitPack, BadCommandLinesFailWithOneLineAndLeaveNoFile) {
  WriteFile(dir / "x.txt", Text("x"));
  ToolRun made = Zephkit(dir, {"pack", "create", dir / "good.zul", "x=" + (dir / "x.txt")});
  ASSERT_EQ(made.status, 0) << made.err;
  // A pair that is valid by itself, so a case using it fails only because of what stands beside
  // it.
  const std::string out = dir / "new.zul", x = "x=" + (dir / "x.txt");
  // Among the less obvious cases are a key of nine hex digits, more than 32 bits can hold, a name
  // of 128 characters, a name with a byte outside ASCII, and "X" beside "x", which clash because
  // case is ignored.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"pack"},
      {"pack", "squash", out},
      {"pack", "create"},
      {"pack", "create", out, "no-equals-sign"},
      {"pack", "create", out, "name="},
      {"pack", "create", out, "=" + (dir / "x.txt")},
      {"pack", "create", out, "a=" + (dir / "missing.bin")},
      {"pack", "create", out, x, "--key"},
      {"pack", "create", out, x, "--key", "xyz"},
      {"pack", "create", out, x, "--key", "123456789"},
      {"pack", "create", out, x, "--bogus"},
      {"pack", "create", out, std::string(128, 'n') + "=" + (dir / "x.txt")},
      {"pack", "create", out, "a\xB9=" + (dir / "x.txt")},
      {"pack", "create", out, x, "X=" + (dir / "x.txt")},
      {"pack", "create", out, "--manifest", dir / "missing.txt"},
      {"pack", "create", dir / "no-such-dir/p.zul", x},
      {"pack", "list"},
      {"pack", "list", dir / "x.txt"},
      {"pack", "list", dir / "good.zul", "--key", "1"},
      {"pack", "list", dir / "missing.zul"},
      {"pack", "extract", dir / "good.zul", "x"},
      {"pack", "extract", dir / "good.zul", "y", "-o", dir / "y.out"},
      {"pack", "extract", dir / "good.zul", "-o", dir / "y.out"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    ToolRun r = Zephkit(dir, args);
    EXPECT_NE(r.status, 0);
    // Must come before the newline check: for an empty string find returns npos and size() - 1
    // wraps to the same value, so that check would pass.
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.rfind("zephkit: ", 0), 0u) << r.err;
    // The first newline being the last character proves there is exactly one line and that it is
    // terminated.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
  // No pack, no output, and no temporary file was left behind.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) left.push_back(e.path().filename().string());
  // A directory iterator gives names in no fixed order.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"good.zul", "x.txt"}));
}

// "pack create list.txt" with --manifest forgotten, or a manifest that lists nothing: a usage
// error, and the file named as the pack is left as it was.
TEST_F(ZephkitPack, APackWithoutEntriesIsAUsageErrorAndWritesNothing) {
  WriteFile(dir / "manifest.txt", Text("# nothing yet\n"));
  // The first command takes manifest.txt as the pack to write and has no entries. The second reads
  // it as a manifest and finds only a comment.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"pack", "create", dir / "manifest.txt"},
        {"pack", "create", dir / "out.zul", "--manifest", dir / "manifest.txt"}}) {
    ToolRun r = Zephkit(dir, args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err.rfind("zephkit: pack create", 0), 0u) << r.err;
  }
  // Read back after both runs, to show that the file named as the pack was not overwritten.
  EXPECT_EQ(ReadFile(dir / "manifest.txt"), Text("# nothing yet\n"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out.zul"));
}

}  // namespace
