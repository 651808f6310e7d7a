// The production's 3D scenes, designed in code and written as ASE text with their textures.
//
// Two kinds: scenes for the "Player" effect (full 3D, several cameras, animated with TCB,
// Bezier and sampled tracks, with groups), and scenes for the "Player_QOR" effect, named
// "qor_<key>.ase" after a key of the production player's configuration table, carrying the
// marker objects that configuration decorates: emitters "Box<n>", glowing lines
// "Line<l>_Box<k>", the echo centre "Photo", the group copy places "Group_Box<gg>" and a first
// group whose helper is the pivot of the copies. Every file is the same, byte for byte, on
// every run.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "AseWriter.h"

namespace content {

// One scene of the production, as the sequence names it.
struct SceneInfo {
  std::string parameter;  // the sequence parameter; the pack entry is kSceneFolder + parameter + ".ase"
  std::string effect;     // "Player" or "Player_QOR"
  std::string key;        // the configuration key of a "Player_QOR" scene, empty for "Player"
  int lengthMs = 0;       // length of the animation (the effect's natural length)
  std::vector<std::string> cameras;  // camera names: mode m shows camera m - 1
  std::string shows;      // what it shows
};

// The pack folder of the scene files (the one the sequence loader puts before a Player
// parameter) and of their textures.
extern const char kSceneFolder[];
extern const char kSceneMapFolder[];

// Every scene, in the order they are written.
std::vector<SceneInfo> SceneCatalogue();

// The description of one scene of the catalogue (an Error for another parameter).
ase::Scene BuildScene(const std::string& parameter);

// The texture pictures the scenes use: pack entry name and the file name written for it.
std::vector<std::pair<std::string, std::string>> SceneTextures();
// Writes one of them (its file name as SceneTextures gives it) into path.
void WriteSceneTexture(const std::string& fileName, const std::string& path);

// Writes every scene and texture into outDir and returns their pack entries: (entry name,
// file name relative to outDir), for the manifest.
std::vector<std::pair<std::string, std::string>> WriteScenes(const std::string& outDir);

}  // namespace content
