// Pictures decoded from pack entries, as effects and scene materials load them. The first byte
// of the input picks the entry name's extension (the decoder follows it), the rest is the
// entry's data.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "base/Error.h"
#include "resources/Map.h"

namespace {
constexpr const char* kExtensions[] = {".jpg", ".png", ".tga", ".bmp", ".gif", ".pcx", ".psd", ".tif", ".dds"};
constexpr std::size_t kExtensionCount = sizeof(kExtensions) / sizeof(kExtensions[0]);
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file("picture");
  if (size < 1) return 0;
  const std::string name = std::string("picture") + kExtensions[data[0] % kExtensionCount];
  try {
    auto pack = fuzz::OpenPack(file, {{name, std::string(reinterpret_cast<const char*>(data + 1), size - 1)}});
    Map map;
    map.LoadImage(name.c_str(), pack.get());
    if (map.GetBitmap() && (map.GetWidth() > Map::kMaxSide || map.GetHeight() > Map::kMaxSide ||
                            static_cast<std::uint64_t>(map.GetWidth()) * map.GetHeight() > Map::kMaxPixels))
      __builtin_trap();
  } catch (const Error&) {
  }
  return 0;
}
