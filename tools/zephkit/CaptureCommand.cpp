// zephkit capture: a stretch of a production rendered off-line into a video file, with the
// music of its audio block as the sound track.
//
// Frame-exact: frame i shows the time from + i * 1000 / fps (to the nearest millisecond, the
// clock's unit), whatever the wall clock does; the sound for frame i is the music's samples
// round(i * rate / fps) to round((i + 1) * rate / fps) counted from the audio block's stream
// start plus `from`, so pictures and sound run exactly as long as each other. Past the end of
// the music the sound is silence.
//
// At scale: the frames split into contiguous segments. `--segment K/N` renders segment K alone
// into a part file: the state effects carry from frame to frame is replayed from the start of
// the production (OfflineRender::CatchUp), so its first frame is the very picture a capture of
// the whole range draws there; the part whose segment starts the range carries the sound of the
// whole range, encoded once. `--join` copies the parts' packets into one file, nothing encoded
// again, after checking from the description each part carries (its "comment" tag) that they
// belong together. `--jobs N` does both on this machine: N processes of this program render the
// segments at once, then their parts are joined.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Commands.h"
#include "FileUtil.h"
#include "OfflineRender.h"
#include "platform/OggDecoder.h"
#include "platform/VideoWriter.h"
#include "timeline/Timeline.h"

extern char** environ;

namespace {

// Encodes and writes the frames read back on a thread of its own while the next frame is
// drawn. Frames are written in the order they were given, each with what `write` does for it
// (its picture, then its sound); a failure on the thread comes out of the next Push or of
// Finish, and nothing more is written after it.
class FrameEncoder {
 public:
  using Write = std::function<void(std::int64_t frame, const std::vector<std::uint8_t>& pixels)>;
  explicit FrameEncoder(Write write) : write(std::move(write)), worker([this] { Run(); }) {}
  ~FrameEncoder() { Stop(); }
  FrameEncoder(const FrameEncoder&) = delete;
  FrameEncoder& operator=(const FrameEncoder&) = delete;

  // Hands the frame over and gives `pixels` a free buffer back (waiting while two frames are
  // still queued).
  void Push(std::int64_t frame, std::vector<std::uint8_t>& pixels) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return queue.size() < kQueued || failure; });
    if (failure) std::rethrow_exception(failure);
    queue.push_back({frame, std::move(pixels)});
    if (!spare.empty()) {
      pixels = std::move(spare.back());
      spare.pop_back();
    } else {
      pixels.clear();
    }
    changed.notify_all();
  }

  // Waits until every frame given is written.
  void Finish() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return (queue.empty() && !busy) || failure; });
    if (failure) std::rethrow_exception(failure);
  }

 private:
  static constexpr std::size_t kQueued = 2;
  struct Frame {
    std::int64_t index;
    std::vector<std::uint8_t> pixels;
  };

  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return !queue.empty() || stopping; });
      if (queue.empty()) return;
      Frame frame = std::move(queue.front());
      queue.pop_front();
      busy = true;
      lock.unlock();
      std::exception_ptr error;
      try {
        write(frame.index, frame.pixels);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      busy = false;
      spare.push_back(std::move(frame.pixels));
      if (error) {
        failure = error;
        queue.clear();
      }
      changed.notify_all();
      if (failure) return;
    }
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
      if (!failure) queue.clear();  // after a failure elsewhere: nothing more is written
    }
    changed.notify_all();
    worker.join();
  }

  Write write;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Frame> queue;
  std::vector<std::vector<std::uint8_t>> spare;
  bool busy = false;
  bool stopping = false;
  std::exception_ptr failure;
  std::thread worker;  // last: starts once everything above is in place
};

const char kUsage[] =
    "usage: zephkit capture --pack PACK -o OUT.mkv|OUT.mp4|OUT.avi|- [--size WxH] [--fps N]\n"
    "                       [--codec NAME] [--from MS] [--to MS] [--sequence ENTRY]\n"
    "                       [--aspect 1|2|3] [--warmup MS] [--jobs N | --segment K/N] [--exact] [-q]\n"
    "       zephkit capture --join OUT PART1 ... PARTN [-q]\n"
    "\n"
    "Renders the production off-line, frame by frame, into a video file with the music of its\n"
    "audio block as the sound track. Frame i shows the time FROM + i * 1000 / N ms exactly (N\n"
    "frames a second, default 60), however long drawing it takes; the sound is decoded from the\n"
    "pack's Ogg Vorbis music starting at the audio block's stream start plus FROM, in step with\n"
    "the pictures. FROM defaults to 0, TO to the end of the production. The picture is the\n"
    "whole window at WxH (default 1280x720) in aspect mode 1 (4:3), 2 (16:9) or 3 (2.35:1, the\n"
    "default, with black bars above and below), as `zephkit render` draws it; the frames of the\n"
    "MS milliseconds before FROM (default 2000) count as drawn at 25 frames a second before it.\n"
    "The container follows the extension; the video codec is NAME (an FFmpeg encoder such as\n"
    "libx264, mpeg4 or ffv1), by default libx264 for .mkv and .mp4 (mpeg4 without it) and\n"
    "mpeg4 for .avi; the sound is FLAC in .mkv, AAC in .mp4 and 16-bit PCM in .avi.\n"
    "\"-o -\" writes Matroska to standard output. The file is written beside OUT as\n"
    "OUT.part-XXXXXX and renamed when it is complete, so a failure leaves an old OUT as it\n"
    "was. Progress goes to standard error. The frames are drawn in a hidden window on the\n"
    "display (DISPLAY or WAYLAND_DISPLAY); with neither set they are drawn off-screen, with the\n"
    "same result. -q leaves out the loaders' progress lines, the progress and the closing report.\n"
    "\n"
    "--jobs N splits the frames into N contiguous segments, renders them in N processes at once\n"
    "and joins them into OUT without encoding them again (default: one job per three cores, at\n"
    "most 8, and no more than one per 60 frames). Every frame is the same picture as in a capture\n"
    "by one process: what effects carry from frame to frame is replayed from the start. If a\n"
    "segment fails or the capture is interrupted, the others stop and no OUT is written.\n"
    "The state is replayed without drawing. --exact draws the frames before each segment\n"
    "instead (writing no pixel), for an OpenGL driver whose pictures depend on what it was sent\n"
    "before: at most about 1.7 times as fast as one process.\n"
    "--segment K/N renders only segment K of N into OUT (K = 1 also holds the sound of the whole\n"
    "range), for capturing on several machines; --join OUT PART1 ... PARTN puts such parts\n"
    "together, in any order, after checking that they are of the same production and settings\n"
    "and cover the frames exactly once. OUT's container must hold the parts' codecs: give the\n"
    "parts OUT's extension. With GNU parallel over ssh (the same pack path on every host):\n"
    "  parallel -S host1,host2 zephkit capture --pack silo.zul --segment {}/8 -o part{}.mkv ::: $(seq 8)\n"
    "  zephkit capture --join silo.mkv part*.mkv\n";

// Set by SIGINT/SIGTERM: the capture stops at the next frame and removes its partial file.
volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) { g_interrupted = 1; }

// The descriptor a segment started by --jobs reports its frames on.
const char kProgressVariable[] = "ZEPHKIT_CAPTURE_PROGRESS_FD";
// What a part says about itself, first line of its comment tag.
const char kPartHeader[] = "zephkit capture part";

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

// 64-bit FNV-1a of a file: which production a part was captured from.
std::string FileFingerprint(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// What a capture is asked to do, as read from its command line.
struct CaptureSettings {
  std::string packPath, output, codec, sequence = kDefaultSequenceEntry;
  bool haveCodec = false, haveTo = false, quiet = false;
  bool exact = false;  // --exact: the frames before a segment submitted, not replayed
  std::uint32_t width = 1280, height = 720, fps = 60, from = 0, to = 0, aspect = 3, warmup = 2000;
  std::uint32_t segment = 1, segments = 1;  // --segment K/N
  bool toStandardOutput() const { return output == "-"; }
};

std::int64_t FrameCount(std::uint32_t from, std::uint32_t to, std::uint32_t fps) {
  return std::max<std::int64_t>(1, ((static_cast<std::int64_t>(to) - from) * fps + 999) / 1000);
}

// First frame of segment k (1 ... n) of `frames`; segment k runs to the first of k + 1.
std::int64_t SegmentStart(std::int64_t frames, std::uint32_t k, std::uint32_t n) {
  return frames * static_cast<std::int64_t>(k - 1) / n;
}

// "K/N" with 1 <= K <= N.
void ParseSegment(const std::string& text, std::uint32_t& k, std::uint32_t& n) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) throw UsageError("capture", "--segment wants K/N, not \"" + text + "\"");
  n = ParseToolNumber("capture", text.substr(slash + 1), "--segment N", 4096);
  k = ParseToolNumber("capture", text.substr(0, slash), "--segment K", 4096);
  if (n < 1 || k < 1 || k > n) throw UsageError("capture", "--segment wants K/N with 1 <= K <= N, not \"" + text + "\"");
}

// The description of a part, one "key=value" a line.
std::string PartDescription(const CaptureSettings& s, const std::string& fingerprint, std::int64_t first,
                            std::int64_t end, std::int64_t frames, const std::string& videoCodec, bool sound) {
  std::ostringstream d;
  d << kPartHeader << "\n"
    << "segment=" << s.segment << "/" << s.segments << "\n"
    << "frames=" << first << "-" << end << "/" << frames << "\n"
    << "pack=" << fingerprint << "\n"
    << "sequence=" << s.sequence << "\n"
    << "size=" << s.width << "x" << s.height << "\n"
    << "fps=" << s.fps << "\n"
    << "aspect=" << s.aspect << "\n"
    << "from=" << s.from << "\n"
    << "to=" << s.to << "\n"
    << "warmup=" << s.warmup << "\n"
    << "codec=" << videoCodec << "\n"
    << "sound=" << (sound ? "yes" : "no") << "\n"
    << "catch-up=" << (s.exact ? "exact" : "replay");
  return d.str();
}

// ---- one process: the whole range, or one segment of it --------------------------------------

int CaptureFrames(CaptureSettings s) {
  // Standard output is set aside before anything is loaded: effects print while they load.
  const int dataDescriptor = s.toStandardOutput() ? SetStandardOutputAside() : -1;
  const bool part = s.segments > 1;
  const std::string fingerprint = part ? FileFingerprint(s.packPath) : "";
  // A segment started by --jobs reports every frame it has done on this descriptor.
  int progressDescriptor = -1;
  if (const char* fd = std::getenv(kProgressVariable)) progressDescriptor = std::atoi(fd);

  OfflineRenderSettings settings;
  settings.command = "capture";
  settings.packPath = s.packPath;
  settings.sequence = s.sequence;
  settings.width = s.width;
  settings.height = s.height;
  settings.aspect = s.aspect;
  settings.keepMusic = true;
  settings.quiet = s.quiet;
  OfflineRender production(settings);
  if (!s.haveTo) {
    s.to = production.GetTimeline().GetLength();
    if (s.to <= s.from)
      throw UsageError("capture", "--from (" + std::to_string(s.from) +
                                      " ms) is not before the end of the production (it runs from 0 to " +
                                      std::to_string(s.to) + " ms)");
  }
  const std::int64_t frames = FrameCount(s.from, s.to, s.fps);
  const std::int64_t first = SegmentStart(frames, s.segment, s.segments);
  const std::int64_t end = SegmentStart(frames, s.segment + 1, s.segments);
  if (end <= first)
    throw UsageError("capture", "--segment " + std::to_string(s.segment) + "/" + std::to_string(s.segments) +
                                    " holds no frame: the capture has " + std::to_string(frames) + " frames");
  const bool withSound = first == 0;  // the part that starts the range carries all of the sound
  const auto frameTime = [&s](std::int64_t i) {
    return static_cast<std::uint32_t>(s.from + RoundedRatio(i * 1000, s.fps));
  };

  // The music, positioned at the sound of the first frame.
  std::unique_ptr<OggDecoder> music;
  std::string error;
  if (!production.MusicName().empty()) {
    music = OggDecoder::Open(production.MusicBytes(), production.MusicName(), &error);
    if (!music) throw Error("capture: " + error);
    if (music->Channels() > 2)
      throw Error("capture: the music has " + std::to_string(music->Channels()) + " channels; 1 or 2 are supported");
    const std::int64_t at =
        RoundedRatio((static_cast<std::int64_t>(production.MusicStreamStart()) + s.from) * music->Rate(), 1000);
    if (!music->Seek(at, &error)) throw Error("capture: " + error);
  }
  const bool sound = music && withSound;

  VideoWriterSettings video;
  video.path = s.toStandardOutput() ? "standard output" : s.output;
  if (s.toStandardOutput()) {
    video.format = "matroska";
    video.descriptor = dataDescriptor;
  }
  video.codec = s.codec;
  video.width = static_cast<int>(s.width);
  video.height = static_cast<int>(s.height);
  video.fps = static_cast<int>(s.fps);
  const std::string videoCodec = s.codec.empty() ? VideoWriter::DefaultVideoCodec(video.path, video.format) : s.codec;
  // MPEG-4 part 2 at its default rate is blurred beyond use: a fixed fine quantiser instead.
  if (videoCodec == "mpeg4") video.quality = 2;
  // libx264 at its default preset takes longer than drawing the frame; "veryfast" keeps up.
  video.preset = "veryfast";
  // Parts of one capture are encoded alike on whatever machine: a fixed number of encoder
  // threads (some encoders lay their pictures out by it).
  if (part) video.threads = s.height >= 64 ? 4 : 1;
  if (sound) {
    video.audioRate = music->Rate();
    video.audioChannels = music->Channels();
  }
  if (part) video.comment = PartDescription(s, fingerprint, first, end, frames, videoCodec, music != nullptr);
  // A video on standard output that cannot be written says so, as every command does.
  const auto writeFailure = [&video, &s](const std::string& why) {
    const std::string head = "VideoWriter: " + video.path + ": ";
    if (s.toStandardOutput() && why.rfind(head + "writing", 0) == 0)
      return Error("capture: cannot write to standard output", "", why.substr(head.size()));
    return Error("capture: " + why);
  };
  auto writer = VideoWriter::Open(video, &error);
  if (!writer) throw writeFailure(error);

  InterruptGuard interrupts;
  const auto stopIfInterrupted = [&video]() {
    if (g_interrupted) throw Error("capture: interrupted; " + video.path + " was not written");
  };

  // Where a capture of the whole range would be when it draws `first`: its warm-up frames,
  // then the frames before the segment.
  std::vector<std::uint32_t> before;
  for (std::uint32_t back = std::min(s.warmup, s.from) / 40 * 40; back > 0; back -= 40) before.push_back(s.from - back);
  for (std::int64_t i = 0; i < first; ++i) before.push_back(frameTime(i));
  // The warm-up frames of the first segment are submitted, as a capture of the whole range does.
  const auto how = s.exact || first == 0 ? OfflineRender::CatchUpMode::Submit : OfflineRender::CatchUpMode::Replay;
  production.CatchUp(before, frameTime(first), how, stopIfInterrupted);

  std::vector<std::int16_t> samples;
  const auto writeSound = [&](std::int64_t i) {
    const std::int64_t rate = music->Rate();
    const auto count = static_cast<std::size_t>(RoundedRatio((i + 1) * rate, s.fps) - RoundedRatio(i * rate, s.fps));
    samples.assign(count * static_cast<std::size_t>(music->Channels()), 0);
    if (music->Read(samples.data(), count, &error) < 0) throw Error("capture: " + error);
    if (!writer->WriteAudio(samples.data(), count, &error)) throw writeFailure(error);
  };

  Progress progress(end - first, s.quiet || progressDescriptor >= 0);
  std::vector<std::uint8_t> pixels;
  {
    std::string encodeError;
    FrameEncoder encoder([&](std::int64_t i, const std::vector<std::uint8_t>& frame) {
      if (!writer->WriteFrame(frame.data(), static_cast<int>(s.width) * 3, true, &encodeError))
        throw writeFailure(encodeError);
      if (sound) writeSound(i);
    });
    for (std::int64_t i = first; i < end; ++i) {
      stopIfInterrupted();
      production.Draw(frameTime(i));
      production.Read(pixels, true);
      encoder.Push(i, pixels);
      progress.Update(i + 1 - first);
      if (progressDescriptor >= 0 && ::write(progressDescriptor, "f", 1) < 0) progressDescriptor = -1;
    }
    encoder.Finish();
  }
  // The part that starts a split range carries the sound of all of it.
  if (sound)
    for (std::int64_t i = end; i < frames; ++i) {
      stopIfInterrupted();
      writeSound(i);
    }
  if (!writer->Finish(&error)) throw writeFailure(error);
  const double spent = progress.Elapsed();
  const double seconds = static_cast<double>(end - first) / s.fps;
  // With the video on standard output, descriptor 1 is standard error by now.
  if (!s.quiet) {
    const std::string what =
        part ? "frames " + std::to_string(first) + "-" + std::to_string(end - 1) + " of " + std::to_string(frames) +
                   " (segment " + std::to_string(s.segment) + "/" + std::to_string(s.segments) + "), "
             : "";
    std::printf("capture: %s, %s%lld frames at %u fps (%.3f s from %u ms), %ux%u, %s%s%s; %.1f s taken, %.2f x real time\n",
                video.path.c_str(), what.c_str(), static_cast<long long>(end - first), s.fps, seconds,
                static_cast<unsigned>(frameTime(first)), s.width, s.height, writer->VideoCodecName().c_str(),
                sound ? " + " : "", writer->AudioCodecName().c_str(), spent, spent > 0 ? seconds / spent : 0.0);
  }
  return 0;
}

// ---- joining parts ------------------------------------------------------------------------

// A part as its description tells it.
struct Part {
  std::string path;
  std::map<std::string, std::string> fields;
  std::int64_t first = 0, end = 0, frames = 0;
};

std::string Field(const Part& p, const std::string& key) {
  const auto found = p.fields.find(key);
  return found == p.fields.end() ? std::string() : found->second;
}

Part ReadPart(const std::string& path) {
  if (const int e = Unreadable(path)) throw Error("capture: cannot read the part", path, Error::ReasonOf(e));
  VideoFileInfo info;
  std::string error;
  if (!ReadVideoFileInfo(path, info, &error)) throw Error("capture: " + error);
  Part p;
  p.path = path;
  std::istringstream lines(info.comment);
  std::string line;
  if (!std::getline(lines, line) || line != kPartHeader)
    throw Error("capture: not a part of a capture (made with --segment)", path, "it carries no part description");
  while (std::getline(lines, line)) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) p.fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  long long first = 0, end = 0, frames = 0;
  if (std::sscanf(Field(p, "frames").c_str(), "%lld-%lld/%lld", &first, &end, &frames) != 3 || first < 0 ||
      end <= first || frames < end)
    throw Error("capture: not a part of a capture (made with --segment)", path, "its frame range is unreadable");
  p.first = first;
  p.end = end;
  p.frames = frames;
  return p;
}

std::string Range(std::int64_t first, std::int64_t end) {
  return "frames " + std::to_string(first) + "-" + std::to_string(end - 1);
}

// Checks that the parts make one capture and joins them.
void JoinParts(const std::string& output, const std::vector<std::string>& paths, bool quiet, double* spentOut = nullptr) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<Part> parts;
  for (const std::string& path : paths) parts.push_back(ReadPart(path));
  const Part& one = parts.front();
  for (const Part& p : parts) {
    if (Field(p, "pack") != Field(one, "pack") || Field(p, "sequence") != Field(one, "sequence"))
      throw Error("capture: " + p.path + " is of another production than " + one.path);
    for (const char* key : {"size", "fps", "aspect", "from", "to", "warmup", "codec", "sound", "catch-up"}) {
      const std::string va = Field(p, key), vb = Field(one, key);
      if (va != vb)
        throw Error("capture: " + p.path + " was captured with other settings than " + one.path + " (" + key + " " +
                    va + ", not " + vb + ")");
    }
    if (p.frames != one.frames)
      throw Error("capture: " + p.path + " was captured with other settings than " + one.path + " (" +
                  std::to_string(p.frames) + " frames in all, not " + std::to_string(one.frames) + ")");
  }
  std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.first < b.first; });
  std::int64_t covered = 0;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const Part& p = parts[k];
    if (p.first > covered)
      throw Error("capture: " + Range(covered, p.first) + " of " + std::to_string(one.frames) +
                  " are in no part (a part is missing)");
    if (p.first < covered)
      throw Error("capture: " + p.path + " and " + parts[k - 1].path + " both hold " +
                  Range(p.first, std::min(covered, p.end)));
    covered = p.end;
  }
  if (covered < one.frames)
    throw Error("capture: " + Range(covered, one.frames) + " of " + std::to_string(one.frames) +
                " are in no part (a part is missing)");

  VideoJoinSettings join;
  join.path = output == "-" ? "standard output" : output;
  int dataDescriptor = -1;
  if (output == "-") {
    join.format = "matroska";
    dataDescriptor = SetStandardOutputAside();
    join.descriptor = dataDescriptor;
  } else {
    const std::string ext = Extension(output);
    if (ext != ".mkv" && ext != ".mp4" && ext != ".avi")
      throw UsageError("capture", "--join wants a .mkv, .mp4 or .avi file, not \"" + output + "\" (or - for standard output)");
  }
  join.fps = std::atoi(Field(one, "fps").c_str());
  for (const Part& p : parts) {
    join.files.push_back(p.path);
    join.firstFrames.push_back(p.first);
    join.frameCounts.push_back(p.end - p.first);
  }
  join.audioFrom = Field(one, "sound") == "yes" ? 0 : -1;
  std::string error;
  if (!JoinVideoFiles(join, &error)) {
    const std::string head = "VideoWriter: standard output: ";
    if (output == "-" && error.rfind(head + "writing", 0) == 0)
      throw Error("capture: cannot write to standard output", "", error.substr(head.size()));
    throw Error("capture: " + error);
  }
  const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (spentOut) *spentOut = spent;
  if (!quiet && !spentOut)
    std::printf("capture: %s, %lld frames at %s fps joined from %zu parts, %s%s; %.1f s taken\n", join.path.c_str(),
                static_cast<long long>(one.frames), Field(one, "fps").c_str(), parts.size(),
                Field(one, "codec").c_str(), join.audioFrom >= 0 ? " + sound" : "", spent);
}

// ---- several processes --------------------------------------------------------------------

// One segment's process: its pid, what it prints on standard error and its progress pipe.
struct Job {
  pid_t pid = -1;
  int errPipe = -1, progressPipe = -1;
  std::string err;
  std::int64_t done = 0;
  int status = -1;  // exit status once it ended; -1 while it runs or when killed
  bool ended = false;
};

// Removes a folder and what is in it when the capture ends.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string p) : path(std::move(p)) {}
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  const std::string& Path() const { return path; }

 private:
  std::string path;
};

// The folder the parts go to: beside the output (parts are as large as it), or the temporary
// folder for standard output.
std::string MakeScratchFolder(const std::string& output) {
  std::string base;
  if (output == "-") {
    const char* tmp = std::getenv("TMPDIR");
    base = std::string(tmp && *tmp ? tmp : "/tmp") + "/zephkit-capture";
  } else {
    base = output + ".parts";
  }
  std::string pattern = base + "-XXXXXX";
  if (!mkdtemp(&pattern[0])) throw Error("capture: cannot make a folder for the parts", base, Error::ReasonOf(errno));
  return pattern;
}

unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

// One job per three cores, at most 8; and at least 60 frames a job. See README (Capture at scale)
// for the measurements behind it.
std::uint32_t DefaultJobs(std::int64_t frames) {
  const std::int64_t byCores = std::min<std::int64_t>(8, std::max(1u, Cores() / 3));
  return static_cast<std::uint32_t>(std::max<std::int64_t>(1, std::min(byCores, frames / 60)));
}

int CaptureInJobs(const CaptureSettings& s, std::uint32_t jobs, const std::vector<std::string>& arguments) {
  const std::int64_t frames = FrameCount(s.from, s.to, s.fps);
  jobs = static_cast<std::uint32_t>(std::min<std::int64_t>(jobs, frames));
  const ScratchFolder folder(MakeScratchFolder(s.output));
  const std::string ext = s.toStandardOutput() ? ".mkv" : Extension(s.output);
  std::vector<std::string> parts;
  for (std::uint32_t k = 1; k <= jobs; ++k) parts.push_back(folder.Path() + "/part" + std::to_string(k) + ext);

  InterruptGuard interrupts;
  const std::string self = "/proc/self/exe";
  char exe[4096] = {};
  const ssize_t n = ::readlink(self.c_str(), exe, sizeof exe - 1);
  const std::string program = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : self;
  // Standard output of the segments: ours, unless it carries the video.
  const int segmentOut = s.toStandardOutput() ? STDERR_FILENO : STDOUT_FILENO;
  std::fflush(stdout);
  std::fflush(stderr);

  std::vector<Job> running(jobs);
  const auto stopAll = [&running]() {
    for (Job& j : running)
      if (j.pid > 0 && !j.ended) ::kill(j.pid, SIGTERM);
  };
  for (std::uint32_t k = 1; k <= jobs; ++k) {
    Job& job = running[k - 1];
    std::vector<std::string> argv = {program, "capture"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.insert(argv.end(), {"--segment", std::to_string(k) + "/" + std::to_string(jobs), "-o", parts[k - 1], "-q"});
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(&a[0]);
    cargv.push_back(nullptr);
    int errFds[2], progressFds[2];
    if (::pipe2(errFds, O_CLOEXEC) < 0 || ::pipe2(progressFds, O_CLOEXEC) < 0) {
      stopAll();
      throw Error("capture: cannot start the segments", "", Error::ReasonOf(errno));
    }
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, kProgressVariable, std::strlen(kProgressVariable)) != 0) environment.push_back(*e);
    environment.push_back(std::string(kProgressVariable) + "=3");
    std::vector<char*> cenv;
    for (std::string& e : environment) cenv.push_back(&e[0]);
    cenv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The segment: its own process group (a terminal's Ctrl-C reaches us, and we stop it),
      // ended with us, standard error and the progress pipe to us.
      ::setpgid(0, 0);
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::dup2(segmentOut, STDOUT_FILENO);
      ::dup2(errFds[1], STDERR_FILENO);
      if (progressFds[1] == 3)
        ::fcntl(3, F_SETFD, 0);
      else
        ::dup2(progressFds[1], 3);
      ::execve(program.c_str(), cargv.data(), cenv.data());
      ::_exit(127);
    }
    ::close(errFds[1]);
    ::close(progressFds[1]);
    job.errPipe = errFds[0];
    job.progressPipe = progressFds[0];
    if (pid < 0) {
      ::close(job.errPipe);
      ::close(job.progressPipe);
      stopAll();
      throw Error("capture: cannot start the segments", "", Error::ReasonOf(errno));
    }
    job.pid = pid;
  }

  // Until every segment has ended: their progress and messages; the first failure (or an
  // interruption) stops the others.
  Progress progress(frames, s.quiet);
  std::size_t failed = jobs;  // the first segment that failed on its own
  bool stopping = false;
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<std::pair<std::size_t, bool>> owner;  // job, progress pipe
    for (std::size_t j = 0; j < running.size(); ++j) {
      if (running[j].errPipe >= 0) {
        fds.push_back({running[j].errPipe, POLLIN, 0});
        owner.push_back({j, false});
      }
      if (running[j].progressPipe >= 0) {
        fds.push_back({running[j].progressPipe, POLLIN, 0});
        owner.push_back({j, true});
      }
    }
    if (fds.empty()) break;
    const int ready = ::poll(fds.data(), fds.size(), 200);
    if (g_interrupted && !stopping) {
      stopping = true;
      stopAll();
    }
    if (ready <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Job& job = running[owner[i].first];
      int& fd = owner[i].second ? job.progressPipe : job.errPipe;
      char buffer[4096];
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) {
        ::close(fd);
        fd = -1;
        if (job.errPipe < 0 && job.progressPipe < 0) {
          int ws = 0;
          ::waitpid(job.pid, &ws, 0);
          job.ended = true;
          job.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
          if (job.status != 0 && !stopping) {
            failed = owner[i].first;
            stopping = true;
            stopAll();
          }
        }
        continue;
      }
      if (owner[i].second) {
        job.done += got;
        std::int64_t done = 0;
        for (const Job& j : running) done += j.done;
        progress.Update(done);
      } else {
        job.err.append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  if (failed < jobs) {
    const Job& job = running[failed];
    std::string message = job.err;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    const std::size_t last = message.rfind('\n');
    if (last != std::string::npos) {
      std::fprintf(stderr, "%s\n", message.substr(0, last).c_str());  // what it said before its failure
      message = message.substr(last + 1);
    }
    const std::string prefix = "zephkit: ";
    if (message.rfind(prefix, 0) == 0) message = message.substr(prefix.size());
    if (message.empty()) message = "it ended with status " + std::to_string(job.status);
    throw Error("capture: segment " + std::to_string(failed + 1) + "/" + std::to_string(jobs) + " failed (" +
                message + "); " + (s.toStandardOutput() ? std::string("standard output") : s.output) +
                " was not written");
  }
  if (g_interrupted)
    throw Error("capture: interrupted; " + (s.toStandardOutput() ? std::string("standard output") : s.output) +
                " was not written");

  double joinTime = 0;
  JoinParts(s.output, parts, s.quiet, &joinTime);
  const double spent = progress.Elapsed();
  const double seconds = static_cast<double>(frames) / s.fps;
  if (!s.quiet)
    std::printf("capture: %s, %lld frames at %u fps (%.3f s from %u ms), %ux%u, %u jobs (joined in %.1f s); %.1f s taken, "
                "%.2f x real time\n",
                s.toStandardOutput() ? "standard output" : s.output.c_str(), static_cast<long long>(frames), s.fps,
                seconds, s.from, s.width, s.height, jobs, joinTime, spent, spent > 0 ? seconds / spent : 0.0);
  return 0;
}

}  // namespace

int CaptureCommand(const Args& args) {
  CaptureSettings s;
  std::string sizeText, fpsText, fromText, toText, aspectText, warmupText, jobsText, segmentText;
  bool haveJobs = false, haveSegment = false, join = false;
  std::vector<std::string> positionals;
  CommandLine line("zephkit", "capture", kUsage);
  line.Value("--pack", &s.packPath)
      .Value("-o", &s.output)
      .Value("--size", &sizeText)
      .Value("--fps", &fpsText)
      .Value("--codec", &s.codec, &s.haveCodec)
      .Value("--from", &fromText)
      .Value("--to", &toText, &s.haveTo)
      .Value("--sequence", &s.sequence)
      .Value("--aspect", &aspectText)
      .Value("--warmup", &warmupText)
      .Value("--jobs", &jobsText, &haveJobs)
      .Value("--segment", &segmentText, &haveSegment)
      .Flag("--join", &join)
      .Flag("--exact", &s.exact)
      .Positionals(&positionals);
  if (!line.Parse(args)) return 0;
  s.quiet = line.Quiet();

  if (join) {
    for (const auto& [name, value] : line.InOrder())
      if (!name.empty() && name != "--join" && name != "-q")
        throw UsageError("capture", "--join takes only OUT and the parts, not " + name);
    if (positionals.size() < 2) throw UsageError("capture", "--join wants OUT and at least one part");
    JoinParts(positionals[0], std::vector<std::string>(positionals.begin() + 1, positionals.end()), s.quiet);
    return 0;
  }
  if (!positionals.empty()) throw UsageError("capture", "unexpected argument \"" + positionals[0] + "\"");

  if (!sizeText.empty()) ParseToolSize("capture", sizeText, s.width, s.height);
  if (!fpsText.empty()) {
    s.fps = ParseToolNumber("capture", fpsText, "--fps", 240);
    if (s.fps < 1) throw UsageError("capture", "--fps wants 1 to 240 frames a second");
  }
  if (s.haveCodec && s.codec.empty()) throw UsageError("capture", "--codec needs an encoder name");
  if (!fromText.empty()) s.from = ParseToolNumber("capture", fromText, "--from", 0x7FFFFFFFul);
  if (s.haveTo) s.to = ParseToolNumber("capture", toText, "--to", 0x7FFFFFFFul);
  if (!aspectText.empty()) {
    s.aspect = ParseToolNumber("capture", aspectText, "--aspect", 3);
    if (s.aspect < 1) throw UsageError("capture", "--aspect is 1, 2 or 3");
  }
  if (!warmupText.empty()) s.warmup = ParseToolNumber("capture", warmupText, "--warmup", 60000);
  std::uint32_t jobs = 0;
  if (haveJobs) {
    jobs = ParseToolNumber("capture", jobsText, "--jobs", 256);
    if (jobs < 1) throw UsageError("capture", "--jobs wants 1 to 256 processes");
  }
  if (haveSegment) ParseSegment(segmentText, s.segment, s.segments);
  if (haveJobs && haveSegment) throw UsageError("capture", "--jobs and --segment do not go together");
  if (s.packPath.empty() || s.output.empty()) throw UsageError("capture", "--pack and -o are needed");
  const std::string ext = s.toStandardOutput() ? ".mkv" : Extension(s.output);
  if (ext != ".mkv" && ext != ".mp4" && ext != ".avi")
    throw UsageError("capture",
                     "-o wants a .mkv, .mp4 or .avi file, not \"" + s.output + "\" (or - for standard output)");
  if (s.haveTo && s.to <= s.from)
    throw UsageError("capture", "--to (" + std::to_string(s.to) + " ms) must be after --from (" + std::to_string(s.from) +
                                    " ms)");
  if (haveSegment && s.toStandardOutput())
    throw UsageError("capture", "--segment writes a part file, not standard output");

  if (haveSegment || (haveJobs && jobs == 1)) return CaptureFrames(s);
  // How many frames there are decides how many jobs are worth it.
  if (!s.haveTo) {
    s.to = ProductionLength(s.packPath, s.sequence);
    if (s.to <= s.from)
      throw UsageError("capture", "--from (" + std::to_string(s.from) +
                                      " ms) is not before the end of the production (it runs from 0 to " +
                                      std::to_string(s.to) + " ms)");
    s.haveTo = true;
  }
  if (!haveJobs) jobs = DefaultJobs(FrameCount(s.from, s.to, s.fps));
  if (std::min<std::int64_t>(jobs, FrameCount(s.from, s.to, s.fps)) <= 1) return CaptureFrames(s);
  // The segments get the same command line, with the end of the range fixed and no -o, -q or --jobs.
  std::vector<std::string> arguments;
  for (const auto& [name, value] : line.InOrder()) {
    if (name.empty() || name == "-o" || name == "--jobs" || name == "--to" || name == "-q" || name == "--quiet" ||
        name == "--exact")
      continue;
    arguments.push_back(name);
    arguments.push_back(value);
  }
  arguments.insert(arguments.end(), {"--to", std::to_string(s.to)});
  if (s.exact) arguments.push_back("--exact");
  return CaptureInJobs(s, jobs, arguments);
}
