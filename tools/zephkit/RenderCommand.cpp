// zephkit render: one frame of a production, drawn by the real engine into a PNG or JPEG file.
//
// The frame is what the player's window shows at that time and size: the letterbox bars, the
// effects composed by the timeline. The sequence is loaded without its music, every effect is
// loaded first, the clock is paused and set to the time, and one frame is rendered into the
// back buffer and read back; off-screen when there is no display server.
#include <FreeImage.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "OfflineRender.h"
#include "platform/SafeWriter.h"
#include "resources/PictureFile.h"
#include "timeline/Timeline.h"

namespace {

const char kUsage[] =
    "usage: zephkit render --pack PACK --time MS [--size WxH] [--aspect 1|2|3]\n"
    "                      [--sequence ENTRY] [--warmup MS] [-q] -o FILE.png|FILE.jpg|-\n"
    "\n"
    "Renders the frame the player shows at time MS (milliseconds from the start of the\n"
    "production, before its end) into a picture: PNG or JPEG as the extension of FILE says\n"
    "(\"-o -\": PNG on standard output). The picture is the whole window at WxH (default\n"
    "800x600) in aspect mode 1 (4:3), 2 (16:9) or 3 (2.35:1, the default, with black bars\n"
    "above and below). The sequence ENTRY (default the player's own) is read from PACK,\n"
    "every effect is loaded first; no sound is opened. The frames of the MS milliseconds\n"
    "before the time (default 2000) are drawn first at 25 frames a second, as playback would\n"
    "have drawn them: some effects carry state from frame to frame (the grid reveals its\n"
    "pictures over ~2 s). The file appears under its name only when it is complete, and a\n"
    "failure leaves an old one as it was.\n"
    "The frame is drawn in a hidden window on the display (DISPLAY or WAYLAND_DISPLAY); with\n"
    "neither set it is drawn off-screen by the same renderer, with the same result.\n"
    "-q leaves out the loaders' progress lines and the closing report.\n";

}  // namespace

int RenderCommand(const Args& args) {
  std::string packPath, output, sequence = kDefaultSequenceEntry, timeText, sizeText, aspectText, warmupText;
  bool haveTime = false;
  CommandLine line("zephkit", "render", kUsage);
  line.Value("--pack", &packPath)
      .Value("--time", &timeText, &haveTime)
      .Value("--size", &sizeText)
      .Value("--aspect", &aspectText)
      .Value("--warmup", &warmupText)
      .Value("--sequence", &sequence)
      .Value("-o", &output);
  if (!line.Parse(args)) return 0;
  std::uint32_t time = 0, width = 800, height = 600, aspect = 3, warmup = 2000;
  if (haveTime) time = ParseToolNumber("render", timeText, "--time", 0x7FFFFFFFul);
  if (!sizeText.empty()) ParseToolSize("render", sizeText, width, height);
  if (!aspectText.empty()) {
    aspect = ParseToolNumber("render", aspectText, "--aspect", 3);
    if (aspect < 1) throw UsageError("render", "--aspect is 1, 2 or 3");
  }
  if (!warmupText.empty()) warmup = ParseToolNumber("render", warmupText, "--warmup", 60000);
  if (packPath.empty() || !haveTime || output.empty()) throw UsageError("render", "--pack, --time and -o are needed");
  const bool toStandardOutput = output == "-";
  const FREE_IMAGE_FORMAT format = toStandardOutput ? FIF_PNG : PictureFormatOf(output);
  if (format == FIF_UNKNOWN)
    throw UsageError("render", "-o wants a .png or .jpg file (or - for standard output), not \"" + output + "\"");

  // With the picture on standard output, whatever the engine prints there goes to standard
  // error instead, and the picture to the descriptor standard output was.
  std::unique_ptr<SafeWriter> writer;
  if (toStandardOutput) {
    writer = std::make_unique<SafeWriter>(SetStandardOutputAside(), "standard output");
  } else {
    writer = std::make_unique<SafeWriter>(output);  // a target that cannot be written fails before the drawing
  }

  std::vector<std::uint8_t> pixels;
  {
    OfflineRenderSettings settings;
    settings.command = "render";
    settings.packPath = packPath;
    settings.sequence = sequence;
    settings.width = width;
    settings.height = height;
    settings.aspect = aspect;
    settings.quiet = line.Quiet();
    OfflineRender production(settings);
    const std::uint32_t length = production.GetTimeline().GetLength();
    if (time >= length)  // as capture refuses --from
      throw UsageError("render", "--time (" + std::to_string(time) +
                                     " ms) is not before the end of the production (it runs from 0 to " +
                                     std::to_string(length) + " ms)");
    production.Warmup(time, warmup);
    production.Draw(time);
    production.Read(pixels, false);
  }

  // GL rows and FreeImage rows both run from the bottom up.
  std::unique_ptr<FIBITMAP, void (*)(FIBITMAP*)> dib(
      FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 24), FreeImage_Unload);
  if (!dib) throw Error("render: cannot allocate the picture");
  for (std::uint32_t y = 0; y < height; ++y) {
    BYTE* line = FreeImage_GetScanLine(dib.get(), static_cast<int>(y));
    const std::uint8_t* src = pixels.data() + static_cast<std::size_t>(y) * width * 3;
    for (std::uint32_t x = 0; x < width; ++x) {
      line[x * 3 + FI_RGBA_RED] = src[x * 3];
      line[x * 3 + FI_RGBA_GREEN] = src[x * 3 + 1];
      line[x * 3 + FI_RGBA_BLUE] = src[x * 3 + 2];
    }
  }
  const std::vector<std::uint8_t> bytes =
      EncodePicture(dib.get(), format, format == FIF_PNG ? PNG_Z_BEST_COMPRESSION : JPEG_QUALITYSUPERB);
  writer->Write(bytes.data(), bytes.size());
  writer->Commit();
  if (!toStandardOutput && !line.Quiet()) std::printf("render: %s at %u ms, %ux%u\n", output.c_str(), time, width, height);
  return 0;
}
