// The sound device and the music stream, over SDL2_mixer.
//
// One output device (44.1 kHz, 16-bit stereo, 1024-frame mixing buffer: about 23 ms of
// latency) shared by reference count, and music streams decoded from memory. A stream's
// position is the position of the audio actually mixed for the device, interpolated with a
// microsecond clock between two mixing buffers: it moves smoothly (not in 23 ms steps), never
// runs ahead of the buffer last mixed, never steps back while playing and stands still while
// stopped.
//
// Failures are reported as the classic sound-library error codes below (LastError), which the
// timeline turns into its messages. Everything here is called from the main thread; the mixer
// runs on SDL's audio thread and shares only atomics with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace sound {

// Error codes (the numbering of the sound library the productions were made with).
enum ErrorCode : int {
  kErrNone = 0,
  kErrUninitialized = 2,  // no device open
  kErrInit = 3,           // the output device could not be opened
  kErrPlay = 5,           // playing failed
  kErrFileNotFound = 9,
  kErrFileFormat = 10,  // not a format the mixer decodes
  kErrFileBad = 11,     // a known format that failed to load
  kErrMemory = 12,
  kErrInvalidParam = 14,
  kErrChannelAlloc = 17,  // the music channel is taken by another stream
};

// Code of the last failure (kErrNone after a success).
int LastError();
// Version of the mixer library in use: major * 10000 + minor * 100 + patch.
int LinkedVersion();

// Opens the output device (first call) or takes one more reference to it. False on failure,
// with LastError() = kErrInit.
bool Open();
// Drops a reference; the last one closes the device. Streams are closed before their device.
void Close();
bool IsOpen();
// Music volume, 0 (silent) to 255 (full).
void SetMusicVolume(int volume);

// A piece of music decoded from memory. Only one stream plays at a time (the device has one
// music channel).
class Stream {
 public:
  // Opens a stream over data, which must stay alive and unchanged as long as the stream.
  // Null on failure, with LastError() set (kErrUninitialized, kErrInvalidParam,
  // kErrFileFormat, kErrFileBad).
  static std::unique_ptr<Stream> Open(const void* data, std::size_t size);
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Length of the piece in ms (0 when the decoder cannot tell).
  std::uint32_t LengthMs() const;
  // Position in ms of the audio played. Past the end of the piece the position keeps moving
  // with the silence that follows, so a clock that reads it never stalls.
  std::uint32_t PositionMs();
  // Moves to a position, while stopped or playing. Positions at or past the end give silence.
  void SetPositionMs(std::uint32_t ms);
  // Starts playing from the current position. False when the music channel is taken by
  // another stream (kErrChannelAlloc) or the decoder cannot start (kErrPlay).
  bool Play();
  // Stops playing; the position stays where the audio stopped.
  void Stop();
  bool IsPlaying() const;

  // The decoder's own position in ms (it advances in whole mixing buffers, and runs ahead of
  // what was played); -1 when not playing or unknown. For checks of PositionMs.
  double DecoderPositionMs() const;

  struct Impl;

 private:
  explicit Stream(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl;
};

}  // namespace sound
