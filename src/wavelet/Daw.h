// ".daw" wavelet videos: the file layout, the reader and the writer.
//
// Layout (integers unsigned 32-bit little-endian, no padding):
//   0   4 bytes  tag, four characters (not interpreted)
//   4   frame count F
//   8   width W, 12 height H (pixels; powers of two for the transform)
//   16  F frame records, each three channel blocks (blue, green, red): a size S, then S bytes
//       of an LZO1X stream that inflates to W * H + 1 little-endian floats (the channel's D4
//       coefficients in raster order, bottom row first, and one unused value).
//
// The reader is bounded: every count and size is checked against what is left of the data
// before anything is allocated or copied, so a short or lying file raises a LoadDAW error
// instead of reading past its end or asking for a huge allocation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class Slacker;

namespace daw {
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kChannelCount = 3;
// The largest picture a video may claim, W * H (as for pictures: 8192 x 8192).
constexpr std::uint64_t kMaxPixels = 8192ull * 8192ull;
// Bytes an LZO1X stream can inflate to per stream byte, at most.
constexpr std::uint64_t kMaxInflation = 256;
}  // namespace daw

// One frame: the compressed stream of each channel (0 blue, 1 green, 2 red); S is its size.
struct DawFrame {
  std::array<std::vector<std::uint8_t>, daw::kChannelCount> channels;
};

struct DawVideo {
  char tag[5] = {};  // four characters and a terminating zero
  std::uint32_t frameCount = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<DawFrame> frames;  // frameCount of them
};

// Reads the video named path: from the pack entry of that name when pack holds one, else from
// the file system. Raises "LoadDAW: File not found." when neither has it, and the reader's
// errors (ParseDAW) for a damaged file.
DawVideo LoadDAW(const char* path, Slacker* pack = nullptr);
// Reads a video from memory. Raises "LoadDAW: Truncated file." when the header or a channel
// size is cut off, "LoadDAW: Frame count larger than the file." when the frames cannot fit in
// what follows the header, "LoadDAW: Frame data larger than the file." when a channel size
// runs past the end, "LoadDAW: Picture size too large." when W * H exceeds kMaxPixels, and
// "LoadDAW: Picture size larger than the frames hold." when not even the largest channel stream
// could inflate to W * H values (so no decoder is made for a size the data cannot have).
// Bytes after the last frame are ignored.
DawVideo ParseDAW(const std::uint8_t* data, std::size_t size);
// The file bytes of a video (frames.size() frames are written, whatever frameCount says).
std::vector<std::uint8_t> WriteDAW(const DawVideo& video);
