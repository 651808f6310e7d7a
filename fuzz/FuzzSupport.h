// Helpers of the fuzz targets: an input handed to readers that open files by name, and packs
// built around an input.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "resources/PackWriter.h"
#include "resources/Slacker.h"

namespace fuzz {

// One anonymous in-memory file per process, rewritten for every input: readers that take a
// file name open it as /proc/self/fd/N, and nothing touches the disk.
class MemoryFile {
 public:
  explicit MemoryFile(const char* label) {
    fd = memfd_create(label, 0);
    if (fd < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  ~MemoryFile() { close(fd); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Replaces the file's content with the given bytes and returns its name.
  const std::string& Write(const void* data, std::size_t size) {
    if (ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) {
      std::perror("memory file");
      std::abort();
    }
    return path;
  }

 private:
  int fd = -1;
  std::string path;
};

// A pack holding the given entries, opened from a memory file.
inline std::unique_ptr<Slacker> OpenPack(MemoryFile& file,
                                         const std::vector<std::pair<std::string, std::string>>& entries) {
  PackWriter writer;
  writer.SetLevel(0);  // stored: compressing every input at the best level took an eighth of a scene run
  for (const auto& e : entries) writer.Add(e.first, e.second.data(), e.second.size());
  const std::vector<std::uint8_t> bytes = writer.Build();
  auto pack = std::make_unique<Slacker>(false);
  pack->Open(file.Write(bytes.data(), bytes.size()).c_str());
  return pack;
}

}  // namespace fuzz
