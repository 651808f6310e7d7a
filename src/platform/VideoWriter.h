// Video files written through FFmpeg (libavformat, libavcodec, libswscale): pictures as the
// OpenGL read-back gives them, an optional 16-bit PCM sound track beside them.
//
// The file is written through the safe writer (SafeWriter.h): into a temporary file beside the
// target ("OUT.avi.part-XXXXXX") that Finish flushes and renames over it, or in place into a
// FIFO, a device or standard output ("-"); a writer destroyed without a successful Finish
// removes its temporary file, and a failure leaves an old file as it was. The container comes
// from the target's name ("-" needs `format`). Frame i has the time i / fps exactly.
// Sizes: encoders working in 4:2:0 (mpeg4, libx264 and the like) need an even width and height;
// Open refuses an odd size for them with a message that says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct VideoWriterSettings {
  std::string path;          // final file; container from the extension (.avi .mkv .mp4) unless `format` is set
  std::string format;        // libavformat short name ("avi"); empty = by extension
  std::string codec;         // libavcodec encoder name ("mpeg4", "ffv1", ...); empty = the container's default
  int width = 0, height = 0;
  int fps = 24;
  int keyInterval = 300;     // a key frame every N frames (GOP size)
  int quality = -1;          // encoder quality scale where the encoder has one (e.g. qscale 1..31), -1 = default
  std::int64_t bitRate = 0;  // 0 = the encoder's default
  int audioRate = 0;         // 0 = no audio stream
  int audioChannels = 2;
  std::string preset;        // the encoder's speed preset where it has one (libx264: "veryfast", ...); empty = its default
  std::string audioCodec;    // libavcodec encoder name ("flac", "aac", "pcm_s16le"); empty = the container's default
  int descriptor = -1;       // >= 0: written in place into this open descriptor, named `path` in messages
  std::string comment;       // the file's "comment" tag (any container keeps one); empty = none
  int threads = 0;           // encoder threads; 0 = as many as the encoder finds useful
};

// What a video file holds, as far as joining files needs to know: its first video stream and
// first audio stream (none: empty codec name) and its "comment" tag.
struct VideoFileInfo {
  std::string comment;
  std::string videoCodec;  // libavcodec name ("ffv1", "h264", ...)
  int width = 0, height = 0;
  std::string audioCodec;  // "" without sound
  int audioRate = 0, audioChannels = 0;
};

// Reads the streams and the tag of a file; false with *error ("VideoWriter: <file>: ...").
bool ReadVideoFileInfo(const std::string& path, VideoFileInfo& info, std::string* error);

// Files of one video, each holding a stretch of its frames, put together into one file as they
// are: the packets are copied, nothing is encoded again. Each file's pictures must start with a
// key frame and be encoded alike (same codec, size and codec set-up); frame j of file k becomes
// frame firstFrames[k] + j of the whole, which runs at fps. The sound track, when asked for, is
// the one audio stream of file audioFrom, copied whole. The output is written as VideoWriter
// writes (the safe writer: complete or not at all); the container comes from path or format.
struct VideoJoinSettings {
  std::string path;
  std::string format;
  int descriptor = -1;
  int fps = 24;
  std::vector<std::string> files;
  std::vector<std::int64_t> firstFrames;  // one per file
  std::vector<std::int64_t> frameCounts;  // the frames each file must hold
  int audioFrom = -1;                     // the file whose audio stream is copied; -1: no sound
};

// False with *error ("VideoWriter: <file>: <what>") for a file that cannot be read, that holds
// other frames than its count or pictures encoded otherwise than the first file's, and for an
// output that cannot be written.
bool JoinVideoFiles(const VideoJoinSettings& settings, std::string* error);

class VideoWriter {
 public:
  // The writer with its file open and header written, or nullptr with *error set
  // ("VideoWriter: <file>: <step>: <reason>").
  static std::unique_ptr<VideoWriter> Open(const VideoWriterSettings& settings, std::string* error);
  // One picture as glReadPixels gives it: 3 bytes per pixel in B,G,R order, rows bottom-up when bottomUp.
  bool WriteFrame(const std::uint8_t* bgr, int rowStride, bool bottomUp, std::string* error);
  // Interleaved 16-bit samples, audioChannels per frame; sent to the encoder in its own frame sizes.
  bool WriteAudio(const std::int16_t* interleaved, std::size_t frames, std::string* error);
  bool Finish(std::string* error);   // flushes, writes the trailer, then renames the partial file to `path`
  ~VideoWriter();                    // without a successful Finish the partial file is removed
  std::int64_t FramesWritten() const;
  std::int64_t AudioFramesWritten() const;  // sample frames given to WriteAudio so far
  // The encoders actually chosen (libavcodec names; the audio one empty without sound).
  const std::string& VideoCodecName() const;
  const std::string& AudioCodecName() const;
  // The encoder Open takes for these settings when no codec is named ("" when there is none).
  static std::string DefaultVideoCodec(const std::string& path, const std::string& format);
  // The temporary file being written until Finish (the target itself where it is written in place).
  const std::string& PartialPath() const;

  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  struct State;

 private:
  explicit VideoWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state;
};
