// Text rasterised into a plain coverage buffer (one byte per pixel, 0 = empty, 255 = covered),
// for tools that draw pictures in memory. The face is found as for the bitmap fonts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TextRaster {
  int width = 0;
  int height = 0;    // ascent + descent of the face at that size
  int baseline = 0;  // rows from the top of the buffer to the baseline
  std::vector<std::uint8_t> coverage;  // width * height, top row first
};

// Renders one line of text (character codes 32..126; others are skipped) in family at
// pixelHeight (em size in pixels). Returns an empty raster when no face can be loaded.
TextRaster RasterText(const char* family, bool bold, int pixelHeight, const std::string& text);
