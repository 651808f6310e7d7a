/*
 * Serialises entries with PackWriter and passes them through a short-lived file, because Slacker
 * is opened by path.
 */
#include "support/TempPack.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "resources/PackWriter.h"

std::unique_ptr<Slacker> OpenTempPack(const PackEntries& entries) {
  PackWriter writer;
  for (const auto& e : entries) writer.Add(e.first, e.second);
  const std::vector<std::uint8_t> bytes = writer.Build();
  std::string path = (std::filesystem::temp_directory_path() / "zephpack-XXXXXX").string();
  const int fd = mkstemp(&path[0]);
  if (fd < 0) return nullptr;
  close(fd);
  // The temporary stream is closed at the end of this statement, so the bytes are written out
  // before Open reads them.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  auto pack = std::make_unique<Slacker>(false);
  // The file is removed on failure too, before the exception goes on.
  try {
    pack->Open(path.c_str());
  } catch (...) {
    std::filesystem::remove(path);
    throw;
  }
  std::filesystem::remove(path);
  return pack;
}
