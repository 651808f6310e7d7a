// Helpers of the pack tests: a scratch folder, whole-file I/O and a raw pack assembler that
// writes any directory values, valid or not, without going through PackWriter.
#pragma once

#include <zlib.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ScratchFiles.h"

namespace packtest {

using Bytes = std::vector<std::uint8_t>;

using zephtest::ChangeDir;
using zephtest::ScratchDir;

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

inline Bytes Deflate(const Bytes& data) {
  uLongf n = compressBound(static_cast<uLong>(data.size()));
  Bytes out(n);
  Bytef dummy = 0;
  compress2(out.data(), &n, data.empty() ? &dummy : data.data(), static_cast<uLong>(data.size()), 9);
  out.resize(n);
  return out;
}

// One directory record and its data block, every value written as given.
struct RawEntry {
  std::string name;
  Bytes stream;                                 // stored (then scrambled) as the data block
  std::optional<std::uint32_t> size;            // default: the length the stream inflates to
  std::optional<std::uint32_t> compressedSize;  // default: stream length
  std::uint32_t reserved = 0;
  Bytes inflated;                               // what the stream was made from

  static RawEntry Of(std::string name, const Bytes& data) {
    RawEntry e;
    e.name = std::move(name);
    e.inflated = data;
    e.stream = Deflate(data);
    return e;
  }
};

inline void PutWord(Bytes& out, std::uint32_t w) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
}

// The pack file for these records; `count` overrides the entry count in the header.
inline Bytes RawPack(std::uint32_t key, const std::vector<RawEntry>& entries,
                     std::optional<std::uint32_t> count = std::nullopt) {
  const std::uint8_t kb = static_cast<std::uint8_t>(key);
  Bytes out;
  for (char c : std::string("SLKG9000")) out.push_back(static_cast<std::uint8_t>(c) ^ kb);
  PutWord(out, count.value_or(static_cast<std::uint32_t>(entries.size())) ^ key);
  for (const RawEntry& e : entries) {
    for (char c : e.name) out.push_back(static_cast<std::uint8_t>(c) ^ kb);
    out.push_back(0);
    PutWord(out, e.size.value_or(static_cast<std::uint32_t>(e.inflated.size())) ^ key);
    PutWord(out, e.compressedSize.value_or(static_cast<std::uint32_t>(e.stream.size())) ^ key);
    PutWord(out, e.reserved ^ key);
  }
  for (const RawEntry& e : entries)
    for (std::uint8_t b : e.stream) out.push_back(b ^ kb);
  return out;
}

}  // namespace packtest
