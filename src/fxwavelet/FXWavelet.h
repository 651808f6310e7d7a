// "Wavelet": plays a ".daw" video over the whole scope, looping at 29.95 frames per second of
// block time. The sequence names the video (a pack entry name); it is read from the pack when
// the pack holds it, else from the file system. Every rendered frame is decoded from scratch
// and sent up into the one texture all Wavelet effects share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "fx/FX.h"
#include "wavelet/Daw.h"
#include "wavelet/Wavelet.h"

struct FIBITMAP;
class Slacker;

namespace fxwavelet {
// The frame shown at block time t (ms) of a video of frameCount frames (>= 1): the whole
// frames elapsed at 29.95 per second, truncated, wrapping at frameCount.
std::uint32_t FrameAt(std::uint32_t t, std::uint32_t frameCount);
// The length of frameCount frames in seconds (each 1 / 29.95 s, in single precision).
double VideoSeconds(std::uint32_t frameCount);
}  // namespace fxwavelet

class FXWavelet : public FX {
 public:
  // parameter: the video's name. pack (may be null) is searched first when loading.
  FXWavelet(const char* name, const char* parameter, Slacker* pack = nullptr);
  ~FXWavelet() override;

  // Forgets the video, decoder and frame image.
  void Reset() override;
  // Reads the video (file null: the parameter), sets the length from its frame count, makes a
  // decoder and frame image of its size and a new texture name in the shared slot. Needs a
  // current GL context. Raises the reader's errors, "FX: Invalid length range." for a video
  // without frames and "FXWavelet: Video larger than a texture." for one GL cannot hold.
  void Load(const char* file) override;
  void SetStates() override;
  void SetProjection(std::uint32_t width, std::uint32_t height) override;
  // Decodes frame FrameAt(time) and draws it on the unit square. Raises the decoder's errors.
  void Render(std::uint32_t time) override;
  void Restart() override {}
  void OnKey(std::uint8_t) override {}
  void OnMouse(const MSG&) override {}

  const DawVideo& GetVideo() const { return video; }
  const Wavelet* GetDecoder() const { return decoder.get(); }
  FIBITMAP* GetFrameImage() const { return frameImage.get(); }
  // The texture name every Wavelet effect draws with (0 before the first Load).
  static std::uint32_t SharedTexture();
  // Where every Wavelet effect's decoder announces each frame's size ("(WxH) "): standard
  // output at first; tools whose standard output is their report move it (null: nowhere).
  static void SetConsole(std::FILE* out);

 private:
  struct BitmapUnloader {
    void operator()(FIBITMAP* dib) const;
  };

  Slacker* pack;
  DawVideo video;
  std::unique_ptr<Wavelet> decoder;
  std::unique_ptr<FIBITMAP, BitmapUnloader> frameImage;
};
