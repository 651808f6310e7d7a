// Helpers of the particle tests: a pack holding the sprite image, and reference pictures of
// rendered frames (downscaled, compared with a per-pixel tolerance and a limit on the share
// of pixels that differ; rewritten when ZEPH_UPDATE_REFERENCES=1).
#pragma once

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fxparticles/FXParticles.h"
#include "resources/PackWriter.h"
#include "resources/Slacker.h"

namespace particletest {

using Bytes = std::vector<std::uint8_t>;

inline std::string Fixture(const std::string& name) { return std::string(ZEPH_TEST_FIXTURES) + "/fxparticles/" + name; }

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A pack file written to a temporary path and opened; the file is removed at once (the pack
// is held in memory after Open).
inline std::unique_ptr<Slacker> OpenPack(const std::vector<std::pair<std::string, Bytes>>& entries) {
  PackWriter writer;
  for (const auto& e : entries) writer.Add(e.first, e.second);
  const Bytes bytes = writer.Build();
  std::string path = (std::filesystem::temp_directory_path() / "zephparticles-XXXXXX").string();
  const int fd = mkstemp(&path[0]);
  if (fd < 0) return nullptr;
  close(fd);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  auto pack = std::make_unique<Slacker>(false);
  pack->Open(path.c_str());
  std::filesystem::remove(path);
  return pack;
}

// The pack the effect loads from: the committed 64 x 64 flare under the sprite's name.
inline std::unique_ptr<Slacker> FlarePack() {
  return OpenPack({{FXParticles::kFlareName, ReadFile(Fixture("flare_64x64.jpg"))}});
}

// An RGB picture, rows bottom first (as glReadPixels gives them).
struct Picture {
  int width = 0, height = 0;
  Bytes rgb;
  const std::uint8_t* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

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

// Per channel, pixels may differ by `tolerance`; at most `maxShare` of them by more.
constexpr int kReferenceScale = 4;  // 800 x 600 frames are kept as 200 x 150 pictures
constexpr int kPixelTolerance = 24;
constexpr double kMaxDifferingShare = 0.01;

// Compares a frame, downscaled, with the reference picture `name`.png of the fixtures, or
// writes that picture when ZEPH_UPDATE_REFERENCES=1.
inline testing::AssertionResult MatchesReference(const Picture& frame, const std::string& name) {
  const Picture small = Downscale(frame, kReferenceScale);
  const std::string path = Fixture(name + ".png");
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
    SavePng("/tmp/fxparticles-" + name + "-actual.png", small);
    return testing::AssertionFailure() << share * 100 << "% of the pixels differ from " << path
                                       << " (largest difference " << worst << "); this frame: /tmp/fxparticles-" << name
                                       << "-actual.png";
  }
  return testing::AssertionSuccess();
}

}  // namespace particletest
