// The subtitle list and the rules that pick the subtitle of a frame.
//
// The list is the text a subtitle editor exports: numbered entries, each of four lines
//
//   <number>
//     time: <start> -> <end>
//   frames: <first> -> <last>
//     text: <the text>
//
// read as four patterns in order, where a blank matches any run of white space (none
// included), a word is a run of characters without white space and every other character
// must match exactly:
//   1. "\n%d\n"                  the entry number
//   2. "  time: %s -> %s\n"      start and end time, one word each (kept, not shown)
//   3. "frames: %s -> %s\n"      first and last frame, each word read by its leading digits
//   4. "  text: <rest of line>"  the text: after any white space, the rest of that line
//                                without its trailing white space; a one-word text reads as
//                                the word itself
// After an entry the white space that follows is skipped; the list ends at the end of the
// text, at the first entry that does not match (the entries before it are kept), or after
// kMaxEntries entries. Fields keep their first kFieldLength characters; longer words and
// lines are read to their end and the rest dropped.
//
// Frames are counted at 25 a second of block time; a frame shows the first of the first
// kSearchedEntries entries whose frame range holds it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace subtitles {

constexpr std::size_t kMaxEntries = 1024;      // entries read from a list
constexpr std::size_t kSearchedEntries = 217;  // entries a frame looks through
constexpr std::size_t kFieldLength = 255;      // characters kept of a time word or a text

struct Subtitle {
  std::int32_t number = 0;
  std::string startTime;  // kept as read, not shown
  std::string endTime;
  std::int32_t firstFrame = 0;  // compared as unsigned: a negative last frame reaches every frame
  std::int32_t lastFrame = 0;
  std::string text;
};

// Reads a list held in memory.
std::vector<Subtitle> ReadSubtitles(std::string_view list);
// Reads a list from an open file, from its current position to its end.
std::vector<Subtitle> ReadSubtitles(std::FILE* file);

// A word read by its leading digits, after an optional sign; 0 when there are none. Values
// past the 32-bit range stop at its ends.
std::int32_t LeadingNumber(std::string_view word);

// The frame shown at block time t (milliseconds): t x 0.025 truncated.
std::uint32_t SubtitleFrame(std::uint32_t time);

// The first of the first kSearchedEntries subtitles whose frames hold frame, or null.
const Subtitle* FindSubtitle(const std::vector<Subtitle>& list, std::uint32_t frame);

// Left edge, as a share of the scope's width, of a text of `length` characters centred as if
// every character were 1/100 of the scope wide: 0.5 - length x 0.005, and never left of the
// scope's edge (a raster position outside the scope would draw nothing at all).
double TextLeft(std::size_t length);
// Height of the text's baseline, as a share of the scope's height.
constexpr double kTextBaseline = 0.1;

}  // namespace subtitles
