// zephkit capture: a stretch of a production rendered off-line into a video file, with the
// music of its audio block as the sound track.
//
// Frame-exact: frame i shows the time from + i * 1000 / fps (to the nearest millisecond, the
// clock's unit), whatever the wall clock does; the sound for frame i is the music's samples
// round(i * rate / fps) to round((i + 1) * rate / fps) counted from the audio block's stream
// start plus `from`, so pictures and sound run exactly as long as each other. Past the end of
// the music the sound is silence.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "OfflineRender.h"
#include "platform/OggDecoder.h"
#include "platform/VideoWriter.h"
#include "timeline/Timeline.h"

namespace {

const char kUsage[] =
    "usage: zephkit capture --pack PACK -o OUT.mkv|OUT.mp4|OUT.avi|- [--size WxH] [--fps N]\n"
    "                       [--codec NAME] [--from MS] [--to MS] [--sequence ENTRY]\n"
    "                       [--aspect 1|2|3] [--warmup MS] [-q]\n"
    "\n"
    "Renders the production off-line, frame by frame, into a video file with the music of its\n"
    "audio block as the sound track. Frame i shows the time FROM + i * 1000 / N ms exactly (N\n"
    "frames a second, default 60), however long drawing it takes; the sound is decoded from the\n"
    "pack's Ogg Vorbis music starting at the audio block's stream start plus FROM, in step with\n"
    "the pictures. FROM defaults to 0, TO to the end of the production. The picture is the\n"
    "whole window at WxH (default 1280x720) in aspect mode 1 (4:3), 2 (16:9) or 3 (2.35:1, the\n"
    "default, with black bars above and below), as `zephkit render` draws it; the frames of the\n"
    "MS milliseconds before FROM (default 2000) are drawn first at 25 frames a second.\n"
    "The container follows the extension; the video codec is NAME (an FFmpeg encoder such as\n"
    "libx264, mpeg4 or ffv1), by default libx264 for .mkv and .mp4 (mpeg4 without it) and\n"
    "mpeg4 for .avi; the sound is FLAC in .mkv, AAC in .mp4 and 16-bit PCM in .avi.\n"
    "\"-o -\" writes Matroska to standard output. The file is written beside OUT as\n"
    "OUT.part-XXXXXX and renamed when it is complete, so a failure leaves an old OUT as it\n"
    "was. Progress goes to standard error. The frames are drawn in a hidden window on the\n"
    "display (DISPLAY or WAYLAND_DISPLAY); with neither set they are drawn off-screen, with the\n"
    "same result. -q leaves out the loaders' progress lines, the progress and the closing report.\n";

// Set by SIGINT/SIGTERM: the capture stops at the next frame and removes its partial file.
volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) { g_interrupted = 1; }

// round(a / b) for a >= 0, b > 0.
std::int64_t RoundedRatio(std::int64_t a, std::int64_t b) { return (2 * a + b) / (2 * b); }

std::string Extension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string Clock(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

// Frames done, time spent, time left: a bar redrawn in place on a terminal, a plain line
// every tenth of the work otherwise.
class Progress {
 public:
  Progress(std::int64_t total, bool quiet) : total(total), tty(isatty(fileno(stderr)) != 0), quiet(quiet) {}

  void Update(std::int64_t done) {
    if (quiet) return;
    const double elapsed = Elapsed();
    const double left = done > 0 ? elapsed * static_cast<double>(total - done) / static_cast<double>(done) : 0.0;
    if (tty) {
      if (done != total && elapsed - lastDraw < 0.1) return;
      lastDraw = elapsed;
      constexpr int kWidth = 30;
      const int filled = static_cast<int>(kWidth * done / std::max<std::int64_t>(total, 1));
      std::fprintf(stderr, "\r[%s%s] %lld/%lld frames, %s elapsed, %s left ", std::string(filled, '#').c_str(),
                   std::string(kWidth - filled, '.').c_str(), static_cast<long long>(done),
                   static_cast<long long>(total), Clock(elapsed).c_str(), Clock(left).c_str());
      if (done == total) std::fputc('\n', stderr);
    } else {
      const std::int64_t tenth = done * 10 / std::max<std::int64_t>(total, 1);
      if (tenth <= lastTenth) return;
      lastTenth = tenth;
      std::fprintf(stderr, "capture: %lld/%lld frames (%lld%%), %.1f s elapsed, about %.1f s left\n",
                   static_cast<long long>(done), static_cast<long long>(total),
                   static_cast<long long>(done * 100 / std::max<std::int64_t>(total, 1)), elapsed, left);
    }
    std::fflush(stderr);
  }

  double Elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  std::int64_t total;
  bool tty;
  bool quiet;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  double lastDraw = -1.0;
  std::int64_t lastTenth = 0;
};

// Restores the previous handlers of SIGINT and SIGTERM when the capture ends.
class InterruptGuard {
 public:
  InterruptGuard() {
    g_interrupted = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);
  }
  ~InterruptGuard() {
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
  }

 private:
  struct sigaction oldInt {}, oldTerm {};
};

}  // namespace

int CaptureCommand(const Args& args) {
  std::string packPath, output, codec, sequence = kDefaultSequenceEntry;
  std::string sizeText, fpsText, fromText, toText, aspectText, warmupText;
  bool haveTo = false, haveCodec = false;
  CommandLine line("zephkit", "capture", kUsage);
  line.Value("--pack", &packPath)
      .Value("-o", &output)
      .Value("--size", &sizeText)
      .Value("--fps", &fpsText)
      .Value("--codec", &codec, &haveCodec)
      .Value("--from", &fromText)
      .Value("--to", &toText, &haveTo)
      .Value("--sequence", &sequence)
      .Value("--aspect", &aspectText)
      .Value("--warmup", &warmupText);
  if (!line.Parse(args)) return 0;
  std::uint32_t width = 1280, height = 720, fps = 60, from = 0, to = 0, aspect = 3, warmup = 2000;
  if (!sizeText.empty()) ParseToolSize("capture", sizeText, width, height);
  if (!fpsText.empty()) {
    fps = ParseToolNumber("capture", fpsText, "--fps", 240);
    if (fps < 1) throw UsageError("capture", "--fps wants 1 to 240 frames a second");
  }
  if (haveCodec && codec.empty()) throw UsageError("capture", "--codec needs an encoder name");
  if (!fromText.empty()) from = ParseToolNumber("capture", fromText, "--from", 0x7FFFFFFFul);
  if (haveTo) to = ParseToolNumber("capture", toText, "--to", 0x7FFFFFFFul);
  if (!aspectText.empty()) {
    aspect = ParseToolNumber("capture", aspectText, "--aspect", 3);
    if (aspect < 1) throw UsageError("capture", "--aspect is 1, 2 or 3");
  }
  if (!warmupText.empty()) warmup = ParseToolNumber("capture", warmupText, "--warmup", 60000);
  if (packPath.empty() || output.empty()) throw UsageError("capture", "--pack and -o are needed");
  const bool toStandardOutput = output == "-";
  const std::string ext = toStandardOutput ? ".mkv" : Extension(output);
  if (ext != ".mkv" && ext != ".mp4" && ext != ".avi")
    throw UsageError("capture", "-o wants a .mkv, .mp4 or .avi file, not \"" + output + "\" (or - for standard output)");
  if (haveTo && to <= from)
    throw UsageError("capture", "--to (" + std::to_string(to) + " ms) must be after --from (" + std::to_string(from) +
                                    " ms)");

  // Standard output is set aside before anything is loaded: effects print while they load.
  const int dataDescriptor = toStandardOutput ? SetStandardOutputAside() : -1;

  OfflineRenderSettings settings;
  settings.command = "capture";
  settings.packPath = packPath;
  settings.sequence = sequence;
  settings.width = width;
  settings.height = height;
  settings.aspect = aspect;
  settings.keepMusic = true;
  settings.quiet = line.Quiet();
  OfflineRender production(settings);
  if (!haveTo) {
    to = production.GetTimeline().GetLength();
    if (to <= from)
      throw UsageError("capture", "--from (" + std::to_string(from) +
                                      " ms) is not before the end of the production (it runs from 0 to " +
                                      std::to_string(to) + " ms)");
  }

  // The music, positioned at the sound of the first frame.
  std::unique_ptr<OggDecoder> music;
  std::string error;
  if (!production.MusicName().empty()) {
    music = OggDecoder::Open(production.MusicBytes(), production.MusicName(), &error);
    if (!music) throw Error("capture: " + error);
    if (music->Channels() > 2)
      throw Error("capture: the music has " + std::to_string(music->Channels()) + " channels; 1 or 2 are supported");
    const std::int64_t first =
        RoundedRatio((static_cast<std::int64_t>(production.MusicStreamStart()) + from) * music->Rate(), 1000);
    if (!music->Seek(first, &error)) throw Error("capture: " + error);
  }

  VideoWriterSettings video;
  video.path = toStandardOutput ? "standard output" : output;
  if (toStandardOutput) {
    video.format = "matroska";
    video.descriptor = dataDescriptor;
  }
  video.codec = codec;
  video.width = static_cast<int>(width);
  video.height = static_cast<int>(height);
  video.fps = static_cast<int>(fps);
  // MPEG-4 part 2 at its default rate is blurred beyond use: a fixed fine quantiser instead.
  if ((codec.empty() ? VideoWriter::DefaultVideoCodec(video.path, video.format) : codec) == "mpeg4") video.quality = 2;
  // libx264 at its default preset takes longer than drawing the frame; "veryfast" keeps up.
  video.preset = "veryfast";
  if (music) {
    video.audioRate = music->Rate();
    video.audioChannels = music->Channels();
  }
  // A video on standard output that cannot be written says so, as every command does.
  const auto writeFailure = [&video, toStandardOutput](const std::string& why) {
    const std::string head = "VideoWriter: " + video.path + ": ";
    if (toStandardOutput && why.rfind(head + "writing", 0) == 0)
      return Error("capture: cannot write to standard output", "", why.substr(head.size()));
    return Error("capture: " + why);
  };
  auto writer = VideoWriter::Open(video, &error);
  if (!writer) throw writeFailure(error);

  const std::int64_t span = static_cast<std::int64_t>(to) - from;
  const std::int64_t frames = std::max<std::int64_t>(1, (span * fps + 999) / 1000);
  InterruptGuard interrupts;
  production.Warmup(from, warmup);
  Progress progress(frames, line.Quiet());
  std::vector<std::uint8_t> pixels;
  std::vector<std::int16_t> sound;
  for (std::int64_t i = 0; i < frames; ++i) {
    if (g_interrupted) throw Error("capture: interrupted; " + video.path + " was not written");
    const auto time = static_cast<std::uint32_t>(from + RoundedRatio(i * 1000, fps));
    production.Draw(time);
    production.Read(pixels, true);
    if (!writer->WriteFrame(pixels.data(), static_cast<int>(width) * 3, true, &error))
      throw writeFailure(error);
    if (music) {
      const std::int64_t rate = music->Rate();
      const auto count = static_cast<std::size_t>(RoundedRatio((i + 1) * rate, fps) - RoundedRatio(i * rate, fps));
      sound.assign(count * static_cast<std::size_t>(music->Channels()), 0);
      if (music->Read(sound.data(), count, &error) < 0) throw Error("capture: " + error);
      if (!writer->WriteAudio(sound.data(), count, &error)) throw writeFailure(error);
    }
    progress.Update(i + 1);
  }
  if (!writer->Finish(&error)) throw writeFailure(error);
  const double spent = progress.Elapsed();
  const double seconds = static_cast<double>(frames) / fps;
  // With the video on standard output, descriptor 1 is standard error by now.
  if (!line.Quiet())
    std::printf("capture: %s, %lld frames at %u fps (%.3f s from %u ms), %ux%u, %s%s%s; %.1f s taken, %.2f x real time\n",
              video.path.c_str(), static_cast<long long>(frames), fps, seconds, from, width, height,
              writer->VideoCodecName().c_str(), music ? " + " : "", writer->AudioCodecName().c_str(), spent,
              spent > 0 ? seconds / spent : 0.0);
  return 0;
}
