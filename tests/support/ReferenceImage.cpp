/*
 * Reduces rendered frames to small pictures and holds them against PNG references kept on disk.
 * MatchesReference drives the rest: it shrinks the frame with Downscale, then either writes the
 * result as the new reference or loads the stored one and counts the pixels that differ too much.
 * Pictures stay tightly packed RGB with the bottom row first throughout, which is also FreeImage's
 * row order, so nothing is flipped on the way in or out.
 */
#include "support/ReferenceImage.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstdlib>

namespace reftest {

// Width and height divide as integers, so columns and rows beyond the last full block are dropped.
// A block of 16 pixels summing to 40 averages 2.5: Nearest gives (40 + 8) / 16 = 3, Down gives 2.
Picture Downscale(const Picture& in, int factor, Rounding rounding) {
  Picture out;
  out.width = in.width / factor;
  out.height = in.height / factor;
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  const int area = factor * factor;
  const int bias = rounding == Rounding::Nearest ? area / 2 : 0;
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = 0; dy < factor; ++dy)
          for (int dx = 0; dx < factor; ++dx) sum += in.At(x * factor + dx, y * factor + dy)[c];
        out.rgb[(static_cast<std::size_t>(y) * out.width + x) * 3 + c] = static_cast<std::uint8_t>((sum + bias) / area);
      }
  return out;
}

bool SavePng(const std::string& path, const Picture& p) {
  FIBITMAP* dib = FreeImage_Allocate(p.width, p.height, 24);
  if (!dib) return false;
  for (int y = 0; y < p.height; ++y) {
    BYTE* row = FreeImage_GetScanLine(dib, y);  // FreeImage rows run bottom first too
    for (int x = 0; x < p.width; ++x) {
      // FreeImage's channel order within a pixel depends on the platform, hence the FI_RGBA_
      // offsets instead of fixed ones.
      row[x * 3 + FI_RGBA_RED] = p.At(x, y)[0];
      row[x * 3 + FI_RGBA_GREEN] = p.At(x, y)[1];
      row[x * 3 + FI_RGBA_BLUE] = p.At(x, y)[2];
    }
  }
  const bool ok = FreeImage_Save(FIF_PNG, dib, path.c_str(), 0);
  FreeImage_Unload(dib);
  return ok;
}

bool LoadPng(const std::string& path, Picture& p) {
  FIBITMAP* dib = FreeImage_Load(FIF_PNG, path.c_str(), 0);
  if (!dib) return false;
  // The conversion returns a new bitmap, so the loaded one is released at once and the copy after
  // the pixels are read. On either failure p is left as it was.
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

testing::AssertionResult MatchesReference(const Picture& frame, const std::string& referencePath,
                                          const std::string& actualPath, const ReferenceCheck& check) {
  const Picture small = Downscale(frame, check.scale, check.rounding);
  const char* update = std::getenv("ZEPH_UPDATE_REFERENCES");
  // Only the exact value 1 rewrites the reference; the run then succeeds without comparing
  // anything.
  if (update && std::string(update) == "1") {
    if (!SavePng(referencePath, small)) return testing::AssertionFailure() << "cannot write " << referencePath;
    return testing::AssertionSuccess();
  }
  Picture ref;
  if (!LoadPng(referencePath, ref))
    return testing::AssertionFailure() << "no reference picture " << referencePath
                                       << " (run with ZEPH_UPDATE_REFERENCES=1 to write it)";
  // Equal sizes are required before the loop below, which indexes both buffers with the same
  // offset.
  if (ref.width != small.width || ref.height != small.height)
    return testing::AssertionFailure() << referencePath << " is " << ref.width << "x" << ref.height;
  int differing = 0, worst = 0;
  for (std::size_t i = 0; i < small.rgb.size(); i += 3) {
    int d = 0;
    // A pixel's difference is that of its worst channel: with a tolerance of 24, channels off by
    // 3, 0 and 25 make it count once.
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(small.rgb[i + c]) - int(ref.rgb[i + c])));
    worst = std::max(worst, d);
    if (d > check.pixelTolerance) ++differing;
  }
  const double share = differing / double(small.width * small.height);
  // The limit itself still passes: of 200 x 150 = 30000 pixels, 300 may differ at a share of 0.01,
  // and 301 fail.
  if (share > check.maxDifferingShare) {
    SavePng(actualPath, small);
    return testing::AssertionFailure() << share * 100 << "% of the pixels differ from " << referencePath
                                       << " (largest difference " << worst << "); this frame: " << actualPath;
  }
  return testing::AssertionSuccess();
}

}  // namespace reftest
