// Keys and the pointer in a pop-up menu, and what the file chooser lists.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/FolderList.h"
#include "platform/MenuNavigation.h"
#include "support/ScratchFiles.h"

namespace {

MenuItem Item(int id, const char* text, std::vector<MenuItem> children = {}) {
  MenuItem m;
  m.id = id;
  m.text = text;
  m.children = std::move(children);
  return m;
}
MenuItem Separator() {
  MenuItem m;
  m.separator = true;
  return m;
}

// Effect "A" with modes, effect "B" without, a separator, and "System" with a separator inside.
std::vector<MenuItem> Menu() {
  return {Item(666, "A", {Item(668, "Mode  2"), Item(667, "Mode  1")}), Item(766, "B"), Separator(),
          Item(666, "System", {Item(20666, "Toggle Console\t\\"), Separator(), Item(20669, "4:3 Aspect Ratio\tF1")})};
}

using K = MenuNavigation::Key;

TEST(MenuNavigation, KeySequencesChooseOrDismiss) {
  struct Case {
    std::vector<K> keys;
    bool done;
    int result;
    int depth;  // panels open when not done
  };
  const Case cases[] = {
      {{K::Escape}, true, 0, 0},
      {{K::Down, K::Enter}, false, 0, 2},                   // A opens its submenu
      {{K::Down, K::Right, K::Enter}, true, 668, 0},        // the submenu starts on its first item
      {{K::Down, K::Right, K::Down, K::Enter}, true, 667, 0},
      {{K::Down, K::Right, K::Down, K::Down, K::Enter}, true, 668, 0},  // wraps
      {{K::Down, K::Down, K::Enter}, true, 766, 0},          // an item without submenu
      {{K::Up, K::Right, K::Down, K::Enter}, true, 20669, 0},  // Up from nothing: the last item; skips the separator
      {{K::Down, K::Down, K::Down, K::Enter}, false, 0, 2},  // the main separator is skipped: System opens
      {{K::Down, K::Right, K::Escape}, false, 0, 1},         // Escape closes the submenu only
      {{K::Down, K::Right, K::Left, K::Escape}, true, 0, 0},
      {{K::Down, K::Down, K::Right}, false, 0, 1},           // Right on an item without submenu
      {{K::Enter}, false, 0, 1},                              // nothing highlighted yet
      {{K::Left}, false, 0, 1},
  };
  const std::vector<MenuItem> menu = Menu();
  for (const Case& c : cases) {
    MenuNavigation nav(menu);
    std::string trace;
    for (K k : c.keys) {
      trace += std::to_string(k) + " ";
      nav.OnKey(k);
    }
    SCOPED_TRACE(trace);
    EXPECT_EQ(nav.Done(), c.done);
    EXPECT_EQ(nav.Result(), c.result);
    if (!c.done) {
      EXPECT_EQ(static_cast<int>(nav.Panels().size()), c.depth);
    }
  }
}

TEST(MenuNavigation, ThePointerOpensSubmenusAndClicksChoose) {
  const std::vector<MenuItem> menu = Menu();
  MenuNavigation nav(menu);
  nav.OnHover(0, 0);  // A: its submenu opens without a highlight
  ASSERT_EQ(nav.Panels().size(), 2u);
  EXPECT_EQ(nav.Panels()[1].highlight, -1);
  nav.OnHover(1, 1);
  nav.OnHover(0, 0);  // back on A on the way: the submenu stays as it was
  EXPECT_EQ(nav.Panels()[1].highlight, 1);
  nav.OnHover(0, 2);  // the separator: nothing highlighted, the submenu closes
  EXPECT_EQ(nav.Panels().size(), 1u);
  EXPECT_EQ(nav.Panels()[0].highlight, -1);
  nav.OnClick(0, 2);
  EXPECT_FALSE(nav.Done());
  nav.OnClick(0, 3);  // System opens on a click too
  ASSERT_EQ(nav.Panels().size(), 2u);
  nav.OnClick(1, 2);
  EXPECT_TRUE(nav.Done());
  EXPECT_EQ(nav.Result(), 20669);

  MenuNavigation outside(menu);
  outside.OnHover(0, 0);
  outside.OnPressOutside();
  EXPECT_TRUE(outside.Done());
  EXPECT_EQ(outside.Result(), 0);

  const std::vector<MenuItem> empty;
  EXPECT_TRUE(MenuNavigation(empty).Done());
}

TEST(FolderList, ParentThenFoldersThenMatchingFilesEachSorted) {
  zephtest::ScratchDir dir;
  zephtest::ChangeDir cd(dir.path);
  std::filesystem::create_directories(dir.path / "fxplayer" / "zoo");
  std::filesystem::create_directories(dir.path / "fxplayer" / "Alpha");
  std::filesystem::create_directories(dir.path / "fxplayer" / ".hidden");
  for (const char* name : {"b.ase", "A.ASE", "c.daw", "d.ase.txt", ".e.ase"})
    zephtest::WriteText((dir.path / "fxplayer" / name).string(), "");
  std::vector<std::string> names;
  for (const FolderEntry& e : ListFolder("fxplayer", "*.ase")) names.push_back(e.name + (e.folder ? "/" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"../", "Alpha/", "zoo/", "A.ASE", "b.ase"}));
  EXPECT_TRUE(ListFolder("missing", "*.ase").empty());
  EXPECT_EQ(ListFolder("/", "*.ase").front().name == "..", false);
}

TEST(FolderList, JoiningWalksDownAndUp) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  };
  const Case cases[] = {
      {"fxplayer", "a.ase", "fxplayer/a.ase"}, {"fxplayer", "sub", "fxplayer/sub"},
      {"fxplayer/sub", "..", "fxplayer"},      {"fxplayer", "..", "."},
      {".", "..", ".."},                       {"..", "..", "../.."},
      {".", "x.ase", "x.ase"},                 {"/", "etc", "/etc"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinFolder(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

}  // namespace
