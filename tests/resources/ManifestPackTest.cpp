// A pack stood in for by the files a manifest lists (zephview-dev --content): reading the
// manifest, lookups as in a pack, reading an entry's file again, and what a lookup tells.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PackTestUtil.h"
#include "base/Error.h"
#include "resources/Manifest.h"
#include "resources/Slacker.h"

using namespace packtest;

namespace {

std::string Data(const Packfile* e) { return std::string(reinterpret_cast<const char*>(e->GetData()), e->GetSize()); }

// Runs f and returns the described Error, or an empty string when nothing was thrown. Exceptions
// of other types pass through and fail the test.
std::string Failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return Describe(e);
  }
  return "";
}

TEST(ManifestPack, ServesTheListedFilesUnderTheirNamesInOrder) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.path / "sub");
  WriteFile(dir / "qor.txt", Text("sequence"));
  WriteFile(dir / "sub/a.jpg", Text("picture"));
  WriteFile(dir / "empty", Bytes());
  // One list covers a comment, a blank line, a CRLF ending, names with backslashes, two names for
  // one file and an absolute path. Only the last four lines make entries.
  WriteFile(dir / "list.txt", Text("# comment\n\nC:\\demos\\QOR.txt\tqor.txt\r\nfx\\a.jpg\tsub/a.jpg\n"
                                   "flare\tsub/a.jpg\nnone\t" + (dir / "empty") + "\n"));
  Slacker pack(false);
  pack.OpenManifest(dir / "list.txt");
  ASSERT_EQ(pack.GetEntryCount(), 4u);
  EXPECT_EQ(std::string(pack.GetEntry(0)->GetName()), "C:\\demos\\QOR.txt");
  // The manifest gives sub/a.jpg, and the entry holds it joined to the manifest's folder.
  EXPECT_EQ(pack.GetEntry(1)->GetFile(), dir / "sub/a.jpg");
  // Found as in a pack: letter case folded, nothing else; data followed by a zero byte.
  const Packfile* sequence = pack.Find("c:\\DEMOS\\qor.txt");
  ASSERT_NE(sequence, nullptr);
  EXPECT_EQ(Data(sequence), "sequence");
  EXPECT_EQ(sequence->GetData()[sequence->GetSize()], 0);
  EXPECT_EQ(pack.Find("c:/demos/qor.txt"), nullptr);
  EXPECT_EQ(Data(pack.Find("FLARE")), "picture");  // two names for one file
  // An empty file is still an entry, found with size 0.
  EXPECT_EQ(pack.Find("none")->GetSize(), 0u);
}

TEST(ManifestPack, RefusesWhatCannotBeServed) {
  ScratchDir dir;
  WriteFile(dir / "a", Text("a"));
  const struct {
    // The whole message is compared, including the line number counted from 1: the duplicate X
    // sits on the second line, so its text says :2:.
    std::string manifest, expected;
  } cases[] = {
      {"x\ta\nX\ta\n",
       "Slacker: " + (dir / "m.txt") + ":2: the entry name \"X\" is given twice (names match ignoring case)"},
      {"x\tmissing\n", (dir / "missing") + ": Slacker: Cannot read an entry's file. (No such file or directory)"},
      {"x\t.\n", (dir / ".") + ": Slacker: Cannot read an entry's file. (Is a directory)"},
      {"no tab\n", (dir / "m.txt") + ":1: expected NAME<TAB>FILE"},
      {"x\t\n", (dir / "m.txt") + ":1: no file after the tab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.manifest);
    WriteFile(dir / "m.txt", Text(c.manifest));
    // A new pack for each case, so no entry from an earlier manifest can affect the next.
    Slacker pack(false);
    EXPECT_EQ(Failure([&] { pack.OpenManifest(dir / "m.txt"); }), c.expected);
  }
  Slacker pack(false);
  EXPECT_EQ(Failure([&] { pack.OpenManifest(dir / "nothing.txt"); }),
            (dir / "nothing.txt") + ": Manifest: Cannot read the file. (No such file or directory)");
}

TEST(ManifestPack, RereadTakesTheFileAgainAndKeepsTheDataWhenItCannot) {
  ScratchDir dir;
  WriteFile(dir / "a.txt", Text("old"));
  WriteFile(dir / "m.txt", Text("a\ta.txt\n"));
  Slacker pack(false);
  pack.OpenManifest(dir / "m.txt");
  // The reference is kept across both rereads, so the checks below see the entry itself change
  // rather than a new one. The new text is longer than the old, so a size left at 3 would show up
  // as "new".
  Packfile& entry = *pack.Find("a");
  WriteFile(dir / "a.txt", Text("newer"));
  pack.Reread(entry);
  EXPECT_EQ(Data(&entry), "newer");
  std::filesystem::remove(dir / "a.txt");
  // With the file gone the reread must throw, yet the bytes from the last good read stay in place.
  EXPECT_NE(Failure([&] { pack.Reread(entry); }), "");
  EXPECT_EQ(Data(&entry), "newer");

  // b.txt is never written here: the entry's data comes from the bytes passed in, not from the
  // file. The length 2 leaves out the literal's own terminating zero.
  Packfile& added = pack.AddEntry("b", dir / "b.txt", reinterpret_cast<const std::uint8_t*>("bb"), 2);
  EXPECT_EQ(Data(&added), "bb");
  // The added entry joins the same case-folded lookup, and the reference returned is to the stored
  // entry.
  EXPECT_EQ(pack.Lookup("B"), &added);
}

TEST(ManifestPack, TheObserverHearsOfEveryEntryFoundAndLookupStaysQuiet) {
  ScratchDir dir;
  WriteFile(dir / "a", Text("a"));
  WriteFile(dir / "m.txt", Text("One\ta\nTwo\ta\n"));
  Slacker pack(false);
  pack.OpenManifest(dir / "m.txt");
  std::vector<std::string> heard;
  // Records folded names, so the entry listed as One is heard as "one".
  pack.SetFindObserver([&](const Packfile& e) { heard.push_back(FoldEntryName(e.GetName())); });
  pack.Find("ONE");
  pack.Find("missing");
  pack.Lookup("two");
  pack.Find("two");
  // Only the two successful Find calls are heard. The missing name adds nothing, and "two" appears
  // once although Lookup asked for it as well.
  EXPECT_EQ(heard, (std::vector<std::string>{"one", "two"}));
}

TEST(ManifestPack, NamesThatCannotBeListed) {
  // Each name would be misread in a list: an empty one names nothing, a leading # makes a comment,
  // a tab ends the name, a newline ends the line, and a carriage return is refused too.
  for (const char* name : {"", "#x", "a\tb", "a\nb", "a\r"}) EXPECT_FALSE(ListableInManifest(name)) << name;
  // A # matters only as the first character, so one after a letter or a space is accepted.
  for (const char* name : {"a#", "C:\\x y\\z.jpg", " #"}) EXPECT_TRUE(ListableInManifest(name)) << name;
}

}  // namespace
