// Bitmap-font text output.
//
// Two fonts belong to the timeline: font 0, Verdana bold with a 14-pixel character height,
// and font 1, Palatino Linotype bold at 36 pixels. Each is 96 display lists, one per
// character code 32 .. 127 (list base + code - 32), built when the rendering context is
// created and deleted before it is released. Text is drawn at the current raster position
// in the current raster colour; each character moves the raster position right by its
// advance. The fonts are kept by the timeline; the printing operations use the fonts
// BuildFonts was last given.
#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <string>

// The two bitmap fonts: whether each font exists, the first of its 96 display lists, and the
// list base the printing operations use (SelectFont).
struct TimelineFonts {
  std::array<bool, 2> handles{};
  std::array<std::uint32_t, 2> listBases{};
  std::array<int, 2> lineHeights{};  // ascent + descent of each face, pixels
  std::uint32_t currentListBase = 0;
  std::array<std::array<float, 96>, 2> advances{};  // pixels each character moves the raster position

  TimelineFonts() = default;
  TimelineFonts(const TimelineFonts&) = delete;
  TimelineFonts& operator=(const TimelineFonts&) = delete;
  ~TimelineFonts();  // text output stops using fonts that are gone
};

// Builds both fonts (needs a current rendering context); raises
// "System: Error building font bitmaps." when a font's face cannot be loaded.
void BuildFonts(TimelineFonts* fonts);
// Deletes the display lists of every font that exists.
void DeleteFonts(TimelineFonts* fonts);
// 0 or 1 selects that font for printing; any other value changes nothing.
void SelectFont(int index);
// The line height in pixels (ascent + descent) of font 0 or 1 as built last; 0 when there are
// no fonts or no such font.
int FontLineHeight(int index);
// printf-style formatting (at most 255 characters), then the text is drawn. A null format
// draws nothing.
void PrintText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Draws the first count characters of text, all of it when count is at least its length;
// count 0 draws nothing.
void PrintSpan(const char* text, std::uint32_t count);

// The formatting step of PrintText: what it would draw (empty for a null format).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);
// The width in pixels of the first count characters of text (all of it for count 0) in the
// selected font; 9 pixels a character when no font has been built.
float TextWidth(const char* text, std::uint32_t count = 0);
// The number of characters PrintSpan draws.
std::uint32_t SpanLength(const char* text, std::uint32_t count);
