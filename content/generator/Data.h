// The production's text data: the subtitle list and the six galaxy data files of the n-body
// effect. Each depends only on its arguments: the same bytes every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace content {

// One subtitle: shown from startMs up to endMs of the Subtitler's own clock.
struct SubtitleLine {
  std::uint32_t startMs, endMs;
  const char* text;
};
// The production's subtitles, in order. The sequence starts each Subtitler block's clock at the
// block's own start (stream start = start), so these are times of the production.
const std::vector<SubtitleLine>& Subtitles();
// The list as a subtitle editor exports it: number, time range, frame range (25 a second,
// last frame included) and text, one entry after the other.
std::string SubtitleList(const std::vector<SubtitleLine>& lines);
void WriteSubtitles(const std::string& path);

// The text of galaxy data file n (1 ... 6): seven lines of diameters, rings, bodies per ring,
// mass fraction, the intruder's position, velocity and orientation.
constexpr int kGalaxyFiles = 6;
std::string GalaxyFile(int n);
void WriteGalaxyFile(const std::string& path, int n);

}  // namespace content
