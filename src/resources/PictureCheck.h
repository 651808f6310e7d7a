// Checks of a picture file against its own data, made before FreeImage decodes it.
//
// FreeImage's own decoders (TGA, BMP, PCX, GIF, DDS) trust the header: a 100-byte TGA whose
// fields disagree with its data made the library ask for 2^64 bytes and write through the
// null pointer it got back. So a picture is decoded only in one of the formats below, and only
// once its header (sizes, depth, colour map, compression, offsets) agrees with the data and
// with the size limits. For TGA, BMP and PCX the compressed pixel data is walked as well, so a
// picture whose data ends early or runs past its rows is refused before anything is allocated;
// a run-length TGA is then expanded here, FreeImage decodes the uncompressed picture.
// JPEG and PNG are decoded by libjpeg and libpng inside FreeImage; they are read through once
// first, a row at a time, by the same libraries, so a damaged file is refused before the
// picture is allocated.
//
// Every other format FreeImage reads (TIFF, PSD, ICO, HDR, EXR, RAW, WebP, ...) is refused:
// each is a large decoder of its own, none is used by productions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace picture {

// The formats that are decoded, by the name's extension.
enum class Format { kNone, kJpeg, kPng, kTga, kBmp, kGif, kPcx, kDds };

// The format a name's extension selects (case folded): kNone for every format that is refused.
Format FormatOfName(const char* name);

// The limits a picture must keep: no side above maxSide, no more pixels than maxPixels.
struct Limits {
  std::uint32_t maxSide;
  std::uint64_t maxPixels;
};

// What a check found.
struct Verdict {
  bool accept = false;
  // Bytes the decoder is given from the start: the picture without what may trail it (a TGA's
  // extension area and footer are not read).
  std::size_t length = 0;
  // When not empty, the bytes the decoder is given instead of the file's (a JPEG without its
  // metadata segments, a run-length TGA expanded); `length` is then its size.
  std::vector<std::uint8_t> rewritten;
};

// Checks the picture in data[0, size). JPEG and PNG are read through by their libraries (at
// most kMaxCheckMemory bytes held while doing so); the others are checked here.
Verdict Check(Format format, const std::uint8_t* data, std::size_t size, const Limits& limits);

// The most memory the reading-through of a JPEG or PNG holds (a progressive JPEG keeps its
// coefficients for the whole picture: one larger than this is refused).
constexpr std::size_t kMaxCheckMemory = 96u * 1024u * 1024u;

// The largest file that is read from disk: a 32-bit picture at the pixel limit, uncompressed,
// with room for its headers.
constexpr std::uint64_t kMaxFileBytes = 8192ull * 8192ull * 4ull + 1024ull * 1024ull;

}  // namespace picture
