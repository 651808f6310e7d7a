// The production's music: an original piece at 120 beats per minute composed in code (drums,
// bass, pads, a lead, risers and crashes), rendered at 44.1 kHz stereo and encoded as Ogg
// Vorbis. Its sections (intro, build-ups, themes, breaks, finale, outro) are listed in
// kMusicSections; the sequence cuts on their bars.
// Deterministic: no threads, a fixed noise seed and a fixed Ogg stream serial number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace content {

constexpr int kMusicRate = 44100;
constexpr double kMusicBpm = 120.0;
constexpr int kMusicBars = 94;  // 4 beats each: 188 s
constexpr std::uint32_t kBarMs = static_cast<std::uint32_t>(4 * 60000.0 / kMusicBpm);  // 2000 ms
constexpr std::uint32_t kMusicLengthMs = kMusicBars * kBarMs;

// One part of the piece: from bar firstBar (from 0) up to the next section's first bar.
struct MusicSection {
  const char* name;
  int firstBar;
};
constexpr MusicSection kMusicSections[] = {
    {"intro", 0},        // pads alone, swelling
    {"build-up 1", 8},   // kick, hats and bass come in; a riser and a snare roll into the theme
    {"theme A", 16},     // everything, the first melody twice
    {"break 1", 32},     // drums out: pads and the second melody
    {"build-up 2", 40},  // kick and bass again, the roll doubling
    {"theme B", 48},     // everything, the second melody twice
    {"break 2", 64},     // bass and hats alone
    {"build-up 3", 68},  // four-on-the-floor and the longest roll
    {"finale", 72},      // everything, both melodies, a crash every eight bars
    {"outro", 88},       // the kick fades out, the pads alone to the end
};

// The piece as interleaved stereo samples in [-1, 1].
std::vector<float> RenderMusic();
// Encodes interleaved stereo samples at kMusicRate into an Ogg Vorbis file.
void WriteOggVorbis(const std::string& path, const std::vector<float>& interleaved, const std::string& title);

}  // namespace content
