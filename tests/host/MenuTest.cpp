// The developer menu: its layout as data for a timeline of three effects, and what every
// command does to the timeline and its pause state (the platform's menu answers with the id
// the test picks).
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Error.h"
#include "host/MenuModel.h"
#include "host/System.h"
#include "support/FakePlatform.h"
#include "support/ScratchFiles.h"
#include "support/TestEffect.h"
#include "timeline/Timeline.h"

namespace {

// Records the menu shown and answers with `choice`; the file chooser answers with `file`
// (empty: cancelled).
class MenuPlatform : public FakePlatform {
 public:
  int choice = 0;
  std::vector<MenuItem> shown;
  int menus = 0;
  POINT at{0, 0};
  std::function<void()> whileShown;
  std::string file;
  std::vector<std::string> chooser;  // folder, label, pattern

  int TrackPopupMenu(HWND, const std::vector<MenuItem>& menu, int x, int y,
                     const std::function<void()>& redraw) override {
    ++menus;
    shown = menu;
    at = POINT{x, y};
    if (redraw) redraw();
    if (whileShown) whileShown();
    return choice;
  }
  int ShowRenderAviDialog(RenderAviChoice*) override { return 0; }  // "Cancel"
  bool GetOpenFileName(HWND, const char* folder, const char* label, const char* pattern, std::string* path,
                       const std::function<void()>&) override {
    chooser = {folder, label, pattern};
    if (file.empty()) return false;
    *path = file;
    return true;
  }
};

// Effect with a load record.
class LoadingEffect : public TestEffect {
 public:
  using TestEffect::TestEffect;
  void Load(const char* file) override {
    ++loads;
    loaded.push_back(file ? file : "(all)");
  }
  std::vector<std::string> loaded;
};

// The menu drawn as lines: "id text" with a tab shown as " | ", "[x]" when checked, "---"
// for separators, submenu items indented.
void Flatten(const std::vector<MenuItem>& menu, const std::string& indent, std::vector<std::string>& out) {
  for (const MenuItem& item : menu) {
    if (item.separator) {
      out.push_back(indent + "---");
      continue;
    }
    std::string text = item.text;
    const auto tab = text.find('\t');
    if (tab != std::string::npos) text.replace(tab, 1, " | ");
    out.push_back(indent + std::to_string(item.id) + " " + text + (item.checked ? " [x]" : ""));
    Flatten(item.children, indent + "  ", out);
  }
}

class MenuTest : public ::testing::Test {
 protected:
  // Three effects, one block each (20 s apart): "Grid" with 3 modes and a 25 s length,
  // "Player" with 2 modes, "Clouds" without modes.
  void SetUp() override {
    timeline.SetReleaseMode(false);
    auto g = std::make_unique<LoadingEffect>("Grid", 3);
    g->SetLength(25.0);
    grid = g.get();
    auto p = std::make_unique<LoadingEffect>("Player", 2);
    player = p.get();
    auto c = std::make_unique<LoadingEffect>("Clouds", 0);
    clouds = c.get();
    timeline.AddEffect(std::move(g));
    timeline.AddEffect(std::move(p));
    timeline.AddEffect(std::move(c));
    timeline.AllocateBlocks(3);
    timeline.GetBlock(0)->Set(grid, 2, 0, 1, 0, 20000, 0, 20000);
    timeline.GetBlock(1)->Set(player, 0, 0, 1, 20000, 40000, 0, 20000);
    timeline.GetBlock(2)->Set(clouds, 0, 0, 1, 40000, 60000, 0, 20000);
    timeline.SetLength(60000);
    system = std::make_unique<System>("zephview", 800, 600, 32, false, &timeline);
    system->CreateMainWindow();
    hwnd = system->GetWindow();
    ASSERT_NE(hwnd, nullptr);
    std::filesystem::create_directories(dir.path / "fxplayer");
    zephtest::WriteText((dir.path / "fxplayer" / "walk.ase").string(), "*3DSMAX_ASCIIEXPORT\n");
    zephtest::WriteText((dir.path / "fxplayer" / "Dance.ASE").string(), "*3DSMAX_ASCIIEXPORT\n");
    zephtest::WriteText((dir.path / "fxplayer" / "notes.txt").string(), "not a scene\n");
  }

  // Plays to `ms` (timeline running), paused or not, and opens the menu with `choice`.
  void PlayTo(std::uint32_t ms) {
    platform.tick += ms - timeline.GetNow();
    system->WindowProc(hwnd, WM_PAINT, 0, 0);
  }
  void Choose(int id) {
    platform.choice = id;
    system->WindowProc(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(30, 40));
  }

  zephtest::ScratchDir dir;
  zephtest::ChangeDir cd{dir.path};
  MenuPlatform platform;
  Timeline timeline;
  std::unique_ptr<System> system;
  LoadingEffect* grid = nullptr;
  LoadingEffect* player = nullptr;
  LoadingEffect* clouds = nullptr;
  HWND hwnd = nullptr;
};

TEST_F(MenuTest, LayoutOfThreeEffectsWithModesListedFilesAndTheSubmenus) {
  PlayTo(5000);  // the grid's block is drawn: it is the current effect, in mode 2
  system->overlayVisible = true;
  Choose(0);
  ASSERT_EQ(platform.menus, 1);
  EXPECT_EQ(platform.at.x, 120 + 30);  // screen position: the client area starts at (120, 180)
  EXPECT_EQ(platform.at.y, 180 + 40);
  std::vector<std::string> lines;
  Flatten(platform.shown, "", lines);
  const std::vector<std::string> expected = {
      "666 Grid [x]",
      "  669 Mode  3",
      "  668 Mode  2 [x]",
      "  667 Mode  1",
      "766 Player",
      "  768 Mode  2",
      "  767 Mode  1",
      "  ---",
      "  769 Load ASE file...",
      "  770 Dance.ASE",
      "  771 walk.ase",
      "866 Clouds",
      "---",
      "666 System",
      "  20666 Toggle Console | ` (Backquote) [x]",
      "  20667 Toggle Fullscreen | ALT+ENTER",
      "  ---",
      "  20669 4:3 Aspect Ratio | F1",
      "  20670 16:9 Aspect Ratio | F2",
      "  20671 2.35:1 Aspect Ratio | F3 [x]",
      "  20672 Save Screenshot | F4",
      "  20673 Render AVI... | F5",
      "  ---",
      "  20675 Cycle effect mode | Space",
      "  20676 OpenGL Capabilities",
      "666 Timeline",
      "  10666 Pause | C",
      "  10667 Play | X",
      "  10668 End | V",
      "  10669 Rewind | Left",
      "  10670 Fast Forward | Right",
      "  10671 Speed Increase | Up",
      "  10672 Speed Decrease | Down",
  };
  EXPECT_EQ(lines, expected);
  // The player's separator carries the id base + N, as the id scheme has it.
  EXPECT_EQ(platform.shown[1].children[2].id, 768);
}

TEST_F(MenuTest, VideoEffectGetsItsLoadItemAndTwelveModesKeepTwoDigits) {
  Timeline t;
  auto w = std::make_unique<TestEffect>("Wavelet", 12);
  t.AddEffect(std::move(w));
  const auto menu = BuildMenu(t, MenuChecks{}, {"ignored.ase"});
  std::vector<std::string> lines;
  Flatten({menu[0]}, "", lines);
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[1], "  678 Mode 12");
  EXPECT_EQ(lines[12], "  667 Mode  1");
  EXPECT_EQ(lines[13], "  679 Load video file...");
}

TEST(MenuFiles, SceneFilesAreMatchedWithoutRegardToCaseAndSorted) {
  zephtest::ScratchDir dir;
  zephtest::ChangeDir cd(dir.path);
  EXPECT_TRUE(ListMatchingFiles("fxplayer", "*.ase").empty());  // no folder
  std::filesystem::create_directories(dir.path / "fxplayer" / "sub.ase");
  for (const char* name : {"b.ase", "A.Ase", "c.ase.bak", "ase", "x.asex"})
    zephtest::WriteText((dir.path / "fxplayer" / name).string(), "");
  EXPECT_EQ(ListMatchingFiles("fxplayer", "*.ase"), (std::vector<std::string>{"A.Ase", "b.ase"}));
}

// Timeline and System items: the pause state from before the menu, then the item's action.
TEST_F(MenuTest, TimelineAndSystemCommandsActOnThePauseStateFromBeforeTheMenu) {
  struct Case {
    int id;
    bool pausedBefore;
    bool pausedAfter;
    std::uint32_t now;  // after the command (before: 5000)
    const char* message;  // "*": whatever the command itself shows
  };
  const Case cases[] = {
      {0, false, false, 5000, nullptr},         // dismissed
      {0, true, true, 5000, nullptr},
      {kMenuPause, false, true, 5000, "Pause"},
      {kMenuPause, true, false, 5000, "Pause"},
      {kMenuPlay, false, false, 0, "Play"},
      {kMenuPlay, true, true, 0, "Play"},
      {kMenuEnd, true, true, 57000, "End"},
      {kMenuRewind, true, true, 4000, "Rewind"},
      {kMenuFastForward, false, false, 6000, "Fast Forward"},
      {kMenuSpeedIncrease, true, true, 5000, "Speed: 110%"},
      {kMenuSpeedDecrease, false, false, 4500, "Speed: 90%"},  // the tick clock scales all of it
      {kMenuCycleMode, false, false, 5000, "Grid: mode 3"},
      {kMenuCycleMode, true, true, 5000, "Grid: mode 3"},
      {kMenuRenderAvi, false, true, 5000, "*"},  // the opposite of before
      {kMenuRenderAvi, true, false, 5000, "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + (c.pausedBefore ? " paused" : " playing"));
    MenuPlatform local;
    Timeline t;
    t.SetReleaseMode(false);
    auto fx = std::make_unique<TestEffect>("Grid", 3);
    TestEffect* g = fx.get();
    t.AddEffect(std::move(fx));
    t.AllocateBlocks(1);
    t.GetBlock(0)->Set(g, 2, 0, 1, 0, 60000, 0, 60000);
    t.SetLength(60000);
    System s("zephview", 800, 600, 32, false, &t);
    s.CreateMainWindow();
    local.tick += 5000;
    s.WindowProc(s.GetWindow(), WM_PAINT, 0, 0);
    if (c.pausedBefore) t.TogglePause();
    t.ShowMessage(nullptr);
    bool pausedWhileShown = false;
    local.whileShown = [&] { pausedWhileShown = t.IsPaused(); };
    local.choice = c.id;
    s.WindowProc(s.GetWindow(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
    EXPECT_TRUE(pausedWhileShown);
    EXPECT_EQ(t.IsPaused(), c.pausedAfter);
    s.WindowProc(s.GetWindow(), WM_PAINT, 0, 0);
    EXPECT_EQ(t.GetNow(), c.now);
    if (!c.message) {
      EXPECT_EQ(t.GetMessage(), nullptr);
    } else if (std::string(c.message) != "*") {
      EXPECT_STREQ(t.GetMessage(), c.message);
    }
    EXPECT_EQ(local.CountCalls("MessageBox"), 0);
  }
}

TEST_F(MenuTest, SystemItemsToggleTheConsoleFullScreenAndAspect) {
  Choose(kMenuConsole);
  EXPECT_TRUE(system->overlayVisible);
  Choose(kMenuAspect43);
  EXPECT_EQ(timeline.GetAspectMode(), 1u);
  EXPECT_EQ(timeline.GetScopeHeight(), 600u);
  Choose(kMenuAspect169);
  EXPECT_EQ(timeline.GetScopeHeight(), 450u);
  platform.tickStep = 10;  // the switch to full screen waits a second on the tick
  Choose(kMenuFullscreen);
  EXPECT_TRUE(system->IsFullscreen());
  platform.tickStep = 0;
  EXPECT_FALSE(timeline.IsPaused());
}

TEST_F(MenuTest, ChoosingAModePlaysThatEffectAloneOverItsOwnLength) {
  PlayTo(30000);  // the player's block is the current one
  Choose(kMenuEffectBase + 2);  // Grid, mode 2
  EXPECT_FALSE(timeline.IsPaused());
  EXPECT_EQ(timeline.GetLength(), 25000u);
  EXPECT_STREQ(timeline.GetMessage(), "Grid: mode 2");
  const TimelineBlock* b = timeline.GetBlock(1);  // the block drawn last now shows the grid
  EXPECT_EQ(b->effect, grid);
  EXPECT_EQ(b->start, 0u);
  EXPECT_EQ(b->end, 25000u);
  EXPECT_EQ(b->streamStart, 0u);
  EXPECT_EQ(b->streamEnd, 25000u);
  EXPECT_EQ(b->track, 1);
  EXPECT_FALSE(b->looped);
  EXPECT_EQ(grid->GetMode(), 2u);
  grid->renders.clear();
  PlayTo(12000);
  ASSERT_FALSE(grid->renders.empty());
  EXPECT_EQ(grid->renders.back(), 12000u);
}

// The chosen effect plays alone: the sequence's blocks at the same times (the grid's own block,
// in mode 2) are not drawn, so the chosen mode stays; an effect without modes chosen next does
// not inherit the block's mode.
TEST_F(MenuTest, TheChosenEffectPlaysAloneAndKeepsTheChosenMode) {
  PlayTo(30000);  // the player's block is the current one
  Choose(kMenuEffectBase + 3);  // Grid, mode 3
  grid->renders.clear();
  player->renders.clear();
  PlayTo(12000);  // the grid's own block (mode 2) plays at this time too
  EXPECT_EQ(grid->GetMode(), 3u);
  EXPECT_EQ(grid->renders.size(), 1u);
  EXPECT_TRUE(player->renders.empty());

  Choose(kMenuEffectBase + 200);  // Clouds: no modes
  EXPECT_EQ(platform.CountCalls("MessageBox"), 0);
  EXPECT_STREQ(timeline.GetMessage(), "Clouds: mode 0");
  grid->renders.clear();
  PlayTo(3000);
  EXPECT_EQ(clouds->GetMode(), 0u);
  EXPECT_EQ(clouds->renders.size(), 1u);
  EXPECT_TRUE(grid->renders.empty());
}

// Space changes the mode of the effect on screen (the first block playing now with modes to go
// through, not the last one drawn), and the block keeps it.
TEST_F(MenuTest, SpaceCyclesTheEffectOnScreenForGood) {
  auto f = std::make_unique<LoadingEffect>("Film", 1);
  LoadingEffect* film = f.get();
  timeline.AddEffect(std::move(f));
  timeline.AllocateBlocks(2);
  timeline.GetBlock(0)->Set(grid, 2, 0, 1, 0, 20000, 0, 20000);
  timeline.GetBlock(1)->Set(film, 1, 0, 5, 0, 20000, 0, 20000);  // drawn last
  PlayTo(1000);
  ASSERT_EQ(timeline.GetCurrentEffect(), film);
  system->WindowProc(hwnd, WM_KEYDOWN, 0, MAKELPARAM(1, 0x39));
  EXPECT_STREQ(timeline.GetMessage(), "Grid: mode 3");
  PlayTo(2000);
  EXPECT_EQ(grid->GetMode(), 3u);
  system->WindowProc(hwnd, WM_KEYDOWN, 0, MAKELPARAM(1, 0x39));
  PlayTo(3000);
  EXPECT_EQ(grid->GetMode(), 1u);  // after the last mode, mode 1
  EXPECT_EQ(film->GetMode(), 1u);
}

// Effects of the same name are told apart by their parameter's file name.
TEST(MenuLabels, EffectsOfOneNameShowTheirParameter) {
  Timeline t;
  auto add = [&t](const char* name, const char* parameter) {
    auto fx = std::make_unique<TestEffect>(name, 1);
    if (parameter) fx->SetParameter(parameter);
    t.AddEffect(std::move(fx));
  };
  add("Wavelet", "C:\\demo\\videos\\swarm.daw");
  add("Wavelet", "fxwavelet/rings.daw");
  add("Film", " ");
  add("Grid", nullptr);
  EXPECT_EQ(MenuLabel(t, 0), "Wavelet (swarm)");
  EXPECT_EQ(MenuLabel(t, 1), "Wavelet (rings)");
  EXPECT_EQ(MenuLabel(t, 2), "Film");
  EXPECT_EQ(MenuLabel(t, 3), "Grid");
}

TEST_F(MenuTest, AnEffectWithoutModesIsChosenByItsMainItemInModeZeroAndKeepsAPause) {
  timeline.TogglePause();
  Choose(kMenuEffectBase + 200);
  EXPECT_TRUE(timeline.IsPaused());
  EXPECT_EQ(timeline.GetBlock(timeline.GetCurrentBlock())->effect, clouds);
  EXPECT_EQ(timeline.GetLength(), 10000u);
  EXPECT_EQ(timeline.GetNow(), 0u);
  EXPECT_STREQ(timeline.GetMessage(), "Clouds: mode 0");
}

TEST_F(MenuTest, AListedSceneFileLoadsIntoThePlayerAndPlays) {
  timeline.TogglePause();
  Choose(kMenuEffectBase + 100 + 2 + 2 + 1);  // the second listed file
  EXPECT_EQ(player->loaded, (std::vector<std::string>{"(all)", "fxplayer/walk.ase"}));
  EXPECT_STREQ(player->GetParameter(), "fxplayer/walk.ase");
  EXPECT_EQ(player->GetMode(), 1u);
  EXPECT_FALSE(timeline.IsPaused());
  EXPECT_STREQ(timeline.GetMessage(), "Player: mode 1");
  EXPECT_EQ(timeline.GetBlock(timeline.GetCurrentBlock())->effect, player);
}

TEST_F(MenuTest, TheFileChooserLoadsTheChosenFileAndWaitsPausedOrChangesNothingWhenCancelled) {
  Choose(kMenuEffectBase + 100 + 3);  // "Load ASE file...", cancelled
  EXPECT_EQ(platform.chooser, (std::vector<std::string>{"fxplayer", "ASE files (*.ase)", "*.ase"}));
  EXPECT_EQ(player->loaded.size(), 1u);
  EXPECT_FALSE(timeline.IsPaused());
  EXPECT_EQ(timeline.GetLength(), 60000u);

  platform.file = "fxplayer/other/jump.ase";
  Choose(kMenuEffectBase + 100 + 3);
  EXPECT_EQ(player->loaded.back(), "fxplayer/other/jump.ase");
  EXPECT_TRUE(timeline.IsPaused());
  EXPECT_EQ(timeline.GetNow(), 0u);
  EXPECT_STREQ(timeline.GetMessage(), "Player: mode 1");
}

TEST_F(MenuTest, TheVideoEffectsChooserLooksForVideos) {
  Timeline t;
  auto w = std::make_unique<LoadingEffect>("Wavelet", 1);
  LoadingEffect* video = w.get();
  t.AddEffect(std::move(w));
  t.AllocateBlocks(1);
  t.GetBlock(0)->Set(video, 0, 0, 1, 0, 5000, 0, 5000);
  t.SetLength(5000);
  System s("zephview", 640, 480, 32, false, &t);
  s.CreateMainWindow();
  platform.file = "fxwavelet/clip.daw";
  platform.choice = kMenuEffectBase + 2;
  s.WindowProc(s.GetWindow(), WM_RBUTTONDOWN, MK_RBUTTON, 0);
  EXPECT_EQ(platform.chooser, (std::vector<std::string>{"fxwavelet", "Video files (*.daw)", "*.daw"}));
  EXPECT_EQ(video->loaded.back(), "fxwavelet/clip.daw");
  EXPECT_STREQ(video->GetParameter(), "fxwavelet/clip.daw");
}

TEST_F(MenuTest, MissingSceneFilesLeaveTheListEmptyAndSaySo) {
  std::filesystem::remove_all(dir.path / "fxplayer");
  Choose(0);
  ASSERT_EQ(platform.menus, 1);
  EXPECT_EQ(platform.shown[1].children.size(), 4u);  // modes 2, 1, separator, load item
  EXPECT_STREQ(timeline.GetMessage(), "ASE files not found!");
  EXPECT_FALSE(timeline.IsPaused());
}

// A failing command does not end the viewer: its text is shown in a box, and the timeline plays
// on as it did before the menu.
TEST_F(MenuTest, FailuresOfCommandsAreShownAndTheViewerGoesOn) {
  struct Case {
    int id;
    const char* text;
  };
  const Case cases[] = {
      {kMenuEffectBase + 300, "Bad effect index."},        // a fourth effect
      {kMenuEffectBase + 4, "FX: Invalid mode to set."},   // Grid has 3 modes
      {kMenuEffectBase + 100 + 2 + 2 + 5, "Bad effect index."},  // beyond the listed files
      {kMenuGLCapabilities, "System: Error getting OpenGL capabilities."},  // no GL context here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    if (c.id == kMenuGLCapabilities && glGetString(GL_VENDOR)) continue;  // an earlier test left a context
    platform.calls.clear();
    Choose(c.id);
    EXPECT_EQ(platform.CountCalls(std::string("MessageBox zephview-dev: ") + c.text), 1)
        << ::testing::PrintToString(platform.calls);
    EXPECT_FALSE(timeline.IsPaused());
  }
}

TEST_F(MenuTest, PresentationRunsOpenNoMenu) {
  timeline.SetReleaseMode(true);
  Choose(kMenuPause);
  EXPECT_EQ(platform.menus, 0);
  EXPECT_FALSE(timeline.IsPaused());
}

}  // namespace
