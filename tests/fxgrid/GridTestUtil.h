// Helpers of the grid and wobbler tests: generated pictures packed under the names the
// effects load, frames read back from the window, and reference pictures of rendered frames
// kept under the fixtures' folder of each effect (see support/ReferenceImage.h).
#pragma once

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "resources/PackWriter.h"
#include "resources/Slacker.h"
#include "support/ReferenceImage.h"
#include "support/TempPack.h"

namespace gridtest {

using Bytes = std::vector<std::uint8_t>;

struct Rgb8 {
  std::uint8_t r, g, b;
};

// A picture from a colour function of (x, y) (y = 0 is the top row), as JPEG bytes: 256 x 256
// unless another size is given (height 0: square).
inline Bytes MakeJpeg(const std::function<Rgb8(int, int)>& colour, int width = 256, int height = 0) {
  if (height == 0) height = width;
  FIBITMAP* dib = FreeImage_Allocate(width, height, 24);
  for (int y = 0; y < height; ++y) {
    BYTE* row = FreeImage_GetScanLine(dib, height - 1 - y);  // FreeImage stores the bottom row first
    for (int x = 0; x < width; ++x) {
      const Rgb8 c = colour(x, y);
      row[x * 3 + FI_RGBA_RED] = c.r;
      row[x * 3 + FI_RGBA_GREEN] = c.g;
      row[x * 3 + FI_RGBA_BLUE] = c.b;
    }
  }
  FIMEMORY* mem = FreeImage_OpenMemory();
  FreeImage_SaveToMemory(FIF_JPEG, dib, mem, JPEG_QUALITYSUPERB);
  BYTE* data = nullptr;
  DWORD bytes = 0;
  FreeImage_AcquireMemory(mem, &data, &bytes);
  Bytes out(data, data + bytes);
  FreeImage_CloseMemory(mem);
  FreeImage_Unload(dib);
  return out;
}

// A pack holding these entries, opened from a temporary file.
inline std::unique_ptr<Slacker> OpenPack(const std::vector<std::pair<std::string, Bytes>>& entries) {
  return OpenTempPack(entries);
}

using reftest::Picture;

// Colour sums and lit share over the scope rows [y0, y1); lit pixels outside them.
struct Census {
  double r = 0, g = 0, b = 0;  // mean over the lit pixels of the scope
  double litShare = 0;         // share of scope pixels brighter than a faint threshold
  int litOutside = 0;
};

inline Census Count(const Picture& p, int y0, int y1) {
  Census c;
  int lit = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* px = p.At(x, y);
      const bool on = std::max({px[0], px[1], px[2]}) > 12;
      if (y < y0 || y >= y1) {
        c.litOutside += on;
        continue;
      }
      if (!on) continue;
      c.r += px[0];
      c.g += px[1];
      c.b += px[2];
      ++lit;
    }
  if (lit > 0) {
    c.r /= lit;
    c.g /= lit;
    c.b /= lit;
  }
  c.litShare = lit / double(p.width * (y1 - y0));
  return c;
}

// Distinct colours among the lit pixels, quantised to 32 levels a channel: a flat fill or a
// garbage frame has few or very many.
inline int DistinctColours(const Picture& p) {
  std::vector<bool> seen(32 * 32 * 32, false);
  int n = 0;
  for (std::size_t i = 0; i < p.rgb.size(); i += 3) {
    const int k = (p.rgb[i] >> 3) * 1024 + (p.rgb[i + 1] >> 3) * 32 + (p.rgb[i + 2] >> 3);
    if (!seen[k]) {
      seen[k] = true;
      ++n;
    }
  }
  return n;
}

// Compares a frame, downscaled to 200 x 150, with the reference picture <folder>/<name>.png of the
// fixtures, or writes that picture when ZEPH_UPDATE_REFERENCES=1. With ZEPH_DUMP_FRAMES set
// to a folder, every full frame is also written there.
inline testing::AssertionResult MatchesReference(const Picture& frame, const std::string& folder,
                                                 const std::string& name) {
  if (const char* dump = std::getenv("ZEPH_DUMP_FRAMES"))
    reftest::SavePng(std::string(dump) + "/" + name + ".png", frame);
  return reftest::MatchesReference(frame, std::string(ZEPH_TEST_FIXTURES) + "/" + folder + "/" + name + ".png",
                                   "/tmp/" + name + "-actual.png");
}

}  // namespace gridtest
