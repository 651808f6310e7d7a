// Bitmap-font text output: the two fonts as display lists and the printing operations.
#include "text/Text.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "base/Error.h"
#include "platform/Fonts.h"

namespace {

constexpr GLsizei kGlyphCount = 96;
constexpr std::uint32_t kFirstCode = 32;

struct FontSpec {
  const char* face;
  int characterHeight;  // pixels
};
// Indexed by font number, the same index as in TimelineFonts and SelectFont.
constexpr FontSpec kFonts[2] = {
    {"Verdana", 14},
    {"Palatino Linotype", 36},
};

// The fonts printing uses: those built last.
TimelineFonts* g_fonts = nullptr;

// Each byte of text serves as a display list offset. The base is lowered by kFirstCode so that a
// code lands on its glyph: 'A' (65) calls list currentListBase + 33.
void DrawCharacters(const char* text, std::uint32_t length) {
  if (!g_fonts || length == 0) return;
  // Saves the caller's list base, which glListBase is about to change.
  glPushAttrib(GL_LIST_BIT);
  glListBase(g_fonts->currentListBase - kFirstCode);
  glCallLists(static_cast<GLsizei>(length), GL_UNSIGNED_BYTE, text);
  glPopAttrib();
}

}  // namespace

// Only the pointer is cleared here; the display lists are deleted by DeleteFonts, which needs the
// rendering context.
TimelineFonts::~TimelineFonts() {
  if (g_fonts == this) g_fonts = nullptr;
}

void BuildFonts(TimelineFonts* target) {
  if (!target) return;
  TimelineFonts& fonts = *target;
  bool built = true;
  for (int i = 0; i < 2; ++i) fonts.listBases[i] = glGenLists(kGlyphCount);
  for (int i = 0; i < 2; ++i) {
    fonts.handles[i] = BuildBitmapFont(kFonts[i].face, kFonts[i].characterHeight, true, fonts.listBases[i],
                                       fonts.advances[static_cast<std::size_t>(i)].data(), &fonts.lineHeights[i]);
    // The second font is still attempted when the first one fails, because the flag is combined
    // after the call.
    built = built && fonts.handles[i];
  }
  // Set before the error is raised, so a font that did build can be used even then.
  // currentListBase is left alone; SelectFont sets it.
  g_fonts = &fonts;
  if (!built) throw Error("System: Error building font bitmaps.");
}

void DeleteFonts(TimelineFonts* deleted) {
  if (!deleted) return;
  TimelineFonts& fonts = *deleted;
  for (int i = 0; i < 2; ++i) {
    if (!fonts.handles[i]) continue;
    glDeleteLists(fonts.listBases[i], kGlyphCount);
    // Clearing the flag makes a second call skip this font instead of deleting its list numbers
    // again.
    fonts.handles[i] = false;
  }
  if (g_fonts == &fonts) g_fonts = nullptr;
}

// The selected font is recognised by comparing its list base with currentListBase. If none
// matches, because nothing was built or selected, the estimate is 9 pixels a character: 5
// characters give 45.
float TextWidth(const char* text, std::uint32_t count) {
  if (!text) return 0.0f;
  std::uint32_t n = static_cast<std::uint32_t>(std::strlen(text));
  if (count != 0 && count < n) n = count;
  int font = -1;
  if (g_fonts)
    for (int i = 0; i < 2; ++i)
      if (g_fonts->handles[static_cast<std::size_t>(i)] &&
          g_fonts->listBases[static_cast<std::size_t>(i)] == g_fonts->currentListBase)
        font = i;
  if (font < 0) return 9.0f * static_cast<float>(n);
  float width = 0.0f;
  for (std::uint32_t k = 0; k < n; ++k) {
    const unsigned code = static_cast<unsigned char>(text[k]);
    // Codes outside 32 .. 127 have no advance in the table and add no width.
    if (code >= kFirstCode && code < kFirstCode + kGlyphCount)
      width += g_fonts->advances[static_cast<std::size_t>(font)][code - kFirstCode];
  }
  return width;
}

void SelectFont(int index) {
  if (!g_fonts || index < 0 || index > 1) return;
  g_fonts->currentListBase = g_fonts->listBases[static_cast<std::size_t>(index)];
}

int FontLineHeight(int index) {
  if (!g_fonts || index < 0 || index > 1 || !g_fonts->handles[static_cast<std::size_t>(index)]) return 0;
  return g_fonts->lineHeights[static_cast<std::size_t>(index)];
}

std::string FormatTextV(const char* format, va_list args) {
  if (!format) return {};
  char buffer[256];
  // vsnprintf cuts the text to fit and ends it with a null, but returns the length the full text
  // would have had. So n only tells of failure and is not used as a length.
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n < 0) return {};
  return buffer;
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  return text;
}

void PrintText(const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  const std::string text = FormatTextV(format, args);
  va_end(args);
  DrawCharacters(text.c_str(), static_cast<std::uint32_t>(text.size()));
}

// Limits count to the text's length: "abc" with 5 gives 3. Unlike in TextWidth, a count of 0 means
// nothing rather than everything.
std::uint32_t SpanLength(const char* text, std::uint32_t count) {
  if (!text || count == 0) return 0;
  const std::size_t length = std::strlen(text);
  return length < count ? static_cast<std::uint32_t>(length) : count;
}

void PrintSpan(const char* text, std::uint32_t count) { DrawCharacters(text, SpanLength(text, count)); }
