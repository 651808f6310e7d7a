// Pictures for the image tests: made with FreeImage, encoded in memory in a file format, and
// packed with PackWriter into a pack a Slacker reads back.
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "resources/PackTestUtil.h"
#include "resources/PackWriter.h"
#include "resources/Slacker.h"

namespace maptest {

using Bytes = std::vector<std::uint8_t>;

struct Unload {
  void operator()(FIBITMAP* dib) const {
    if (dib) FreeImage_Unload(dib);
  }
};
using Bitmap = std::unique_ptr<FIBITMAP, Unload>;

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Colour& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// The colour of pixel (x, y), y counted from the bottom row: every pixel differs from its
// neighbours, so a shifted or flipped row shows.
inline Colour PatternColour(unsigned x, unsigned y) {
  return {static_cast<std::uint8_t>(x * 37 + 11), static_cast<std::uint8_t>(y * 53 + 7),
          static_cast<std::uint8_t>((x + 2 * y) * 29 + 3), static_cast<std::uint8_t>(255 - (x * 5 + y * 3) % 200)};
}

// A 24- or 32-bit picture painted with PatternColour (alpha only at 32 bits).
inline Bitmap Pattern(unsigned w, unsigned h, unsigned bpp = 24) {
  Bitmap dib(FreeImage_Allocate(static_cast<int>(w), static_cast<int>(h), static_cast<int>(bpp)));
  const unsigned step = bpp / 8;
  for (unsigned y = 0; y < h; ++y) {
    BYTE* row = FreeImage_GetScanLine(dib.get(), static_cast<int>(y));
    for (unsigned x = 0; x < w; ++x) {
      const Colour c = PatternColour(x, y);
      row[x * step + FI_RGBA_RED] = c.r;
      row[x * step + FI_RGBA_GREEN] = c.g;
      row[x * step + FI_RGBA_BLUE] = c.b;
      if (bpp == 32) row[x * step + FI_RGBA_ALPHA] = c.a;
    }
  }
  return dib;
}

// A 24-bit picture of one colour.
inline Bitmap Solid(unsigned w, unsigned h, Colour c) {
  Bitmap dib(FreeImage_Allocate(static_cast<int>(w), static_cast<int>(h), 24));
  RGBQUAD q{};
  q.rgbRed = c.r;
  q.rgbGreen = c.g;
  q.rgbBlue = c.b;
  FreeImage_FillBackground(dib.get(), &q, 0);
  return dib;
}

// The picture as a file of the given format, in memory.
inline Bytes Encode(FIBITMAP* dib, FREE_IMAGE_FORMAT format, int flags = 0) {
  Bytes out;
  FIMEMORY* memory = FreeImage_OpenMemory(nullptr, 0);
  if (FreeImage_SaveToMemory(format, dib, memory, flags)) {
    BYTE* data = nullptr;
    DWORD size = 0;
    if (FreeImage_AcquireMemory(memory, &data, &size)) out.assign(data, data + size);
  }
  FreeImage_CloseMemory(memory);
  return out;
}

// A small JPEG whose frame header claims width x height: the file stays a few hundred bytes,
// a full decode would allocate and fill the whole claimed size.
inline Bytes ClaimedSizeJpeg(std::uint16_t width, std::uint16_t height) {
  Bytes jpeg = Encode(Solid(16, 16, Colour{200, 100, 50}).get(), FIF_JPEG);
  for (std::size_t i = 0; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // baseline frame header: length, precision, height, width
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height & 0xFF);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width & 0xFF);
      return jpeg;
    }
  }
  return {};
}

// A pack written to a scratch folder and opened.
class TestPack {
 public:
  explicit TestPack(const std::vector<std::pair<std::string, Bytes>>& entries) : slacker(false) {
    PackWriter writer;
    for (const auto& e : entries) writer.Add(e.first, e.second);
    const std::string path = dir / "test.zul";
    packtest::WriteFile(path, writer.Build());
    slacker.Open(path.c_str());
  }
  Slacker* operator->() { return &slacker; }
  Slacker* get() { return &slacker; }
  std::string Path(const std::string& name) const { return dir / name; }

 private:
  packtest::ScratchDir dir;
  Slacker slacker;
};

}  // namespace maptest
