// Builds resource packs in the layout Slacker reads (see Slacker.h).
//
// Entries are kept in the order they are added; each is compressed with zlib at its best
// level unless a lower one is set. The same entries, key and level always give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "resources/Slacker.h"

class PackWriter {
 public:
  explicit PackWriter(std::uint32_t key = ZEPH_PACK_KEY) : key(key) {}

  // Adds an entry. Raises (Error) for a name that is empty, longer than 127 bytes, holds a
  // zero byte or a byte that would scramble to zero (the key's low byte), for data of 4 GiB
  // or more, and for an entry beyond the 16383rd.
  void Add(const std::string& name, const void* data, std::size_t size);
  void Add(const std::string& name, const std::vector<std::uint8_t>& data) { Add(name, data.data(), data.size()); }

  // The zlib level (0, stored, to 9, the best and the default) of the entries added from now
  // on; any level gives a pack Slacker reads. Programs that build packs by the thousand
  // (the fuzz targets) use 0.
  void SetLevel(int level) { this->level = level < 0 ? 0 : level > 9 ? 9 : level; }

  std::size_t GetEntryCount() const { return entries.size(); }

  // The whole pack file.
  std::vector<std::uint8_t> Build() const;

  // Raises when the name cannot be stored in a pack scrambled with this key.
  static void CheckName(const std::string& name, std::uint32_t key);

 private:
  struct Entry {
    std::string name;
    std::uint32_t size = 0;
    std::vector<std::uint8_t> compressed;  // the zlib stream, not yet scrambled
  };
  std::uint32_t key;
  int level = 9;
  std::vector<Entry> entries;
};
