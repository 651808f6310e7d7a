// Bitmap fonts as OpenGL display lists, rasterised from the system's outline fonts.
//
// The face is found through fontconfig. Families the system may lack are looked for under
// the metric-compatible free families installed with the program (DejaVu Sans for Verdana,
// P052 for Palatino Linotype) before taking whatever fontconfig proposes.
#pragma once

#include <string>

struct FontFace {
  std::string file;    // empty when no face was found
  int index = 0;       // face index inside the file
  std::string family;  // the family fontconfig matched
  bool bold = false;   // the face itself is bold (else bold is synthesised)
};

// The face used for family (bold or regular weight).
FontFace FindFontFace(const char* family, bool bold);

// Builds the 96 display lists listBase .. listBase + 95 for character codes 32 .. 127. Each
// draws its glyph with glBitmap (one bit per pixel, from the antialiased coverage at one
// half) at the current raster position and moves the raster position right by the glyph's
// advance. pixelHeight is the character height (em size) in pixels. False when no face can
// be loaded. Needs a current GL context to leave anything behind. With advances (96 entries),
// each character's advance in pixels is stored there too, so text can be measured; with
// lineHeight, the face's line height at that size (ascent + descent, in pixels).
bool BuildBitmapFont(const char* family, int pixelHeight, bool bold, unsigned listBase, float* advances = nullptr,
                     int* lineHeight = nullptr);
