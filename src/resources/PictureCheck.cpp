// Header and data checks of the picture formats that are decoded (see PictureCheck.h).
#include "resources/PictureCheck.h"

#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstring>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <string>
#include <vector>

namespace picture {

namespace {

std::uint32_t Le16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8); }
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool SizeFits(std::uint64_t w, std::uint64_t h, const Limits& limits) {
  return w >= 1 && h >= 1 && w <= limits.maxSide && h <= limits.maxSide && w * h <= limits.maxPixels;
}

Verdict Accept(std::size_t length) {
  Verdict verdict;
  verdict.accept = true;
  verdict.length = length;
  return verdict;
}
const Verdict kRefuse{};

// ---- TGA ----
// Header (18 bytes): id length, colour-map type, image type, colour-map start, length and
// entry size, origin, width, height, pixel depth, descriptor. Then the id, the colour map and
// the pixels; an extension area and footer may follow (the decoder is not given them).

// The decoder still looks for a TGA 2 footer in the last 26 bytes it is given and follows the
// offsets in it: pixels that end in the footer's signature would send it to read an extension
// area from wherever they point.
bool EndsInTgaFooter(const std::uint8_t* p, std::size_t n) {
  static const char kSignature[] = "TRUEVISION-XFILE.";  // and its terminating zero
  return n >= 26 && std::memcmp(p + n - 18, kSignature, 18) == 0;
}

Verdict CheckTga(const std::uint8_t* p, std::size_t n, const Limits& limits) {
  if (n < 18) return kRefuse;
  const std::uint32_t idLength = p[0], mapType = p[1], type = p[2];
  const std::uint32_t mapStart = Le16(p + 3), mapLength = Le16(p + 5), mapBits = p[7];
  const std::uint32_t w = Le16(p + 12), h = Le16(p + 14), depth = p[16], descriptor = p[17];
  if (!SizeFits(w, h, limits)) return kRefuse;
  if (descriptor & 0xC0) return kRefuse;  // interleaved rows: never written, not decoded
  const bool rle = type >= 9;
  const std::uint32_t base = rle ? type - 8 : type;
  std::uint64_t at = 18 + idLength;
  switch (base) {
    case 1:  // colour-mapped, 8-bit indices into at most 256 entries
      if (type != 1 && type != 9) return kRefuse;
      if (mapType != 1 || depth != 8 || mapLength == 0 || mapStart + mapLength > 256) return kRefuse;
      if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32) return kRefuse;
      at += static_cast<std::uint64_t>(mapLength) * ((mapBits + 7) / 8);
      break;
    case 2:  // true colour
      if (type != 2 && type != 10) return kRefuse;
      if (mapType != 0 || mapLength != 0) return kRefuse;
      if (depth != 15 && depth != 16 && depth != 24 && depth != 32) return kRefuse;
      break;
    case 3:  // grey
      if (type != 3 && type != 11) return kRefuse;
      if (mapType != 0 || mapLength != 0 || depth != 8) return kRefuse;
      break;
    default: return kRefuse;  // no image, or Huffman-coded types nothing writes
  }
  const std::uint64_t bytes = (depth + 7) / 8;
  const std::uint64_t pixels = static_cast<std::uint64_t>(w) * h;
  if (!rle) {
    const std::uint64_t end = at + pixels * bytes;
    if (end > n || EndsInTgaFooter(p, static_cast<std::size_t>(end))) return kRefuse;
    return Accept(static_cast<std::size_t>(end));
  }
  // Run-length packets: a count byte (top bit: one pixel repeated, else raw pixels), 1 to 128
  // pixels each, together exactly the picture's pixels. They are expanded here, and the decoder
  // is given the uncompressed picture: FreeImage's own run-length reader reads past its cache
  // on short files.
  const std::uint64_t dataStart = at;
  std::uint64_t done = 0;
  while (done < pixels) {
    if (at >= n) return kRefuse;
    const std::uint8_t head = p[at++];
    const std::uint64_t count = (head & 0x7Fu) + 1u;
    if (done + count > pixels) return kRefuse;
    at += (head & 0x80) ? bytes : count * bytes;
    if (at > n) return kRefuse;
    done += count;
  }
  Verdict verdict = Accept(0);
  std::vector<std::uint8_t>& out = verdict.rewritten;
  out.resize(static_cast<std::size_t>(dataStart + pixels * bytes));
  std::memcpy(out.data(), p, static_cast<std::size_t>(dataStart));
  out[2] = static_cast<std::uint8_t>(base);
  std::uint8_t* to = out.data() + dataStart;
  std::uint8_t* const end = out.data() + out.size();
  const std::size_t step = static_cast<std::size_t>(bytes);
  at = dataStart;
  while (to < end) {
    const std::uint8_t head = p[at++];
    const std::size_t count = (head & 0x7Fu) + 1u;
    if (head & 0x80) {  // the first copy, then the run doubles itself
      std::memcpy(to, p + at, step);
      std::size_t done = step;
      while (done < count * step) {
        const std::size_t n = std::min(done, count * step - done);
        std::memcpy(to + done, to, n);
        done += n;
      }
      at += step;
    } else {
      std::memcpy(to, p + at, count * step);
      at += count * step;
    }
    to += count * step;
  }
  verdict.length = out.size();
  if (EndsInTgaFooter(out.data(), out.size())) return kRefuse;
  return verdict;
}

// ---- BMP ----
// File header (14 bytes: "BM", size, reserved, offset of the pixels), then an information
// header of 12 (OS/2) or 40 to 124 bytes (Windows), bit masks, the palette and the pixels.

// Walks BI_RLE8 / BI_RLE4 data from `at`: every pixel written must fall inside the picture,
// and the data must end with the end-of-bitmap code.
bool RleBmpFits(const std::uint8_t* p, std::size_t n, std::uint64_t at, std::uint32_t w, std::uint32_t h, bool four) {
  std::uint64_t x = 0, y = 0;
  while (at + 2 <= n) {
    const std::uint32_t first = p[at], second = p[at + 1];
    at += 2;
    if (first > 0) {  // a run of `first` pixels
      if (y >= h || x + first > w) return false;
      x += first;
      continue;
    }
    switch (second) {
      case 0: x = 0; ++y; break;  // end of line
      case 1: return true;        // end of bitmap
      case 2:                     // move right and up
        if (at + 2 > n) return false;
        x += p[at];
        y += p[at + 1];
        at += 2;
        if (x > w || y > h) return false;
        break;
      default: {  // `second` pixels as they are, padded to a 16-bit boundary
        if (y >= h || x + second > w) return false;
        x += second;
        std::uint64_t bytes = four ? (second + 1u) / 2u : second;
        bytes += bytes & 1u;
        at += bytes;
        if (at > n) return false;
        break;
      }
    }
  }
  return false;
}

Verdict CheckBmp(const std::uint8_t* p, std::size_t n, const Limits& limits) {
  if (n < 18 || p[0] != 'B' || p[1] != 'M') return kRefuse;
  const std::uint64_t offset = Le32(p + 10);
  const std::uint32_t infoSize = Le32(p + 14);
  std::uint64_t w = 0, h = 0;
  std::uint32_t bpp = 0, compression = 0, colours = 0, planes = 0;
  bool topDown = false;
  std::uint64_t entryBytes = 4;
  std::uint64_t at = 14 + static_cast<std::uint64_t>(infoSize);
  if (infoSize == 12) {
    if (n < 26) return kRefuse;
    w = Le16(p + 18);
    h = Le16(p + 20);
    planes = Le16(p + 22);
    bpp = Le16(p + 24);
    entryBytes = 3;
  } else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 || infoSize == 124) {
    if (n < 14 + 40) return kRefuse;
    const std::int32_t sw = static_cast<std::int32_t>(Le32(p + 18));
    const std::int32_t sh = static_cast<std::int32_t>(Le32(p + 22));
    if (sw <= 0 || sh == 0 || sh == INT32_MIN) return kRefuse;
    w = static_cast<std::uint64_t>(sw);
    topDown = sh < 0;
    h = static_cast<std::uint64_t>(topDown ? -static_cast<std::int64_t>(sh) : sh);
    planes = Le16(p + 26);
    bpp = Le16(p + 28);
    compression = Le32(p + 30);
    colours = Le32(p + 46);
    if (infoSize == 40 && compression == 3) at += 12;  // the three masks follow the header
  } else {
    return kRefuse;
  }
  if (!SizeFits(w, h, limits) || planes != 1) return kRefuse;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return kRefuse;
  switch (compression) {
    case 0: break;
    case 1: if (bpp != 8 || topDown) return kRefuse; break;
    case 2: if (bpp != 4 || topDown) return kRefuse; break;
    case 3: if (bpp != 16 && bpp != 32) return kRefuse; break;
    default: return kRefuse;  // embedded JPEG or PNG, and the rest
  }
  if (bpp <= 8) {
    const std::uint64_t most = 1ull << bpp;
    if (colours > most) return kRefuse;
    at += (colours ? colours : most) * entryBytes;
  }
  if (at > n || offset < at || offset > n) return kRefuse;
  if (compression == 1 || compression == 2)
    return RleBmpFits(p, n, offset, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), compression == 2)
               ? Accept(n)
               : kRefuse;
  const std::uint64_t stride = (w * bpp + 31) / 32 * 4;
  return offset + stride * h <= n ? Accept(n) : kRefuse;
}

// ---- PCX ----
// Header (128 bytes): 10, version, encoding 1 (run-length), bits per pixel per plane, window
// (x and y minimum and maximum), resolution, 16-colour palette, reserved, planes, bytes per
// line. Then the encoded rows; a 256-colour picture ends with 0x0C and its 768-byte palette.
Verdict CheckPcx(const std::uint8_t* p, std::size_t n, const Limits& limits) {
  if (n < 128 || p[0] != 10 || p[2] != 1) return kRefuse;
  const std::uint32_t version = p[1];
  if (version != 0 && version != 2 && version != 3 && version != 4 && version != 5) return kRefuse;
  const std::uint32_t bpp = p[3], planes = p[65], lineBytes = Le16(p + 66);
  const std::uint32_t xmin = Le16(p + 4), ymin = Le16(p + 6), xmax = Le16(p + 8), ymax = Le16(p + 10);
  if (xmax < xmin || ymax < ymin) return kRefuse;
  const std::uint64_t w = xmax - xmin + 1ull, h = ymax - ymin + 1ull;
  if (!SizeFits(w, h, limits)) return kRefuse;
  const bool known = (bpp == 1 && (planes == 1 || planes == 4)) || (bpp == 8 && (planes == 1 || planes == 3));
  if (!known) return kRefuse;
  if (static_cast<std::uint64_t>(lineBytes) * 8 < w * bpp) return kRefuse;
  std::size_t end = n;
  if (bpp == 8 && planes == 1) {
    if (n < 128 + 769 || p[n - 769] != 0x0C) return kRefuse;
    end = n - 769;
  }
  // Every scan line (all its planes) decodes whole; no run crosses into the next line.
  const std::uint64_t scanLine = static_cast<std::uint64_t>(lineBytes) * planes;
  std::size_t at = 128;
  for (std::uint64_t y = 0; y < h; ++y) {
    std::uint64_t done = 0;
    while (done < scanLine) {
      if (at >= end) return kRefuse;
      const std::uint8_t b = p[at++];
      std::uint64_t count = 1;
      if ((b & 0xC0) == 0xC0) {
        count = b & 0x3Fu;
        if (at >= end) return kRefuse;
        ++at;
      }
      if (done + count > scanLine) return kRefuse;
      done += count;
    }
  }
  return Accept(n);
}

// ---- GIF ----
// Signature, logical screen, global colour table, then blocks: extensions (0x21, a label and
// sub-blocks), images (0x2C, a descriptor, a local colour table, the LZW code size and
// sub-blocks) and the trailer (0x3B). The decoder makes a picture of the first image's size;
// it indexes every image first, so each of them must be whole and within the limits, and its
// LZW codes must make all of its pixels (the decoder would allocate the picture and fill what
// the data lacks).
bool SkipSubBlocks(const std::uint8_t* p, std::size_t n, std::size_t& at) {
  while (at < n) {
    const std::size_t length = p[at++];
    if (length == 0) return true;
    at += length;
  }
  return false;
}

// Follows the LZW codes of an image's sub-blocks from `at` and tells whether they make at
// least `pixels` pixels before the end code or the end of the data. Only the length of each
// table entry is kept: that is all the count needs.
bool LzwMakes(const std::uint8_t* p, std::size_t n, std::size_t at, unsigned minCodeSize, std::uint64_t pixels) {
  const unsigned clear = 1u << minCodeSize, end = clear + 1;
  std::vector<std::uint32_t> length(4096, 1);
  unsigned next = clear + 2, width = minCodeSize + 1;
  int previous = -1;
  std::uint64_t made = 0;
  std::uint32_t bits = 0;
  unsigned held = 0;
  std::size_t blockLeft = 0;
  while (made < pixels) {
    while (held < width) {  // the next byte of the sub-blocks
      if (blockLeft == 0) {
        if (at >= n || p[at] == 0) return false;
        blockLeft = p[at++];
      }
      if (at >= n) return false;
      bits |= static_cast<std::uint32_t>(p[at++]) << held;
      held += 8;
      --blockLeft;
    }
    const unsigned code = bits & ((1u << width) - 1);
    bits >>= width;
    held -= width;
    if (code == clear) {
      next = clear + 2;
      width = minCodeSize + 1;
      previous = -1;
      continue;
    }
    if (code == end) return false;
    std::uint32_t count;
    if (code < clear) {
      count = 1;
    } else if (code < next && previous >= 0) {
      count = length[code];
    } else if (code == next && previous >= 0) {
      count = length[static_cast<unsigned>(previous)] + 1;  // the previous string and its first pixel
    } else {
      return false;  // a code not yet in the table
    }
    if (previous >= 0 && next < 4096) {
      length[next] = length[static_cast<unsigned>(previous)] + 1;
      ++next;
      if (next == (1u << width) && width < 12) ++width;
    }
    previous = static_cast<int>(code);
    made += count;
  }
  return true;
}

Verdict CheckGif(const std::uint8_t* p, std::size_t n, const Limits& limits) {
  if (n < 13 || (std::memcmp(p, "GIF87a", 6) != 0 && std::memcmp(p, "GIF89a", 6) != 0)) return kRefuse;
  if (!SizeFits(Le16(p + 6), Le16(p + 8), limits)) return kRefuse;
  std::size_t at = 13;
  if (p[10] & 0x80) at += 3u << ((p[10] & 7) + 1);
  bool image = false;
  while (at < n) {
    const std::uint8_t block = p[at++];
    if (block == 0x3B) break;
    if (block == 0x21) {
      if (at >= n) return kRefuse;
      ++at;  // label
      if (!SkipSubBlocks(p, n, at)) return kRefuse;
    } else if (block == 0x2C) {
      if (at + 9 > n) return kRefuse;
      const std::uint32_t w = Le16(p + at + 4), h = Le16(p + at + 6);
      if (!SizeFits(w, h, limits)) return kRefuse;
      const std::uint8_t flags = p[at + 8];
      at += 9;
      if (flags & 0x80) at += 3u << ((flags & 7) + 1);
      if (at >= n) return kRefuse;
      const std::uint8_t codeSize = p[at++];
      if (codeSize < 2 || codeSize > 8) return kRefuse;
      if (!LzwMakes(p, n, at, codeSize, static_cast<std::uint64_t>(w) * h)) return kRefuse;
      if (!SkipSubBlocks(p, n, at)) return kRefuse;
      image = true;
    } else {
      return kRefuse;
    }
  }
  return image && at <= n ? Accept(n) : kRefuse;
}

// ---- DDS ----
// "DDS ", a 124-byte header (flags, height, width, pitch, ...; the pixel format at 76: its
// size, flags, FourCC, bit count and masks), then the first surface. Decoded: DXT1, DXT3 and
// DXT5 blocks of pictures whose sides are multiples of 4, and uncompressed 24- and 32-bit RGB.
Verdict CheckDds(const std::uint8_t* p, std::size_t n, const Limits& limits) {
  if (n < 128 || std::memcmp(p, "DDS ", 4) != 0 || Le32(p + 4) != 124 || Le32(p + 76) != 32) return kRefuse;
  const std::uint32_t flags = Le32(p + 8), h = Le32(p + 12), w = Le32(p + 16), pitch = Le32(p + 20);
  const std::uint32_t formatFlags = Le32(p + 80), bits = Le32(p + 88);
  if (!SizeFits(w, h, limits)) return kRefuse;
  const std::uint64_t data = n - 128;
  if (formatFlags & 0x4) {  // FourCC
    std::uint64_t blockBytes = 0;
    if (std::memcmp(p + 84, "DXT1", 4) == 0) blockBytes = 8;
    else if (std::memcmp(p + 84, "DXT3", 4) == 0 || std::memcmp(p + 84, "DXT5", 4) == 0) blockBytes = 16;
    else return kRefuse;
    if (w % 4 != 0 || h % 4 != 0) return kRefuse;
    return static_cast<std::uint64_t>(w / 4) * (h / 4) * blockBytes <= data ? Accept(n) : kRefuse;
  }
  if (!(formatFlags & 0x40) || (bits != 24 && bits != 32)) return kRefuse;
  const std::uint64_t line = static_cast<std::uint64_t>(w) * (bits / 8);
  const std::uint64_t step = (flags & 0x8) ? pitch : line;
  if (step < line) return kRefuse;
  return step * (h - 1) + line <= data ? Accept(n) : kRefuse;
}

// ---- JPEG: read through once by libjpeg ----

// Segments the decoder is not given: application data other than JFIF (APP0) and Adobe's
// colour transform (APP14), and comments. FreeImage parses Exif, XMP, IPTC and ICC data of its
// own accord; none of it is used here.
bool DroppedMarker(std::uint8_t marker) { return (marker >= 0xE1 && marker <= 0xED) || marker == 0xEF || marker == 0xFE; }

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void JpegExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1); }
// A warning (corrupt data, a premature end) counts as a failure: the picture is damaged.
void JpegMessage(j_common_ptr info, int level) {
  if (level < 0) std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}
void JpegQuiet(j_common_ptr) {}

// Reads every row of the JPEG in data[0, n) into one row buffer.
bool JpegDecodes(const std::uint8_t* data, std::size_t n, const Limits& limits) {
  jpeg_decompress_struct info{};
  JpegFailure failure{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = JpegExit;
  failure.manager.emit_message = JpegMessage;
  failure.manager.output_message = JpegQuiet;
  std::vector<JSAMPLE> row;  // before the jump point: a failure still frees it
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = static_cast<long>(kMaxCheckMemory);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(n));
  jpeg_read_header(&info, TRUE);
  if (!SizeFits(info.image_width, info.image_height, limits)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  row.resize(static_cast<std::size_t>(info.output_width) * info.output_components);
  JSAMPROW rows[1] = {row.data()};
  while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, rows, 1);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// The JPEG with the dropped segments left out (empty when its markers do not parse up to the
// start of the scan).
std::vector<std::uint8_t> JpegWithoutMetadata(const std::uint8_t* p, std::size_t n) {
  std::vector<std::uint8_t> out;
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return out;
  out.reserve(n);
  out.insert(out.end(), p, p + 2);
  std::size_t at = 2;
  while (at + 4 <= n) {
    if (p[at] != 0xFF) return {};
    const std::uint8_t marker = p[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const std::size_t length = static_cast<std::size_t>(p[at + 2]) << 8 | p[at + 3];
    if (length < 2 || at + 2 + length > n) return {};
    if (marker == 0xDA) {  // start of scan: everything from here on goes as it is
      out.insert(out.end(), p + at, p + n);
      return out;
    }
    if (!DroppedMarker(marker)) out.insert(out.end(), p + at, p + at + 2 + length);
    at += 2 + length;
  }
  return {};
}

// ---- PNG: read through once by libpng ----

struct PngInput {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at;
};

void PngRead(png_structp png, png_bytep out, png_size_t length) {
  auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
  if (length > in->size - in->at) png_error(png, "read past the end");
  std::memcpy(out, in->data + in->at, length);
  in->at += length;
}
void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarn(png_structp, png_const_charp) {}

// Every chunk up to IEND lies within the file: libpng allocates a text chunk's claimed length
// before it reads it (a 150-byte file claiming an 800 MB tEXt chunk got its 800 MB).
bool PngChunksFit(const std::uint8_t* p, std::size_t n) {
  std::size_t at = 8;
  while (at + 12 <= n) {
    const std::uint32_t length = static_cast<std::uint32_t>(p[at]) << 24 | static_cast<std::uint32_t>(p[at + 1]) << 16 |
                                 static_cast<std::uint32_t>(p[at + 2]) << 8 | p[at + 3];
    if (length > n - at - 12) return false;
    if (std::memcmp(p + at + 4, "IEND", 4) == 0) return true;
    at += 12 + static_cast<std::size_t>(length);
  }
  return false;
}

bool PngDecodes(const std::uint8_t* data, std::size_t n, const Limits& limits) {
  if (n < 8 || png_sig_cmp(data, 0, 8) != 0 || !PngChunksFit(data, n)) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngWarn);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  std::vector<png_byte> row;
  PngInput input{data, n, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_user_limits(png, limits.maxSide, limits.maxSide);
  png_set_chunk_malloc_max(png, kMaxCheckMemory);
  png_set_read_fn(png, &input, PngRead);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  if (!SizeFits(w, h, limits)) png_longjmp(png, 1);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  row.resize(png_get_rowbytes(png, info));
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, row.data(), nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

Format FormatOfName(const char* name) {
  std::string lower = name ? name : "";
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const std::size_t dot = lower.find_last_of('.');
  if (dot == std::string::npos) return Format::kNone;
  const std::string ext = lower.substr(dot + 1);
  if (ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jif") return Format::kJpeg;
  if (ext == "png") return Format::kPng;
  if (ext == "tga" || ext == "targa") return Format::kTga;
  if (ext == "bmp") return Format::kBmp;
  if (ext == "gif") return Format::kGif;
  if (ext == "pcx") return Format::kPcx;
  if (ext == "dds") return Format::kDds;
  return Format::kNone;
}

Verdict Check(Format format, const std::uint8_t* data, std::size_t size, const Limits& limits) {
  if (!data) return kRefuse;
  switch (format) {
    case Format::kTga: return CheckTga(data, size, limits);
    case Format::kBmp: return CheckBmp(data, size, limits);
    case Format::kPcx: return CheckPcx(data, size, limits);
    case Format::kGif: return CheckGif(data, size, limits);
    case Format::kDds: return CheckDds(data, size, limits);
    case Format::kJpeg: {
      Verdict verdict;
      verdict.rewritten = JpegWithoutMetadata(data, size);
      verdict.accept = !verdict.rewritten.empty() && JpegDecodes(verdict.rewritten.data(), verdict.rewritten.size(), limits);
      verdict.length = verdict.rewritten.size();
      if (!verdict.accept) return kRefuse;
      return verdict;
    }
    case Format::kPng: return PngDecodes(data, size, limits) ? Accept(size) : kRefuse;
    case Format::kNone: break;
  }
  return kRefuse;
}

}  // namespace picture
