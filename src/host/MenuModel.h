// The developer viewer's right-button menu as data: command ids, and the menu built from the
// timeline's effect table. System::ShowMenu shows it through the platform and carries out the
// command chosen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"

class Timeline;

// Effect i of the timeline's table: main item base(i) = 666 + 100 * i, mode m at base(i) + m;
// with N modes, base(i) + N is the separator, base(i) + N + 1 the load item and
// base(i) + N + 2 + k the k-th listed scene file.
constexpr int kMenuEffectBase = 666;
constexpr int kMenuEffectStride = 100;
// The "System" and "Timeline" items of the main menu (they only open their submenus).
constexpr int kMenuSubmenuId = 666;

enum MenuCommand : int {
  kMenuPause = 10666,
  kMenuPlay = 10667,
  kMenuEnd = 10668,
  kMenuRewind = 10669,
  kMenuFastForward = 10670,
  kMenuSpeedIncrease = 10671,
  kMenuSpeedDecrease = 10672,
  kMenuConsole = 20666,
  kMenuFullscreen = 20667,
  kMenuAspect43 = 20669,
  kMenuAspect169 = 20670,
  kMenuAspect235 = 20671,
  kMenuScreenshot = 20672,
  kMenuRenderAvi = 20673,
  kMenuCycleMode = 20675,
  kMenuGLCapabilities = 20676,
};

// The effect ids end below the first Timeline command.
constexpr int kMenuFirstTimelineId = kMenuPause;

// What the System submenu shows checked.
struct MenuChecks {
  bool overlayVisible = false;
  bool fullscreen = false;
  std::uint32_t aspectMode = 0;
};

// The folder and pattern of the scene files listed under "Player" effects.
extern const char* const kMenuSceneFolder;   // "fxplayer"
extern const char* const kMenuScenePattern;  // "*.ase"

// The label of effect i's main item: its name, followed by its parameter's last part in
// brackets (without folders and extension) when another effect of the table has the same name:
// "Wavelet (swarm)" for "videos/swarm.daw".
std::string MenuLabel(Timeline& timeline, std::uint32_t i);

// The whole menu: one item per effect (its modes N..1, the load items and, for "Player",
// `sceneFiles` labelled by name), a separator, "System" and "Timeline".
std::vector<MenuItem> BuildMenu(Timeline& timeline, const MenuChecks& checks,
                                const std::vector<std::string>& sceneFiles);

// The names of the files in `folder` (relative to the current folder) matching `pattern`
// ("*.ase", letter case ignored), sorted by name; empty when the folder does not exist.
std::vector<std::string> ListMatchingFiles(const char* folder, const char* pattern);

// Finds the item of that id anywhere in the menu, or nullptr.
const MenuItem* FindMenuItem(const std::vector<MenuItem>& menu, int id);
