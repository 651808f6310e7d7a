// Helpers of the grid and wobbler tests: generated pictures packed under the names the
// effects load, frames read back from the window, and reference pictures of rendered frames
// (downscaled to 200 x 150, compared with a per-pixel tolerance and a limit on the share of
// pixels that differ; rewritten when ZEPH_UPDATE_REFERENCES=1).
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

namespace gridtest {

using Bytes = std::vector<std::uint8_t>;

struct Rgb8 {
  std::uint8_t r, g, b;
};

// A 256 x 256 picture from a colour function of (x, y) (y = 0 is the top row), as JPEG bytes.
inline Bytes MakeJpeg(const std::function<Rgb8(int, int)>& colour, int size = 256) {
  FIBITMAP* dib = FreeImage_Allocate(size, size, 24);
  for (int y = 0; y < size; ++y) {
    BYTE* row = FreeImage_GetScanLine(dib, size - 1 - y);  // FreeImage stores the bottom row first
    for (int x = 0; x < size; ++x) {
      const Rgb8 c = colour(x, y);
      row[x * 3 + FI_RGBA_RED] = c.r;
      row[x * 3 + FI_RGBA_GREEN] = c.g;
      row[x * 3 + FI_RGBA_BLUE] = c.b;
    }
  }
  FIMEMORY* mem = FreeImage_OpenMemory();
  FreeImage_SaveToMemory(FIF_JPEG, dib, mem, JPEG_QUALITYSUPERB);
  BYTE* data = nullptr;
  DWORD size8 = 0;
  FreeImage_AcquireMemory(mem, &data, &size8);
  Bytes out(data, data + size8);
  FreeImage_CloseMemory(mem);
  FreeImage_Unload(dib);
  return out;
}

// A pack file written to a temporary path and opened; the file is removed at once (the pack
// is held in memory after Open).
inline std::unique_ptr<Slacker> OpenPack(const std::vector<std::pair<std::string, Bytes>>& entries) {
  PackWriter writer;
  for (const auto& e : entries) writer.Add(e.first, e.second);
  const Bytes bytes = writer.Build();
  std::string path = (std::filesystem::temp_directory_path() / "zephgrid-XXXXXX").string();
  const int fd = mkstemp(&path[0]);
  if (fd < 0) return nullptr;
  close(fd);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  auto pack = std::make_unique<Slacker>(false);
  pack->Open(path.c_str());
  std::filesystem::remove(path);
  return pack;
}

// An RGB picture, rows bottom first (as glReadPixels gives them).
struct Picture {
  int width = 0, height = 0;
  Bytes rgb;
  const std::uint8_t* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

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

// Averages factor x factor blocks.
inline Picture Downscale(const Picture& in, int factor) {
  Picture out;
  out.width = in.width / factor;
  out.height = in.height / factor;
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = 0; dy < factor; ++dy)
          for (int dx = 0; dx < factor; ++dx) sum += in.At(x * factor + dx, y * factor + dy)[c];
        out.rgb[(static_cast<std::size_t>(y) * out.width + x) * 3 + c] =
            static_cast<std::uint8_t>((sum + factor * factor / 2) / (factor * factor));
      }
  return out;
}

inline bool SavePng(const std::string& path, const Picture& p) {
  FIBITMAP* dib = FreeImage_Allocate(p.width, p.height, 24);
  if (!dib) return false;
  for (int y = 0; y < p.height; ++y) {
    BYTE* row = FreeImage_GetScanLine(dib, y);  // FreeImage rows run bottom first too
    for (int x = 0; x < p.width; ++x) {
      row[x * 3 + FI_RGBA_RED] = p.At(x, y)[0];
      row[x * 3 + FI_RGBA_GREEN] = p.At(x, y)[1];
      row[x * 3 + FI_RGBA_BLUE] = p.At(x, y)[2];
    }
  }
  const bool ok = FreeImage_Save(FIF_PNG, dib, path.c_str(), 0);
  FreeImage_Unload(dib);
  return ok;
}

inline bool LoadPng(const std::string& path, Picture& p) {
  FIBITMAP* dib = FreeImage_Load(FIF_PNG, path.c_str(), 0);
  if (!dib) return false;
  FIBITMAP* rgb = FreeImage_ConvertTo24Bits(dib);
  FreeImage_Unload(dib);
  if (!rgb) return false;
  p.width = static_cast<int>(FreeImage_GetWidth(rgb));
  p.height = static_cast<int>(FreeImage_GetHeight(rgb));
  p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
  for (int y = 0; y < p.height; ++y) {
    const BYTE* row = FreeImage_GetScanLine(rgb, y);
    for (int x = 0; x < p.width; ++x) {
      std::uint8_t* d = &p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3];
      d[0] = row[x * 3 + FI_RGBA_RED];
      d[1] = row[x * 3 + FI_RGBA_GREEN];
      d[2] = row[x * 3 + FI_RGBA_BLUE];
    }
  }
  FreeImage_Unload(rgb);
  return true;
}

// Per channel, pixels may differ by kPixelTolerance; at most kMaxDifferingShare of them by more.
constexpr int kReferenceScale = 4;  // 800 x 600 frames are kept as 200 x 150 pictures
constexpr int kPixelTolerance = 24;
constexpr double kMaxDifferingShare = 0.01;

// Compares a frame, downscaled, with the reference picture <folder>/<name>.png of the
// fixtures, or writes that picture when ZEPH_UPDATE_REFERENCES=1. With ZEPH_DUMP_FRAMES set
// to a folder, every full frame is also written there.
inline testing::AssertionResult MatchesReference(const Picture& frame, const std::string& folder,
                                                 const std::string& name) {
  if (const char* dump = std::getenv("ZEPH_DUMP_FRAMES")) SavePng(std::string(dump) + "/" + name + ".png", frame);
  const Picture small = Downscale(frame, kReferenceScale);
  const std::string path = std::string(ZEPH_TEST_FIXTURES) + "/" + folder + "/" + name + ".png";
  const char* update = std::getenv("ZEPH_UPDATE_REFERENCES");
  if (update && std::string(update) == "1") {
    if (!SavePng(path, small)) return testing::AssertionFailure() << "cannot write " << path;
    return testing::AssertionSuccess();
  }
  Picture ref;
  if (!LoadPng(path, ref)) return testing::AssertionFailure() << "no reference picture " << path;
  if (ref.width != small.width || ref.height != small.height)
    return testing::AssertionFailure() << path << " is " << ref.width << "x" << ref.height;
  int differing = 0, worst = 0;
  for (std::size_t i = 0; i < small.rgb.size(); i += 3) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(small.rgb[i + c]) - int(ref.rgb[i + c])));
    worst = std::max(worst, d);
    if (d > kPixelTolerance) ++differing;
  }
  const double share = differing / double(small.width * small.height);
  if (share > kMaxDifferingShare) {
    SavePng("/tmp/" + name + "-actual.png", small);
    return testing::AssertionFailure() << share * 100 << "% of the pixels differ from " << path
                                       << " (largest difference " << worst << "); this frame: /tmp/" << name
                                       << "-actual.png";
  }
  return testing::AssertionSuccess();
}

}  // namespace gridtest
