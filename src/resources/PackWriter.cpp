/*
 * Compresses named entries in memory and lays them out as one scrambled pack. Add checks and
 * compresses an entry before keeping it, and Build then only reads what was kept, so it can be
 * called repeatedly, with more entries added in between. The key given at construction decides
 * both which names are accepted and how the output is scrambled.
 */
#include "resources/PackWriter.h"

#include <zlib.h>

#include <cstdio>
#include <limits>

#include "base/Error.h"

namespace {

// Appends the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void PutWord(std::vector<std::uint8_t>& out, std::uint32_t w) {
  out.push_back(static_cast<std::uint8_t>(w));
  out.push_back(static_cast<std::uint8_t>(w >> 8));
  out.push_back(static_cast<std::uint8_t>(w >> 16));
  out.push_back(static_cast<std::uint8_t>(w >> 24));
}

}  // namespace

void PackWriter::CheckName(const std::string& name, std::uint32_t key) {
  if (name.empty()) throw Error("PackWriter: An entry name is empty.");
  if (name.size() > pack::kMaxNameLength)
    throw Error("PackWriter: The entry name \"" + name + "\" is longer than 127 bytes.");
  const std::uint8_t keyByte = static_cast<std::uint8_t>(key & 0xFF);
  for (char c : name) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b == 0) throw Error("PackWriter: An entry name holds a zero byte.");
    // XOR turns a byte equal to the key's low byte into 0, which would read as the name's
    // terminator: with 0x41, an 'A' gives 0x41 ^ 0x41 = 0.
    if (b == keyByte) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", b);
      throw Error("PackWriter: The entry name \"" + name + "\" holds the byte " + hex +
                  ", which this key scrambles to zero.");
    }
  }
}

void PackWriter::Add(const std::string& name, const void* data, std::size_t size) {
  CheckName(name, key);
  if (entries.size() >= pack::kMaxEntries) throw Error("PackWriter: A pack holds at most 16383 entries.");
  if (size > std::numeric_limits<std::uint32_t>::max())
    throw Error("PackWriter: The entry \"" + name + "\" is 4 GiB or larger.");

  Entry entry;
  entry.name = name;
  entry.size = static_cast<std::uint32_t>(size);
  // In: the buffer's capacity, zlib's worst case for this size. Out of compress2: the stream's
  // real length, to which the buffer is cut below.
  uLongf compressedSize = compressBound(static_cast<uLong>(size));
  entry.compressed.resize(compressedSize);
  // An empty entry still gets a (valid, empty) stream; zlib accepts a null source of length 0
  // only through a real pointer, so point at the buffer itself.
  const Bytef* source = size ? static_cast<const Bytef*>(data) : entry.compressed.data();
  if (compress2(entry.compressed.data(), &compressedSize, source, static_cast<uLong>(size), level) != Z_OK)
    throw Error("PackWriter: Error compressing \"" + name + "\".");
  if (compressedSize > std::numeric_limits<std::uint32_t>::max())
    throw Error("PackWriter: The entry \"" + name + "\" does not compress below 4 GiB.");
  entry.compressed.resize(compressedSize);
  // Comes last, so an entry that raises leaves the earlier ones unchanged.
  entries.push_back(std::move(entry));
}

std::vector<std::uint8_t> PackWriter::Build() const {
  const std::uint8_t keyByte = static_cast<std::uint8_t>(key & 0xFF);
  std::vector<std::uint8_t> out;

  for (std::size_t i = 0; i < pack::kSignatureSize; ++i)
    out.push_back(static_cast<std::uint8_t>(pack::kSignature[i]) ^ keyByte);
  PutWord(out, static_cast<std::uint32_t>(entries.size()) ^ key);

  for (const Entry& e : entries) {
    for (char c : e.name) out.push_back(static_cast<std::uint8_t>(c) ^ keyByte);
    out.push_back(0);  // the terminator is stored unscrambled
    PutWord(out, e.size ^ key);
    PutWord(out, static_cast<std::uint32_t>(e.compressed.size()) ^ key);
    PutWord(out, 0u ^ key);  // reserved
  }
  // No offsets are stored: a stream starts where the sizes of those before it add up to, so this
  // order must match the table's.
  for (const Entry& e : entries)
    for (std::uint8_t b : e.compressed) out.push_back(b ^ keyByte);
  return out;
}
