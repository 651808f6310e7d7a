// The wavelet video reader (LoadDAW) and the decode of its first frame, as the Wavelet effect
// loads and shows a video.
#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "FuzzSupport.h"
#include "base/Error.h"
#include "wavelet/Daw.h"
#include "wavelet/Wavelet.h"

namespace {
struct BitmapUnloader {
  void operator()(FIBITMAP* dib) const { FreeImage_Unload(dib); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file("video");
  try {
    const DawVideo video = LoadDAW(file.Write(data, size).c_str(), nullptr);
    if (video.frames.size() != video.frameCount) __builtin_trap();
    if (video.frames.empty()) return 0;
    std::unique_ptr<FIBITMAP, BitmapUnloader> image(
        FreeImage_Allocate(static_cast<int>(video.width), static_cast<int>(video.height), 32));
    Wavelet decoder(video.width, video.height);
    decoder.SetConsole(nullptr);
    decoder.DecompressFrame(video.frames[0]);
    decoder.InverseTransform();
    decoder.ToBitmap(image.get());
  } catch (const Error&) {
  }
  return 0;
}
