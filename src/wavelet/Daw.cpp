#include "wavelet/Daw.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>

#include "base/Error.h"
#include "resources/Slacker.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void WriteU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The whole file, or the errno value of why it cannot be opened. Its size comes from the file
// system, so the buffer is never larger than what is really there.
int ReadFile(const char* path, std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path, "rb"));
  if (!f) return errno ? errno : ENOENT;
  // Only a regular file: a folder opens but has no size to read.
  struct stat info {};
  if (::fstat(fileno(f.get()), &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  const auto failed = [path] { return Error("LoadDAW: Error reading file.", path, Error::ReasonOf(errno)); };
  if (std::fseek(f.get(), 0, SEEK_END) != 0) throw failed();
  const long size = std::ftell(f.get());
  if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) throw failed();
  bytes.resize(static_cast<std::size_t>(size));
  if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) throw failed();
  return 0;
}

}  // namespace

DawVideo ParseDAW(const std::uint8_t* data, std::size_t size) {
  if (!data || size < daw::kHeaderSize) throw Error("LoadDAW: Truncated file.");
  DawVideo video;
  std::memcpy(video.tag, data, 4);
  video.tag[4] = '\0';
  video.frameCount = ReadU32(data + 4);
  video.width = ReadU32(data + 8);
  video.height = ReadU32(data + 12);
  if (static_cast<std::uint64_t>(video.width) * video.height > daw::kMaxPixels)
    throw Error("LoadDAW: Picture size too large.");

  std::size_t at = daw::kHeaderSize;
  // Every frame takes at least its three size fields.
  if (video.frameCount > (size - at) / (4 * daw::kChannelCount))
    throw Error("LoadDAW: Frame count larger than the file.");
  video.frames.resize(video.frameCount);
  for (DawFrame& frame : video.frames) {
    for (std::vector<std::uint8_t>& channel : frame.channels) {
      if (size - at < 4) throw Error("LoadDAW: Truncated file.");
      const std::uint32_t s = ReadU32(data + at);
      at += 4;
      if (s > size - at) throw Error("LoadDAW: Frame data larger than the file.");
      channel.assign(data + at, data + at + s);
      at += s;
    }
  }
  // A channel inflates to 4 * (W * H + 1) bytes, and LZO1X makes at most 255 bytes of one
  // stream byte (a run grows by 255 per extra length byte). A picture size that not even the
  // largest stream could fill is a lie: refused here, before a decoder is made for it.
  std::uint64_t largest = 0;
  for (const DawFrame& frame : video.frames)
    for (const std::vector<std::uint8_t>& channel : frame.channels)
      largest = std::max<std::uint64_t>(largest, channel.size());
  const std::uint64_t needed = 4 * (static_cast<std::uint64_t>(video.width) * video.height + 1);
  if (!video.frames.empty() && needed > daw::kMaxInflation * largest + 1024)
    throw Error("LoadDAW: Picture size larger than the frames hold.");
  return video;
}

DawVideo LoadDAW(const char* path, Slacker* pack) {
  if (!path) throw Error("LoadDAW: File not found.");
  if (pack) {
    if (const Packfile* entry = pack->Find(path); entry && entry->GetData())
      return ParseDAW(entry->GetData(), entry->GetSize());
  }
  std::vector<std::uint8_t> bytes;
  // A file on disk: its name and the system's reason go with the failure.
  if (const int e = ReadFile(path, bytes)) throw Error("LoadDAW: File not found.", path, Error::ReasonOf(e));
  try {
    return ParseDAW(bytes.data(), bytes.size());
  } catch (const Error& e) {
    throw Error(e.what(), path, e.Reason());
  }
}

std::vector<std::uint8_t> WriteDAW(const DawVideo& video) {
  std::vector<std::uint8_t> out;
  out.insert(out.end(), video.tag, video.tag + 4);
  WriteU32(out, static_cast<std::uint32_t>(video.frames.size()));
  WriteU32(out, video.width);
  WriteU32(out, video.height);
  for (const DawFrame& frame : video.frames)
    for (const std::vector<std::uint8_t>& channel : frame.channels) {
      WriteU32(out, static_cast<std::uint32_t>(channel.size()));
      out.insert(out.end(), channel.begin(), channel.end());
    }
  return out;
}
