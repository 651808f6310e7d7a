// zephkit render: one frame of a production, drawn by the real engine into a PNG file.
//
// The frame is what the player's window shows at that time and size: the letterbox bars, the
// effects composed by the timeline. The sequence is loaded without its music, every effect is
// loaded first, the clock is paused and set to the time, and one frame is rendered into the
// back buffer and read back. Needs an X display (under Xvfb for headless use).
#include <FreeImage.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "fxwavelet/FXWavelet.h"
#include "host/System.h"
#include "platform/Platform.h"
#include "resources/Slacker.h"
#include "sequence/EDLLoader.h"
#include "timeline/Timeline.h"

namespace {

const char kUsage[] =
    "usage: zephkit render --pack PACK --time MS [--size WxH] [--aspect 1|2|3]\n"
    "                      [--sequence ENTRY] [--warmup MS] -o FILE.png\n"
    "\n"
    "Renders the frame the player shows at time MS (milliseconds from the start of the\n"
    "production) into a PNG file: the whole window at WxH (default 800x600) in aspect mode\n"
    "1 (4:3), 2 (16:9) or 3 (2.35:1, the default, with black bars above and below). The\n"
    "sequence ENTRY (default the player's own) is read from PACK, every effect is loaded\n"
    "first; no sound is opened. The frames of the MS milliseconds before the time (default\n"
    "2000) are drawn first at 25 frames a second, as playback would have drawn them: some\n"
    "effects carry state from frame to frame (the grid reveals its pictures over ~2 s).\n"
    "A window is opened for the rendering context, so an X\n"
    "display is needed (DISPLAY; e.g. run under xvfb-run).\n";

const char kDefaultSequence[] = "C:\\Trabalho\\democode\\zephkit\\demos\\qor.txt";

std::uint32_t ParseNumber(const std::string& text, const char* what, unsigned long max) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || text[0] == '-' || *end || v > max)
    throw UsageError(std::string("render: ") + what + " wants a number up to " + std::to_string(max) + ", not \"" +
                     text + "\"");
  return static_cast<std::uint32_t>(v);
}

}  // namespace

int RenderCommand(const Args& args) {
  std::string packPath, output, sequence = kDefaultSequence;
  std::uint32_t time = 0, width = 800, height = 600, aspect = 3, warmup = 2000;
  bool haveTime = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError("render: " + a + " needs a value");
      return args[++i];
    };
    if (a == "--pack") {
      packPath = value();
    } else if (a == "--time") {
      time = ParseNumber(value(), "--time", 0x7FFFFFFFul);
      haveTime = true;
    } else if (a == "--size") {
      const std::string& v = value();
      const std::size_t x = v.find('x');
      if (x == std::string::npos) throw UsageError("render: --size wants WxH, not \"" + v + "\"");
      width = ParseNumber(v.substr(0, x), "--size width", 4096);
      height = ParseNumber(v.substr(x + 1), "--size height", 4096);
      if (width < 16 || height < 16) throw UsageError("render: --size wants at least 16x16");
    } else if (a == "--aspect") {
      aspect = ParseNumber(value(), "--aspect", 3);
      if (aspect < 1) throw UsageError("render: --aspect is 1, 2 or 3");
    } else if (a == "--warmup") {
      warmup = ParseNumber(value(), "--warmup", 60000);
    } else if (a == "--sequence") {
      sequence = value();
    } else if (a == "-o") {
      output = value();
    } else {
      throw UsageError("render: unknown argument \"" + a + "\"");
    }
  }
  if (packPath.empty() || !haveTime || output.empty())
    throw UsageError("render: --pack, --time and -o are needed (zephkit render --help)");
  if (!std::getenv("DISPLAY")) throw Error("render: no X display (DISPLAY is not set); run it under Xvfb");

  // Tear-down order as in the player: the window object, the timeline, the pack.
  auto pack = std::make_unique<Slacker>(false);
  pack->Open(packPath.c_str());
  auto timeline = std::make_unique<Timeline>();
  auto window = std::make_unique<System>("zephkit render", static_cast<int>(width), static_cast<int>(height), 32,
                                         false, timeline.get());
  {
    EDLLoader loader;
    loader.SetOpenMusic(false);
    loader.SetConsole(PerlHost::Console::StdErr);
    FXWavelet::SetConsole(stderr);  // the video decoders' size lines, too
    loader.LoadEDL(sequence.c_str(), timeline.get(), pack.get(), window.get());
  }
  timeline->SetPack(pack.get());
  timeline->SetReleaseMode(true);

  // No loading picture: creating the window loads every effect at once, then closes the pack.
  window->CreateMainWindow();
  if (!glGetString(GL_VERSION)) throw Error("render: no OpenGL rendering context");
  if (aspect != 3) timeline->SetScope(aspect, width, height);

  // A paused clock stays exactly where it is set: pause, read it, then seek.
  timeline->TogglePause();
  timeline->UpdateClock();
  constexpr std::uint32_t kFrameStep = 40;  // 25 frames a second
  for (std::uint32_t back = std::min(warmup, time) / kFrameStep * kFrameStep; back > 0; back -= kFrameStep) {
    timeline->SeekTo(time - back);
    timeline->Frame(kFrameRender);
  }
  timeline->SeekTo(time);
  timeline->Frame(kFrameRender);
  glFinish();

  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGB, GL_UNSIGNED_BYTE,
               pixels.data());
  timeline->PopCurrentStates();
  Sys().SendMessage(window->GetWindow(), WM_CLOSE, 0, 0);
  window.reset();
  timeline.reset();
  pack.reset();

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
  if (!FreeImage_Save(FIF_PNG, dib.get(), output.c_str(), PNG_Z_BEST_COMPRESSION))
    throw Error("render: cannot write \"" + output + "\"");
  std::printf("render: %s at %u ms, %ux%u\n", output.c_str(), time, width, height);
  return 0;
}
