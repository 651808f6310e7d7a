#include "resources/Slacker.h"

#include <FreeImage.h>
#include <zlib.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "base/Error.h"
#include "base/Parallel.h"
#include "resources/Manifest.h"

std::string FoldEntryName(const std::string& name) {
  std::string s(name);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

namespace {

// Deflate never expands more than 1032 to 1 (a 258-byte match in two bits), so a stream of
// n bytes cannot inflate to more than this. Checked before the data buffer is allocated so
// that a damaged size word cannot ask for gigabytes.
std::uint64_t MaxInflatedSize(std::uint32_t compressedSize) {
  return static_cast<std::uint64_t>(compressedSize) * 1032u + 1032u;
}

std::string LowerCase(const char* text) { return FoldEntryName(text); }

// The pack file being read, with the count of bytes still ahead so that no size read from
// the file is trusted before it has been checked against what the file really holds.
class PackReader {
 public:
  PackReader(std::FILE* f, std::uint64_t fileSize) : file(f), remaining(fileSize) {}

  std::uint64_t Remaining() const { return remaining; }

  bool ReadBytes(void* out, std::size_t n) {
    if (n > remaining) return false;
    if (n && std::fread(out, 1, n, file) != n) return false;
    remaining -= n;
    return true;
  }

  bool ReadWord(std::uint32_t& out) {
    std::uint8_t b[4];
    if (!ReadBytes(b, 4)) return false;
    out = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
          static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return true;
  }

  bool ReadByte(std::uint8_t& out) { return ReadBytes(&out, 1); }

 private:
  std::FILE* file;
  std::uint64_t remaining;
};

[[noreturn]] void Truncated() { throw Error("Slacker: Unexpected end of the pack file."); }

// True when the stream inflates to no bytes at all. FreeImage_ZLibUncompress answers 0 both
// for an empty result and for a damaged stream, so empty entries are checked here.
bool InflatesToNothing(const std::uint8_t* source, std::uint32_t sourceSize) {
  Bytef probe = 0;
  uLongf probeSize = 1;
  uLong consumed = sourceSize;
  return uncompress2(&probe, &probeSize, source, &consumed) == Z_OK && probeSize == 0;
}

}  // namespace

// ---- Packfile ----

void Packfile::SetName(const char* text) {
  if (!text) throw Error("Packfile: The name to set is null.");
  if (!*text) throw Error("Packfile: The name is zero-sized.");
  name = text;
}

void Packfile::SetData(const std::uint8_t* bytes, std::size_t count) {
  if (count >= 0xFFFFFFFFu) throw Error("Packfile: The file is too large for an entry.");
  std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[count + 1]);
  if (!copy) throw Error("Slacker: Memory allocation error.");
  if (count) std::memcpy(copy.get(), bytes, count);
  copy[count] = 0;
  data = std::move(copy);
  size = static_cast<std::uint32_t>(count);
  compressedSize = size;
  position = 0;
}

// ---- Slacker ----

Slacker::Slacker(bool logRequests, std::uint32_t packKey) : key(packKey) {
  std::memcpy(signature, pack::kSignature, sizeof signature);
  if (logRequests) requestLog = std::make_unique<SafeWriter>(pack::kRequestLogName);
}

Slacker::~Slacker() {
  try {
    Close();
  } catch (const Error&) {
    // A log that cannot be written is lost; the destructor has no one to tell.
  }
}

void Slacker::Open(const char* fileName) {
  const char* const kCannotOpen = "Slacker: Error opening the pack file for reading.";
  if (!fileName) throw Error(kCannotOpen);
  FilePtr file(std::fopen(fileName, "rb"));
  if (!file) throw Error(kCannotOpen, fileName, Error::ReasonOf(errno));
  // A folder opens but cannot be read: say so rather than find no signature in it.
  struct stat info {};
  if (::fstat(fileno(file.get()), &info) == 0 && S_ISDIR(info.st_mode))
    throw Error(kCannotOpen, fileName, Error::ReasonOf(EISDIR));

  std::uint64_t fileSize = 0;
  if (std::fseek(file.get(), 0, SEEK_END) == 0) {
    long end = std::ftell(file.get());
    if (end > 0) fileSize = static_cast<std::uint64_t>(end);
  }
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) throw Error(kCannotOpen, fileName, Error::ReasonOf(errno));
  // Every failure of the pack's contents names the file too; the text stays the pack's own.
  try {
    ReadPack(file.get(), fileSize);
  } catch (const Error& e) {
    throw Error(e.what(), fileName, e.Reason());
  }
}

void Slacker::ReadPack(std::FILE* file, std::uint64_t fileSize) {
  PackReader in(file, fileSize);

  const std::uint8_t keyByte = static_cast<std::uint8_t>(key & 0xFF);

  // Signature.
  const char* const kOtherKey = "not a pack file, or one made with another key";
  if (!in.ReadBytes(signature, pack::kSignatureSize)) throw Error("Slacker: Bad signature.", "", kOtherKey);
  for (std::size_t i = 0; i < pack::kSignatureSize; ++i)
    signature[i] = static_cast<char>(static_cast<std::uint8_t>(signature[i]) ^ keyByte);
  signature[pack::kSignatureSize] = '\0';
  if (std::memcmp(signature, pack::kSignature, pack::kSignatureSize) != 0)
    throw Error("Slacker: Bad signature.", "", kOtherKey);

  // Header.
  std::uint32_t count = 0;
  if (!in.ReadWord(count)) Truncated();
  count ^= key;
  if (count > pack::kMaxEntries) throw Error("Slacker: Wrong header.");

  entries.clear();
  entries.resize(count);
  entryCount = count;

  // Directory.
  for (Packfile& entry : entries) {
    char name[pack::kMaxNameLength + 1];
    std::size_t length = 0;
    for (;;) {
      std::uint8_t b = 0;
      if (!in.ReadByte(b)) Truncated();
      if (b == 0) break;  // the terminator is stored unscrambled
      if (length == pack::kMaxNameLength) throw Error("Slacker: An entry name is too long.");
      name[length++] = static_cast<char>(b ^ keyByte);
    }
    name[length] = '\0';
    entry.SetName(name);
    std::uint32_t words[3];
    for (std::uint32_t& w : words)
      if (!in.ReadWord(w)) Truncated();
    entry.size = words[0] ^ key;
    entry.compressedSize = words[1] ^ key;
    entry.reserved = words[2] ^ key;
  }

  // Data: each entry's block is read in order; the blocks are then unscrambled and inflated
  // on worker threads, and what fails is reported as one entry after another would meet it.
  // An entry that fails keeps no data, nor do the ones after it (the reading stops there);
  // the entries before it stay readable, each with its terminating zero.
  const auto dropFrom = [this](std::size_t first) {
    for (std::size_t i = first; i < entries.size(); ++i) {
      entries[i].compressed.reset();
      entries[i].data.reset();
    }
  };
  std::size_t readCount = 0;
  const char* readFailure = nullptr;  // what stopped the reading at entry readCount
  for (Packfile& entry : entries) {
    if (entry.compressedSize > in.Remaining()) {
      readFailure = "Slacker: Unexpected end of the pack file.";
      break;
    }
    if (entry.size > MaxInflatedSize(entry.compressedSize)) {
      readFailure = "Slacker: Error decompressing a file.";
      break;
    }
    entry.compressed.reset(new (std::nothrow) std::uint8_t[entry.compressedSize ? entry.compressedSize : 1]);
    if (!entry.compressed) {
      readFailure = "Slacker: Memory allocation error.";
      break;
    }
    if (!in.ReadBytes(entry.compressed.get(), entry.compressedSize)) {
      readFailure = "Slacker: Unexpected end of the pack file.";
      break;
    }
    ++readCount;
  }
  if (readFailure) dropFrom(readCount);

  // An entry that fails raises, which stops the workers from starting on further entries: no
  // more than the entries already being inflated are inflated past a failure.
  std::vector<const char*> failure(readCount, nullptr);
  try {
    ForEachParallel(readCount, [this, &failure, keyByte](std::size_t i) {
      Packfile& entry = entries[i];
      const auto fail = [&](const char* text) {
        entry.compressed.reset();
        entry.data.reset();
        failure[i] = text;
        throw Error(text);
      };
      entry.data.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(entry.size) + 1]);
      if (!entry.data) fail("Slacker: Memory allocation error.");
      for (std::uint32_t b = 0; b < entry.compressedSize; ++b) entry.compressed[b] ^= keyByte;
      const std::uint32_t inflated =
          FreeImage_ZLibUncompress(entry.data.get(), entry.size, entry.compressed.get(), entry.compressedSize);
      if (inflated != entry.size || (entry.size == 0 && !InflatesToNothing(entry.compressed.get(), entry.compressedSize)))
        fail("Slacker: Error decompressing a file.");
      entry.data[entry.size] = 0;
      entry.compressed.reset();
    });
  } catch (const Error&) {
    for (std::size_t i = 0; i < readCount; ++i) {
      if (!failure[i]) continue;
      dropFrom(i);
      throw Error(failure[i]);
    }
    throw;
  }
  if (readFailure) throw Error(readFailure);
}

void Slacker::OpenManifest(const std::string& manifestPath) {
  const std::vector<ManifestEntry> listed = ReadManifest(manifestPath);
  if (listed.size() > pack::kMaxEntries) throw Error("Slacker: Wrong header.", manifestPath, "");
  entries.clear();
  entryCount = 0;
  std::vector<std::string> seen;
  for (const ManifestEntry& item : listed) {
    const std::string folded = FoldEntryName(item.name);
    for (const std::string& s : seen)
      if (s == folded)
        throw Error("Slacker: " + manifestPath + ":" + std::to_string(item.line) + ": the entry name \"" + item.name +
                    "\" is given twice (names match ignoring case)");
    seen.push_back(folded);
    const std::vector<std::uint8_t> bytes = ReadFileBytes(item.file, "Slacker: Cannot read an entry's file.");
    AddEntry(item.name, item.file, bytes.data(), bytes.size());
  }
}

Packfile& Slacker::AddEntry(const std::string& name, const std::string& file, const std::uint8_t* bytes,
                            std::size_t count) {
  if (entries.size() >= pack::kMaxEntries) throw Error("Slacker: Wrong header.");
  Packfile entry;
  entry.SetName(name.c_str());
  entry.file = file;
  entry.SetData(bytes, count);
  entries.push_back(std::move(entry));
  entryCount = static_cast<std::uint32_t>(entries.size());
  return entries.back();
}

void Slacker::Reread(Packfile& entry) {
  if (entry.file.empty()) throw Error("Slacker: The entry was not read from a file.", entry.GetName(), "");
  const std::vector<std::uint8_t> bytes = ReadFileBytes(entry.file, "Slacker: Cannot read an entry's file.");
  entry.SetData(bytes.data(), bytes.size());
}

Packfile* Slacker::Lookup(const std::string& name) {
  const std::string wanted = FoldEntryName(name);
  for (Packfile& entry : entries)
    if (FoldEntryName(entry.GetName()) == wanted) return &entry;
  return nullptr;
}

Packfile* Slacker::Find(const char* name) {
  const std::string wanted = LowerCase(name ? name : "");
  const auto log = [this, &wanted] {
    const std::string line = "1 " + wanted + "\n";
    requestLog->Write(line.data(), line.size());
  };
  for (Packfile& entry : entries) {
    if (LowerCase(entry.GetName()) == wanted) {
      if (requestLog) log();
      if (findObserver) findObserver(entry);
      return &entry;
    }
  }
  if (requestLog) {
    log();
    throw Error("Slacker: File requested: " + wanted);
  }
  return nullptr;
}

void Slacker::Close() {
  entries.clear();
  entries.shrink_to_fit();
  entryCount = 0;
  if (requestLog) {
    const std::unique_ptr<SafeWriter> log = std::move(requestLog);
    log->Commit();
  }
}

void Slacker::Clear() {
  Close();
  std::memset(signature, 0, sizeof signature);
}
