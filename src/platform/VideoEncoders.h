// The video encoders a render can use: those of this libavcodec whose streams the AVI muxer
// holds, that take a picture format swscale makes from the BGR read-back, and that write a frame
// here when the list is built (hardware and experimental encoders are left out). What the "Render AVI" dialog lists and
// shows about each one comes from here; no libav header is needed to use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct VideoEncoderInfo {
  std::string name;         // libavcodec encoder name ("mpeg4"), what VideoWriterSettings::codec takes
  std::string description;  // its long name ("MPEG-4 part 2")
  std::uint32_t fourcc = 0;  // the codec tag the AVI muxer writes for it (first character in the low byte)
  std::string library;      // "libavcodec", or "libavcodec / libx264" for an encoder wrapping another library
  std::vector<std::string> capabilities;  // one short line each
  int defaultKeyInterval = -1;  // the encoder's own key-frame interval; 1 for intra-only, -1 when it has none
  int defaultQuality = -1;      // the encoder's own quality setting; -1 when it has none
  // The quality scale the writer's `quality` drives, and its range (lower is better); both 0
  // when the encoder has none (lossless encoders, or ones driven by bit rate only).
  int qualityMin = 0, qualityMax = 0;
  bool usesBitRate = false;     // a bit rate target applies
  std::int64_t defaultBitRate = 0;
};

// Every usable encoder, sorted by description, at most `limit` of them; descriptions are unique
// (of two encoders with the same long name the first found is kept).
std::vector<VideoEncoderInfo> ListVideoEncoders(std::size_t limit = 64);

// "'fmp4'\n": the four characters in lower case, in quotes (a character outside printable ASCII
// shows as '?').
std::string FourccLabel(std::uint32_t fourcc);
