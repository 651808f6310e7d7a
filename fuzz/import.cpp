// The scene importer of `zephkit ase import` on arbitrary bytes: the import library reads them
// as glTF (text or binary) or OBJ, our conversion describes the scene, the writer writes it,
// and the scene text must then load in the player's own loader. A failure of the library is
// an Error; a crash inside the library is the library's (zephkit reads in a child process),
// recorded in fuzz/RUNS.md.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "AseImport.h"
#include "FuzzSupport.h"
#include "ase/ASELoader.h"
#include "base/Error.h"
#include "scene/Scene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file("import");
  static ASELoader loader;
  static const char kName[] = "scene.ase";
  // The format from the bytes, as a user's file name would give it.
  const char* extension = "obj";
  if (size >= 4 && std::memcmp(data, "glTF", 4) == 0) {
    extension = "glb";
  } else if (size >= 1 && (data[0] == '{' || data[0] == ' ' || data[0] == '\n')) {
    extension = "gltf";
  }
  aseimport::Options options;
  // A few frames: every frame of an animation is sampled, and the frames are not the point.
  options.framesGiven = true;
  options.firstFrame = 0;
  options.lastFrame = 7;
  aseimport::Result result;
  try {
    result = aseimport::ImportFromMemory(data, size, extension, options);
  } catch (const Error&) {
    return 0;
  }
  // What the importer writes, the player reads, with the pictures under the names it gives
  // them (a picture that does not decode is the input's, reported by the picture reader).
  // The player's loader costs ten imports: it reads one scene in eight (by the input's bytes,
  // so a run repeats).
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  if (hash % 8 != 0) return 0;
  try {
    std::vector<std::pair<std::string, std::string>> entries = {{kName, result.ase}};
    for (const aseimport::Picture& p : result.pictures)
      entries.push_back({p.name, std::string(p.bytes.begin(), p.bytes.end())});
    auto pack = fuzz::OpenPack(file, entries);
    Scene scene;
    loader.LoadASE(kName, &scene, pack.get());
  } catch (const Error& e) {
    if (std::strncmp(e.what(), "Map: ", 5) != 0) {
      std::fprintf(stderr, "the imported scene does not load: %s\n", e.what());
      __builtin_trap();
    }
  }
  return 0;
}
