// Pictures decoded from pack entries, as effects and scene materials load them.
// Built once per decoded format (ZEPH_PICTURE_EXTENSION: the whole input is an entry of that
// extension), so every format gets runs of its own, and once for all extensions FreeImage
// knows (the first byte of the input picks the entry name's extension, the rest is the data):
// formats that are not decoded must leave the map empty whatever the data.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "base/Error.h"
#include "resources/Map.h"

namespace {
#ifndef ZEPH_PICTURE_EXTENSION
constexpr const char* kExtensions[] = {".jpg", ".png", ".tga", ".bmp", ".gif", ".pcx", ".psd", ".tif", ".dds",
                                       ".ico", ".jng", ".koa", ".iff", ".mng", ".pbm", ".pcd", ".pgm", ".ppm",
                                       ".ras", ".wbmp", ".cut", ".xbm", ".xpm", ".hdr", ".g3", ".sgi", ".exr",
                                       ".j2k", ".jp2", ".pfm", ".pict", ".raw", ".webp", ".jxr"};
constexpr std::size_t kExtensionCount = sizeof(kExtensions) / sizeof(kExtensions[0]);
#endif
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file("picture");
#ifdef ZEPH_PICTURE_EXTENSION
  const std::string name = std::string("picture") + ZEPH_PICTURE_EXTENSION;
#else
  if (size < 1) return 0;
  const std::string name = std::string("picture") + kExtensions[data[0] % kExtensionCount];
  ++data;
  --size;
#endif
  try {
    auto pack = fuzz::OpenPack(file, {{name, std::string(reinterpret_cast<const char*>(data), size)}});
    Map map;
    map.LoadImage(name.c_str(), pack.get());
    if (map.GetBitmap() && (map.GetWidth() > Map::kMaxSide || map.GetHeight() > Map::kMaxSide ||
                            static_cast<std::uint64_t>(map.GetWidth()) * map.GetHeight() > Map::kMaxPixels))
      __builtin_trap();
  } catch (const Error&) {
  }
  return 0;
}
