// The scene loader on arbitrary text, through the embedded scene script, as the Player effect
// loads a scene from the pack (material maps are looked up in the same pack).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "ase/ASELoader.h"
#include "base/Error.h"
#include "scene/Scene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file("ase");
  static ASELoader loader;
  static const char kName[] = "scene.ase";
  try {
    auto pack = fuzz::OpenPack(file, {{kName, std::string(reinterpret_cast<const char*>(data), size)}});
    Scene scene;
    loader.LoadASE(kName, &scene, pack.get());
  } catch (const Error&) {
  }
  if (loader.HasInterpreter()) __builtin_trap();
  return 0;
}
