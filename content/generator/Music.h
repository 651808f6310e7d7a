// The production's music: an original piece at 120 beats per minute composed in code (drums,
// bass, pads and a lead), rendered at 44.1 kHz stereo and encoded as Ogg Vorbis.
// Deterministic: no threads, a fixed noise seed and a fixed Ogg stream serial number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace content {

constexpr int kMusicRate = 44100;
constexpr double kMusicBpm = 120.0;
constexpr int kMusicBars = 50;  // 4 beats each: 100 s
constexpr std::uint32_t kMusicLengthMs = static_cast<std::uint32_t>(kMusicBars * 4 * 60000.0 / kMusicBpm);

// The piece as interleaved stereo samples in [-1, 1].
std::vector<float> RenderMusic();
// Encodes interleaved stereo samples at kMusicRate into an Ogg Vorbis file.
void WriteOggVorbis(const std::string& path, const std::vector<float>& interleaved, const std::string& title);

}  // namespace content
