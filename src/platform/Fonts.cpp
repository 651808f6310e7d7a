// Bitmap fonts: fontconfig finds the face, FreeType renders each glyph, and every glyph is
// compiled into a display list that draws it with glBitmap.
#include "platform/Fonts.h"

#include <GL/gl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <strings.h>

#include <cstdint>
#include <vector>

namespace {

constexpr unsigned kFirstCode = 32;
constexpr unsigned kGlyphCount = 96;

// Free families with the metrics of faces the productions were designed with.
struct Substitute {
  const char* family;
  const char* alternatives[3];
};
constexpr Substitute kSubstitutes[] = {
    {"Verdana", {"DejaVu Sans", nullptr, nullptr}},
    {"Palatino Linotype", {"P052", "URW Palladio L", "TeX Gyre Pagella"}},
};

// The font configuration and the fonts it lists, loaded on first use and released at exit.
FcConfig* Configuration() {
  struct Holder {
    FcConfig* config = FcInitLoadConfigAndFonts();
    ~Holder() {
      if (config) FcConfigDestroy(config);
    }
  };
  static Holder holder;
  return holder.config;
}

// fontconfig's best match for family, or an empty face.
FontFace Match(const char* family, bool bold) {
  FontFace face;
  FcConfig* config = Configuration();
  if (!config) return face;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return face;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return face;
  FcChar8* file = nullptr;
  FcChar8* matchedFamily = nullptr;
  int index = 0;
  int weight = FC_WEIGHT_REGULAR;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
    face.file = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) face.index = index;
    if (FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch && matchedFamily)
      face.family = reinterpret_cast<const char*>(matchedFamily);
    if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch) face.bold = weight >= FC_WEIGHT_DEMIBOLD;
  }
  FcPatternDestroy(match);
  return face;
}

bool SameFamily(const FontFace& face, const char* family) {
  return !face.file.empty() && strcasecmp(face.family.c_str(), family) == 0;
}

struct FreeTypeLibrary {
  FT_Library library = nullptr;
  FreeTypeLibrary() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~FreeTypeLibrary() {
    if (library) FT_Done_FreeType(library);
  }
};

struct FreeTypeFace {
  FT_Face face = nullptr;
  ~FreeTypeFace() {
    if (face) FT_Done_Face(face);
  }
};

// One glyph as glBitmap wants it: rows bottom first, each row of ceil(width / 8) bytes,
// leftmost pixel in the most significant bit.
struct GlyphBitmap {
  int width = 0, rows = 0;
  float xorig = 0, yorig = 0, advance = 0;
  std::vector<std::uint8_t> bits;
};

GlyphBitmap RenderGlyph(FT_Face face, unsigned code, bool embolden) {
  GlyphBitmap glyph;
  if (FT_Load_Char(face, code, FT_LOAD_DEFAULT) != 0) return glyph;
  FT_GlyphSlot slot = face->glyph;
  if (embolden) FT_GlyphSlot_Embolden(slot);
  glyph.advance = static_cast<float>((slot->advance.x + 32) >> 6);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return glyph;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.width == 0 || bm.rows == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY) return glyph;

  glyph.width = static_cast<int>(bm.width);
  glyph.rows = static_cast<int>(bm.rows);
  glyph.xorig = static_cast<float>(-slot->bitmap_left);
  glyph.yorig = static_cast<float>(glyph.rows - slot->bitmap_top);
  const int rowBytes = (glyph.width + 7) / 8;
  glyph.bits.assign(static_cast<std::size_t>(rowBytes) * glyph.rows, 0);
  for (int y = 0; y < glyph.rows; ++y) {
    // FreeType's rows run top to bottom (the pitch may be negative for bottom-up buffers).
    const unsigned char* src = bm.pitch >= 0 ? bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch
                                             : bm.buffer + static_cast<std::ptrdiff_t>(glyph.rows - 1 - y) * -bm.pitch;
    std::uint8_t* dst = glyph.bits.data() + static_cast<std::size_t>(glyph.rows - 1 - y) * rowBytes;
    for (int x = 0; x < glyph.width; ++x)
      if (src[x] >= 128) dst[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
  }
  return glyph;
}

}  // namespace

FontFace FindFontFace(const char* family, bool bold) {
  if (!family) return {};
  const FontFace first = Match(family, bold);
  if (SameFamily(first, family)) return first;
  for (const Substitute& s : kSubstitutes) {
    if (strcasecmp(s.family, family) != 0) continue;
    for (const char* alternative : s.alternatives) {
      if (!alternative) break;
      const FontFace face = Match(alternative, bold);
      if (SameFamily(face, alternative)) return face;
    }
  }
  return first;  // whatever fontconfig proposes for the family
}

bool BuildBitmapFont(const char* family, int pixelHeight, bool bold, unsigned listBase, float* advances,
                     int* lineHeight) {
  const FontFace found = FindFontFace(family, bold);
  if (found.file.empty() || pixelHeight <= 0) return false;
  FreeTypeLibrary ft;
  if (!ft.library) return false;
  FreeTypeFace face;
  if (FT_New_Face(ft.library, found.file.c_str(), found.index, &face.face) != 0) return false;
  if (FT_Set_Pixel_Sizes(face.face, 0, static_cast<FT_UInt>(pixelHeight)) != 0) return false;
  const bool embolden = bold && !found.bold;
  if (lineHeight) {
    const FT_Size_Metrics& m = face.face->size->metrics;
    *lineHeight = static_cast<int>((m.ascender - m.descender + 63) >> 6);
  }

  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  for (unsigned i = 0; i < kGlyphCount; ++i) {
    const GlyphBitmap glyph = RenderGlyph(face.face, kFirstCode + i, embolden);
    if (advances) advances[i] = glyph.advance;
    glNewList(listBase + i, GL_COMPILE);
    // An empty glyph (the space) still needs a bitmap pointer: some drivers drop a bitmap
    // call without one from the list, and with it the advance.
    static const GLubyte kNoPixels[1] = {0};
    glBitmap(glyph.width, glyph.rows, glyph.xorig, glyph.yorig, glyph.advance, 0.0f,
             glyph.bits.empty() ? kNoPixels : glyph.bits.data());
    glEndList();
  }
  glPopClientAttrib();
  return true;
}
