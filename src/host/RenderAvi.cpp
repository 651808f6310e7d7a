// F5: a video file of the current effect, or of the whole timeline when there is none, rendered
// frame by frame at 24 frames per second, read back from the frame buffer and written through
// the platform's video writer into an AVI file.
//
// A render that fails leaves no new file under the final name, and an old one as it was: the
// writer works on a temporary file beside it and renames it only once the file is closed (a link
// is written through, a FIFO in place; see platform/SafeWriter.h). One that is cancelled is
// closed normally and keeps the frames rendered so far under that name. Failures name the file
// and the writer's reason around the command's own texts. The timeline stands still meanwhile:
// afterwards it shows the time it showed before, in the play state it had.
#include "host/RenderAvi.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "fx/FX.h"
#include "host/System.h"
#include "platform/Platform.h"
#include "platform/VideoWriter.h"
#include "timeline/Timeline.h"

namespace avi {

std::string ParameterBaseName(const std::string& parameter) {
  const std::size_t slash = parameter.find_last_of("\\/");
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = parameter.rfind('.');
  if (dot == std::string::npos || dot < start) return std::string();
  return parameter.substr(start, dot - start);
}

std::string OutputFileName(const FX* effect) {
  if (!effect) return "zephview.avi";
  const std::string name = effect->GetName() ? effect->GetName() : "";
  const std::string mode = std::to_string(effect->GetMode());
  if (const char* parameter = effect->GetParameter())
    return "FX " + name + " " + ParameterBaseName(parameter) + " " + mode + ".avi";
  return "FX " + name + " " + mode + ".avi";
}

std::uint32_t FrameCount(std::uint32_t lengthMs) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(lengthMs) * kFramesPerSecond / 1000u);
}

std::uint32_t FrameTime(std::uint32_t i) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(i) * 1000u / kFramesPerSecond);
}

int ScaledSide(int nominal, int percent) {
  if (percent != 25 && percent != 50) percent = 100;
  return nominal / (100 / percent);
}

int ScopeRow(int clientHeight, int scopeHeight) {
  return scopeHeight > clientHeight ? 0 : (clientHeight - scopeHeight) >> 1;
}

int Percent(std::uint32_t done, std::uint32_t total) {
  if (total == 0) return 100;
  return static_cast<int>(static_cast<double>(done) / total * 100.0);
}

}  // namespace avi

namespace {

// Puts the window back to its own size, however the render ends.
struct RestoreSize {
  System& system;
  int width, height;
  bool done = false;
  void Now() {
    if (done) return;
    done = true;
    system.Resize(width, height);
  }
  ~RestoreSize() { Now(); }
};

// Holds the clock still from the dialog on (a playing clock would move on behind it), then puts
// the timeline back to its time and its play state, however the render ends.
struct RestoreTime {
  Timeline& timeline;
  std::uint32_t now;
  bool wasPaused;
  ~RestoreTime() {
    timeline.SeekTo(now);
    if (timeline.IsPaused() != wasPaused) timeline.TogglePause();
  }
};

// The video writer's failure without its "VideoWriter: <file>: " head, as the reason of the
// command's own failure text, which names the file itself.
std::string WriterReason(const std::string& why, const std::string& file) {
  const std::string head = "VideoWriter: " + file + ": ";
  return why.compare(0, head.size(), head) == 0 ? why.substr(head.size()) : why;
}

// Closes the progress dialog however the render ends.
struct ProgressDialog {
  ~ProgressDialog() { Sys().CloseProgressDialog(); }
};

}  // namespace

void System::RenderAvi(FX* effect) {
  const std::string fileName = avi::OutputFileName(effect);
  const std::uint32_t now = timeline->GetNow();
  RestoreTime time{*timeline, now, timeline->IsPaused()};
  if (!timeline->IsPaused()) timeline->TogglePause();
  if (effect) effect->SetStates();
  timeline->SetScope(timeline->GetAspectMode(), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));

  RenderAviChoice choice;
  const int answer = Sys().ShowRenderAviDialog(&choice);
  if (answer < 0) throw Error("System: Error creating dialog.");
  if (answer == 0) return;

  const int clientWidth = avi::ScaledSide(width, choice.sizePercent);
  const int clientHeight = avi::ScaledSide(height, choice.sizePercent);
  RestoreSize restore{*this, width, height, false};
  Resize(clientWidth, clientHeight);
  const int w = static_cast<int>(timeline->GetScopeWidth());
  const int h = static_cast<int>(timeline->GetScopeHeight());
  const int row = avi::ScopeRow(clientHeight, h);

  const std::int32_t lengthMs = effect ? effect->GetLength() : static_cast<std::int32_t>(timeline->GetLength());
  const std::uint32_t frames = avi::FrameCount(static_cast<std::uint32_t>(std::max<std::int32_t>(lengthMs, 0)));

  VideoWriterSettings settings;
  settings.path = fileName;
  settings.format = "avi";
  settings.codec = choice.encoder;
  settings.width = w;
  settings.height = h;
  settings.fps = static_cast<int>(avi::kFramesPerSecond);
  settings.keyInterval = choice.keyInterval > 0 ? choice.keyInterval : avi::kKeyFrameInterval;
  settings.quality = choice.quality;
  settings.bitRate = choice.bitRate;
  std::string why;
  std::unique_ptr<VideoWriter> writer = VideoWriter::Open(settings, &why);
  if (!writer) {
    std::fprintf(stderr, "%s\n", why.c_str());
    throw Error("System: Error opening AVI file for writing.", fileName, WriterReason(why, fileName));
  }

  POINT corner{0, clientHeight};  // the progress dialog sits just below the window, at its left edge
  Sys().ClientToScreen(window, &corner);
  if (!Sys().OpenProgressDialog(corner.x, corner.y)) throw Error("System: Error creating dialog.");
  ProgressDialog progress;

  const int stride = (w * 3 + 3) & ~3;  // rows of the read-back are 4-byte aligned
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h));
  bool cancelled = !Sys().UpdateProgressDialog(0);
  for (std::uint32_t i = 0; i < frames && !cancelled;) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    const std::uint32_t t = avi::FrameTime(i);
    if (effect) {
      effect->SetAlpha(1.0f);
      effect->Render(t);
    } else {
      timeline->SeekTo(t);
      timeline->Frame(kFrameRender);
    }
    glFlush();
    std::fill(picture.begin(), picture.end(), 0);
    glReadPixels(0, row, w, h, GL_BGR, GL_UNSIGNED_BYTE, picture.data());
    glFlush();
    Sys().SwapBuffers(deviceContext);

    if (!writer->WriteFrame(picture.data(), stride, true, &why)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      throw Error("System: Error writing to AVI stream.", fileName, WriterReason(why, fileName));
    }
    ++i;
    cancelled = !Sys().UpdateProgressDialog(avi::Percent(i, frames));
  }
  // Cancelled or not, the file is closed normally: it holds the frames written so far.
  if (!writer->Finish(&why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    throw Error("System: Error writing to AVI stream.", fileName, WriterReason(why, fileName));
  }
  std::error_code error;
  const std::string where = std::filesystem::absolute(fileName, error).string();
  const std::string done = (cancelled ? "AVI cancelled: " : "AVI: ") + std::to_string(writer->FramesWritten()) +
                           " frames of " + writer->VideoCodecName() + " in " + (error ? fileName : where);
  std::printf("%s\n", done.c_str());
  std::fflush(stdout);
  restore.Now();  // its scope message first, so this one is what stays on screen
  timeline->ShowMessageFor(done.c_str(), 5000);
}
