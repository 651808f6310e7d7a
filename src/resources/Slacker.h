// The resource pack: every data file of a production in one scrambled, compressed file.
//
// Slacker reads the whole pack at start-up (signature, directory, then every entry
// unscrambled and inflated into memory) and serves the entries as Packfile records that are
// looked up by name without regard to letter case. Nothing is read from the file after Open.
//
// Pack layout (integers 32-bit little-endian; a scrambled integer is XORed with the whole
// key, a scrambled byte with the key's low byte):
//   0   8 bytes  signature "SLKG9000", each byte scrambled
//   8   4 bytes  entry count, scrambled, below 16384
//   12  directory: per entry the scrambled name bytes, one unscrambled zero byte, then the
//       scrambled uncompressed size, compressed size and a reserved word
//   then the data blocks, one per entry in directory order: compressed-size scrambled bytes
//   forming one zlib stream that inflates to exactly uncompressed-size bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/SafeWriter.h"

// The scramble key packs are built and read with (set from the build configuration).
#ifndef ZEPH_PACK_KEY
#define ZEPH_PACK_KEY 0x9E3779B9
#endif

namespace pack {
constexpr char kSignature[] = "SLKG9000";
constexpr std::size_t kSignatureSize = 8;
constexpr std::uint32_t kMaxEntries = 16383;    // an entry count of 16384 or more is refused
constexpr std::size_t kMaxNameLength = 127;     // bytes of an entry name, terminator excluded
constexpr char kRequestLogName[] = "slacker_requestedfiles.txt";
}  // namespace pack

// One file of the pack, held in memory.
class Packfile {
 public:
  Packfile() = default;
  Packfile(const Packfile&) = delete;
  Packfile& operator=(const Packfile&) = delete;
  Packfile(Packfile&&) = default;
  Packfile& operator=(Packfile&&) = default;

  // Keeps a copy of the name; a null or empty name raises.
  void SetName(const char* name);

  const char* GetName() const { return name.c_str(); }
  std::uint32_t GetSize() const { return size; }
  std::uint32_t GetCompressedSize() const { return compressedSize; }
  std::uint32_t GetReserved() const { return reserved; }
  // The inflated data, size + 1 bytes: the file followed by one zero byte (null before the
  // entry has been inflated).
  const std::uint8_t* GetData() const { return data.get(); }

  // Read cursor of readers that stream from the memory file; 0 at creation.
  std::uint32_t position = 0;

 private:
  friend class Slacker;

  std::string name;
  std::uint32_t size = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t reserved = 0;
  std::unique_ptr<std::uint8_t[]> data;
  std::unique_ptr<std::uint8_t[]> compressed;  // alive only while the entry is inflated
};

class Slacker {
 public:
  // logRequests: write one line for every name asked of Find to "slacker_requestedfiles.txt"
  // in the current folder, which Close puts in place of any earlier one (through the safe
  // writer: a log that cannot be written raises).
  explicit Slacker(bool logRequests, std::uint32_t key = ZEPH_PACK_KEY);
  ~Slacker();
  Slacker(const Slacker&) = delete;
  Slacker& operator=(const Slacker&) = delete;

  // Reads the whole pack into memory. Raises on any failure, naming the file (and where the
  // system gave one, its reason); the entries read so far stay.
  void Open(const char* fileName);
  // The first entry whose name equals the given one once both are lower-cased (A-Z only),
  // or null. With the request log open a miss raises "Slacker: File requested: <name>".
  Packfile* Find(const char* name);
  Packfile* Find(const std::string& name) { return Find(name.c_str()); }
  // Closes the request log (raising when it cannot be written) and releases every entry.
  // Closing twice is harmless.
  void Close();
  // Returns every field to the empty state (after Close).
  void Clear();

  std::uint32_t GetEntryCount() const { return entryCount; }
  // Entry i in directory order, or null when i is out of range.
  Packfile* GetEntry(std::uint32_t i) { return i < entries.size() ? &entries[i] : nullptr; }
  const Packfile* GetEntry(std::uint32_t i) const { return i < entries.size() ? &entries[i] : nullptr; }
  std::uint32_t GetKey() const { return key; }

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const {
      if (f) std::fclose(f);
    }
  };
  using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

  std::uint32_t entryCount = 0;
  std::vector<Packfile> entries;
  void ReadPack(std::FILE* file, std::uint64_t fileSize);

  std::unique_ptr<SafeWriter> requestLog;
  std::uint32_t key = 0;
  char signature[pack::kSignatureSize + 1] = {};
};
