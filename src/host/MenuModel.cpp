// The developer menu built as data from the timeline's effect table.
#include "host/MenuModel.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "fx/FX.h"
#include "timeline/Timeline.h"

// Turns the timeline's effect table into a tree of menu items and finds an item again from a
// command id. BuildMenu makes one item per effect, labelled by MenuLabel, and then appends the
// fixed System and Timeline submenus. Ids are computed from an effect's position in the table, so
// an id means the same thing only while the table and the scene file list keep their order.
// FindMenuItem searches the finished tree, and ListMatchingFiles yields sorted names in the form
// BuildMenu takes for scene files.
const char* const kMenuSceneFolder = "fxplayer";
const char* const kMenuScenePattern = "*.ase";

namespace {

MenuItem Command(int id, const char* text, bool checked = false) {
  MenuItem item;
  item.id = id;
  item.text = text;
  item.checked = checked;
  return item;
}

MenuItem Separator(int id = 0) {
  MenuItem item;
  item.id = id;
  item.separator = true;
  return item;
}

// An aspect mode other than 1, 2 or 3, such as the default 0, leaves all three ratios unchecked.
std::vector<MenuItem> SystemMenu(const MenuChecks& checks) {
  return {
      // The console's key is the backquote (grave accent) left of 1.
      Command(kMenuConsole, "Toggle Console\t` (Backquote)", checks.overlayVisible),
      Command(kMenuFullscreen, "Toggle Fullscreen\tALT+ENTER", checks.fullscreen),
      Separator(),
      Command(kMenuAspect43, "4:3 Aspect Ratio\tF1", checks.aspectMode == 1),
      Command(kMenuAspect169, "16:9 Aspect Ratio\tF2", checks.aspectMode == 2),
      Command(kMenuAspect235, "2.35:1 Aspect Ratio\tF3", checks.aspectMode == 3),
      Command(kMenuScreenshot, "Save Screenshot\tF4"),
      Command(kMenuRenderAvi, "Render AVI...\tF5"),
      Separator(),
      Command(kMenuCycleMode, "Cycle effect mode\tSpace"),
      Command(kMenuGLCapabilities, "OpenGL Capabilities"),
  };
}

std::vector<MenuItem> TimelineMenu() {
  return {
      Command(kMenuPause, "Pause\tC"),
      Command(kMenuPlay, "Play\tX"),
      Command(kMenuEnd, "End\tV"),
      Command(kMenuRewind, "Rewind\tLeft"),
      Command(kMenuFastForward, "Fast Forward\tRight"),
      Command(kMenuSpeedIncrease, "Speed Increase\tUp"),
      Command(kMenuSpeedDecrease, "Speed Decrease\tDown"),
  };
}

}  // namespace

// Compares effect i with the others in the table, so i must be a valid index. A missing name
// counts as empty, and a shared name without a parameter stays as it is.
std::string MenuLabel(Timeline& timeline, std::uint32_t i) {
  FX* fx = timeline.GetEffect(i);
  const std::string name = fx->GetName() ? fx->GetName() : "";
  bool shared = false;
  for (std::uint32_t k = 0; k < timeline.GetEffectCount() && !shared; ++k) {
    if (k == i) continue;
    const char* other = timeline.GetEffect(k)->GetName();
    shared = other && name == other;
  }
  const char* parameter = fx->GetParameter();
  if (!shared || !parameter) return name;
  // The parameter's last part (a file name without its folders and extension), which is what
  // tells them apart.
  std::string shown = parameter;
  const std::size_t slash = shown.find_last_of("\\/");
  // A parameter that ends in a separator is kept whole, since nothing would be left after the cut.
  if (slash != std::string::npos && slash + 1 < shown.size()) shown = shown.substr(slash + 1);
  const std::size_t dot = shown.rfind('.');
  // A dot in first place is no extension: ".daw" stays, while "swarm.daw" becomes "swarm".
  if (dot != std::string::npos && dot > 0) shown.erase(dot);
  while (!shown.empty() && shown.front() == ' ') shown.erase(shown.begin());
  return shown.empty() ? name : name + " (" + shown + ")";
}

std::vector<MenuItem> BuildMenu(Timeline& timeline, const MenuChecks& checks,
                                const std::vector<std::string>& sceneFiles) {
  std::vector<MenuItem> menu;
  for (std::uint32_t i = 0; i < timeline.GetEffectCount(); ++i) {
    FX* fx = timeline.GetEffect(i);
    // Effect 2 gets base 866. With 3 modes, these are 867 to 869, the load item is 870 and scene
    // files start at 871; n + 2 + k must stay below 100 to keep clear of the next effect's ids.
    const int base = kMenuEffectBase + kMenuEffectStride * static_cast<int>(i);
    const int n = static_cast<int>(fx->GetModeCount());
    const std::string name = fx->GetName() ? fx->GetName() : "";

    MenuItem item = Command(base, MenuLabel(timeline, i).c_str(), fx == timeline.GetCurrentEffect());
    std::vector<MenuItem> sub;
    for (int m = n; m >= 1; --m) {
      char text[32];
      std::snprintf(text, sizeof text, "Mode %2d", m);
      sub.push_back(Command(base + m, text, static_cast<std::uint32_t>(m) == fx->GetMode()));
    }
    if (name == "Player") {
      // This id equals that of mode n, which does no harm to lookups because FindMenuItem skips
      // separators.
      sub.push_back(Separator(base + n));
      sub.push_back(Command(base + n + 1, "Load ASE file..."));
      for (std::size_t k = 0; k < sceneFiles.size(); ++k)
        sub.push_back(Command(base + n + 2 + static_cast<int>(k), sceneFiles[k].c_str()));
    } else if (name == "Wavelet") {
      sub.push_back(Command(base + n + 1, "Load video file..."));
    }
    // Without modes the item stays a leaf that can be found under base itself, and any load
    // entries gathered above are dropped.
    if (n > 0) item.children = std::move(sub);
    menu.push_back(std::move(item));
  }
  menu.push_back(Separator());
  // The id 666 is also effect 0's base, but an item with children is never returned by
  // FindMenuItem.
  MenuItem system = Command(kMenuSubmenuId, "System");
  system.children = SystemMenu(checks);
  menu.push_back(std::move(system));
  MenuItem timelineItem = Command(kMenuSubmenuId, "Timeline");
  timelineItem.children = TimelineMenu();
  menu.push_back(std::move(timelineItem));
  return menu;
}

std::vector<std::string> ListMatchingFiles(const char* folder, const char* pattern) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened sets ec and gives an empty list; an error while advancing ends
  // the loop with the names found so far.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    if (fnmatch(pattern, name.c_str(), FNM_CASEFOLD) == 0) names.push_back(name);
  }
  // Directory order is unspecified, and a file's position decides its command id.
  std::sort(names.begin(), names.end());
  return names;
}

// Searches depth first and returns only leaves. The pointer refers into the given menu, so it is
// valid only while that menu exists unchanged.
const MenuItem* FindMenuItem(const std::vector<MenuItem>& menu, int id) {
  for (const MenuItem& item : menu) {
    if (!item.separator && item.children.empty() && item.id == id) return &item;
    if (const MenuItem* found = FindMenuItem(item.children, id)) return found;
  }
  return nullptr;
}
