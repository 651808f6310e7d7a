// One line of text drawn with FreeType into an antialiased coverage buffer.
#include "platform/TextRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>

#include "platform/Fonts.h"

namespace {

struct Library {
  FT_Library library = nullptr;
  Library() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~Library() {
    if (library) FT_Done_FreeType(library);
  }
};

// Declare it after the Library it came from, so that it is destroyed first: FT_Done_FreeType also
// frees the faces still open, and a later FT_Done_Face would touch freed memory.
struct Face {
  FT_Face face = nullptr;
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

}  // namespace

TextRaster RasterText(const char* family, bool bold, int pixelHeight, const std::string& text) {
  TextRaster out;
  const FontFace found = FindFontFace(family, bold);
  if (found.file.empty() || pixelHeight <= 0 || pixelHeight > 2000) return out;
  Library ft;
  if (!ft.library) return out;
  Face face;
  if (FT_New_Face(ft.library, found.file.c_str(), found.index, &face.face) != 0) return out;
  if (FT_Set_Pixel_Sizes(face.face, 0, static_cast<FT_UInt>(pixelHeight)) != 0) return out;
  // Thickened by FreeType only when bold was asked for and the face found is not bold itself.
  const bool embolden = bold && !found.bold;

  // FreeType gives these in 1/64 pixel, with the descender negative below the baseline: -256 >> 6
  // is -4, negated to 4 rows.
  const int ascent = static_cast<int>(face.face->size->metrics.ascender >> 6);
  const int descent = static_cast<int>(-(face.face->size->metrics.descender >> 6));
  // First pass: the advance of the whole line; second pass: draw.
  for (int pass = 0; pass < 2; ++pass) {
    int penX = 0;
    for (unsigned char ch : text) {
      if (ch < 32 || ch > 126) continue;
      if (FT_Load_Char(face.face, ch, FT_LOAD_DEFAULT) != 0) continue;
      // Done in both passes, since emboldening can widen the advance and the pen must follow the
      // widths measured in the first pass.
      if (embolden) FT_GlyphSlot_Embolden(face.face->glyph);
      const FT_GlyphSlot g = face.face->glyph;
      if (pass == 1 && FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap& bm = g->bitmap;
        for (unsigned r = 0; r < bm.rows; ++r) {
          const int y = out.baseline - g->bitmap_top + static_cast<int>(r);
          if (y < 0 || y >= out.height) continue;
          for (unsigned c = 0; c < bm.width; ++c) {
            const int x = penX + g->bitmap_left + static_cast<int>(c);
            if (x < 0 || x >= out.width) continue;
            std::uint8_t& dst = out.coverage[static_cast<std::size_t>(y) * out.width + x];
            // Neighbouring glyphs may overlap; the larger coverage wins, so an empty pixel of one
            // does not erase the other.
            dst = std::max(dst, bm.buffer[static_cast<std::ptrdiff_t>(r) * bm.pitch + c]);
          }
        }
      }
      penX += static_cast<int>(g->advance.x >> 6);
    }
    if (pass == 0) {
      // With no characters in range only this strip is left: 10 columns at 40 pixels, none below
      // 4, which returns an empty raster.
      out.width = penX + pixelHeight / 4;  // room for the last glyph's overhang
      out.height = ascent + descent;
      out.baseline = ascent;
      if (out.width <= 0 || out.height <= 0) return TextRaster{};
      out.coverage.assign(static_cast<std::size_t>(out.width) * out.height, 0);
    }
  }
  return out;
}
