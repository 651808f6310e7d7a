// Reference pictures of rendered frames, shared by the effect tests: a frame read back from
// the window is downscaled (box average) and compared with a committed PNG, with a per-pixel
// tolerance and a limit on the share of pixels that differ; the PNG is rewritten instead when
// ZEPH_UPDATE_REFERENCES=1.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace reftest {

using Bytes = std::vector<std::uint8_t>;

// An RGB picture, rows bottom first (as glReadPixels gives them).
struct Picture {
  int width = 0, height = 0;
  Bytes rgb;
  const std::uint8_t* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// How a block average is brought back to a whole value.
enum class Rounding { Nearest, Down };

// Averages factor x factor blocks.
Picture Downscale(const Picture& in, int factor, Rounding rounding = Rounding::Nearest);

bool SavePng(const std::string& path, const Picture& p);
bool LoadPng(const std::string& path, Picture& p);

// How a frame is compared with its reference: kept downscaled by `scale`; per channel, pixels
// may differ by `pixelTolerance`; at most `maxDifferingShare` of them by more.
struct ReferenceCheck {
  int scale = 4;  // 800 x 600 frames are kept as 200 x 150 pictures
  int pixelTolerance = 24;
  double maxDifferingShare = 0.01;
  Rounding rounding = Rounding::Nearest;
};

// Compares a frame, downscaled, with the picture at referencePath, or writes that picture
// when ZEPH_UPDATE_REFERENCES=1. A frame that differs too much is saved, downscaled, at
// actualPath for a person to look at.
testing::AssertionResult MatchesReference(const Picture& frame, const std::string& referencePath,
                                          const std::string& actualPath, const ReferenceCheck& check = {});

}  // namespace reftest
