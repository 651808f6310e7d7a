// Ogg Vorbis music decoded to 16-bit PCM from memory (libvorbisfile), for tools that need the
// samples themselves rather than a playing stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OggDecoder {
 public:
  // Decodes from its own copy of the bytes. Null with *error set ("OggDecoder: <name>: <why>")
  // when they are not an Ogg Vorbis stream.
  static std::unique_ptr<OggDecoder> Open(std::vector<std::uint8_t> bytes, const std::string& name,
                                          std::string* error);
  ~OggDecoder();
  OggDecoder(const OggDecoder&) = delete;
  OggDecoder& operator=(const OggDecoder&) = delete;

  int Rate() const;
  int Channels() const;
  // Length in sample frames (-1 when the stream cannot tell).
  std::int64_t LengthFrames() const;
  // Moves to a sample frame; at or past the end the next Read gives nothing.
  bool Seek(std::int64_t frame, std::string* error);
  // Up to `frames` sample frames, interleaved, Channels() samples each; the number read, 0 at
  // the end, -1 with *error set on a damaged stream.
  std::int64_t Read(std::int16_t* out, std::size_t frames, std::string* error);

  struct State;

 private:
  explicit OggDecoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state;
};
