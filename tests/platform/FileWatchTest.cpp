// Watching files for the live reload: a file replaced by a rename (as editors save), written in
// place, two paths of one folder, files of other folders and names nobody watches.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileWatch.h"
#include "support/ScratchFiles.h"

namespace {

using zephtest::ScratchDir;
using zephtest::WriteText;

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(FileWatch, ReportsEachChangedFileOnceWhicheverWayItWasSaved) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.path / "other");
  const std::string a = dir / "a.jpg", b = dir / "b.ase", c = dir / "other/c.txt";
  for (const std::string& p : {a, b, c}) WriteText(p, "1");
  FileWatch watch;
  for (const std::string& p : {a, b, c}) watch.Add(p);
  ASSERT_TRUE(watch.Notifying());
  std::uint32_t tick = 0;
  EXPECT_TRUE(watch.Changed(tick).empty());

  WriteText(dir / "a.jpg.new", "2");
  std::filesystem::rename(dir / "a.jpg.new", a);   // saved by a rename
  WriteText(c, "2");                              // written in place (twice)
  WriteText(c, "3");
  WriteText(dir / "unwatched.txt", "x");          // nobody's
  EXPECT_EQ(Sorted(watch.Changed(tick += 10)), Sorted({a, c}));
  EXPECT_TRUE(watch.Changed(tick += 10).empty());

  // Removing a file is no change to load; putting it back is.
  std::filesystem::remove(b);
  EXPECT_TRUE(watch.Changed(tick += 10).empty());
  WriteText(b, "again");
  EXPECT_EQ(watch.Changed(tick += 10), std::vector<std::string>{b});
}

TEST(FileWatch, AFileNotThereYetIsReportedWhenItComes) {
  ScratchDir dir;
  FileWatch watch;
  watch.Add(dir / "later.txt");
  EXPECT_TRUE(watch.Changed(0).empty());
  WriteText(dir / "later.txt", "now");
  EXPECT_EQ(watch.Changed(1), std::vector<std::string>{dir / "later.txt"});
}

}  // namespace
