// Off-line drawing of a production: see OfflineRender.h.
#include "OfflineRender.h"

#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "Commands.h"
#include "FileUtil.h"
#include "base/Error.h"
#include "fx/EffectHost.h"
#include "fx/FX.h"
#include "fxwavelet/FXWavelet.h"
#include "host/System.h"
#include "platform/Platform.h"
#include "resources/Slacker.h"
#include "sequence/EDLLoader.h"
#include "timeline/Timeline.h"

#ifndef GL_BGR
#define GL_BGR 0x80E0
#endif

const char kDefaultSequenceEntry[] = "C:\\Trabalho\\democode\\zephkit\\demos\\qor.txt";

std::uint32_t ParseToolNumber(const std::string& command, const std::string& text, const char* what,
                              unsigned long max) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || text[0] == '-' || *end || v > max)
    throw UsageError(command, std::string(what) + " wants a number up to " + std::to_string(max) + ", not \"" + text +
                                  "\"");
  return static_cast<std::uint32_t>(v);
}

void ParseToolSize(const std::string& command, const std::string& text, std::uint32_t& width, std::uint32_t& height) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) throw UsageError(command, "--size wants WxH, not \"" + text + "\"");
  width = ParseToolNumber(command, text.substr(0, x), "--size width", 4096);
  height = ParseToolNumber(command, text.substr(x + 1), "--size height", 4096);
  if (width < 16 || height < 16) throw UsageError(command, "--size wants at least 16x16");
}

int SetStandardOutputAside() {
  std::fflush(stdout);
  const int data = ::dup(STDOUT_FILENO);
  if (data < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
    throw Error("cannot write to standard output", "", Error::ReasonOf(errno));
  return data;
}

namespace {

// The effects are constructed as the player constructs them; some want a window: this one
// never draws.
class SilentHost final : public EffectHost {
 public:
  int GetWidth() const override { return 800; }
  int GetHeight() const override { return 600; }
  std::uint32_t GetScopeWidth() const override { return 800; }
  std::uint32_t GetScopeHeight() const override { return 340; }
  void RestoreScopeViewport() override {}
  std::uint32_t GetTime() const override { return 0; }
  void ShowMessage(const char*) override {}
};

}  // namespace

std::uint32_t ProductionLength(const std::string& packPath, const std::string& sequence) {
  LoadingOutput output(true);
  Slacker pack(false);
  pack.Open(packPath.c_str());
  Timeline timeline;
  SilentHost host;
  EDLLoader loader;
  loader.SetOpenMusic(false);
  loader.SetConsole(output.Console());
  loader.LoadEDL(sequence.c_str(), &timeline, &pack, &host);
  return timeline.GetLength();
}

OfflineRender::OfflineRender(const OfflineRenderSettings& s) : settings(s) {
  const std::string& cmd = settings.command;
  AllowOffscreenWindows();  // with no display, the frames are drawn off-screen

  // With -q, what the loaders and effects print while loading and drawing goes nowhere.
  quietOutput = std::make_unique<LoadingOutput>(settings.quiet);
  const LoadingOutput& output = *quietOutput;
  pack = std::make_unique<Slacker>(false);
  pack->Open(settings.packPath.c_str());
  timeline = std::make_unique<Timeline>();
  window = std::make_unique<System>(("zephkit " + cmd).c_str(), static_cast<int>(settings.width),
                                    static_cast<int>(settings.height), 32, false, timeline.get());
  {
    EDLLoader loader;
    loader.SetOpenMusic(false);
    loader.SetConsole(output.Console());
    FXWavelet::SetConsole(output.Stream());  // the video decoders' size lines, too
    loader.LoadEDL(settings.sequence.c_str(), timeline.get(), pack.get(), window.get());
    musicName = loader.GetMusicName();
  }
  if (settings.keepMusic && !musicName.empty()) {
    Packfile* entry = pack->Find(musicName.c_str());
    if (!entry) throw Error(cmd + ": the music \"" + musicName + "\" is not in the pack");
    musicBytes.assign(entry->GetData(), entry->GetData() + entry->GetSize());
  }
  timeline->SetPack(pack.get());
  timeline->SetReleaseMode(true);

  // No loading picture: creating the window loads every effect at once, then closes the pack.
  window->CreateMainWindow();
  if (!glGetString(GL_VERSION)) throw Error(cmd + ": no OpenGL rendering context");
  if (settings.aspect != 3) timeline->SetScope(settings.aspect, settings.width, settings.height);

  // Frames drawn only for what they leave behind write no pixel: the scissor test stays on, its
  // box is the whole window for the frames that are read and empty for the others (the box is
  // none of the state an effect saves, so the effects' own saving and restoring leaves it).
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, static_cast<GLsizei>(settings.width), static_cast<GLsizei>(settings.height));

  // A paused clock stays exactly where it is set: pause, read it, then seek.
  timeline->TogglePause();
  timeline->UpdateClock();
}

OfflineRender::~OfflineRender() {
  if (timeline) timeline->PopCurrentStates();
  if (window) Sys().SendMessage(window->GetWindow(), WM_CLOSE, 0, 0);
  window.reset();
  timeline.reset();
  pack.reset();
  quietOutput.reset();
}

std::uint32_t OfflineRender::MusicStreamStart() const {
  const std::int32_t block = timeline->GetAudioBlock();
  if (block < 0 || static_cast<std::uint32_t>(block) >= timeline->GetBlockCount()) return 0;
  return timeline->GetBlock(static_cast<std::uint32_t>(block))->streamStart;
}

void OfflineRender::Warmup(std::uint32_t time, std::uint32_t warmup) {
  constexpr std::uint32_t kFrameStep = 40;  // 25 frames a second
  for (std::uint32_t back = std::min(warmup, time) / kFrameStep * kFrameStep; back > 0; back -= kFrameStep)
    Draw(time - back);
}

std::size_t OfflineRender::CatchUp(const std::vector<std::uint32_t>& times, std::uint32_t next, CatchUpMode how,
                                   const std::function<void()>& each) {
  if (how == CatchUpMode::Submit) {
    for (std::uint32_t t : times) {
      if (each) each();
      Submit(t);
    }
    return times.size();
  }
  // Who holds the OpenGL state after each frame: the effect of the last block drawn, taking
  // it over (its SetStates) whenever a block of another effect comes first.
  const FX* current = nullptr;
  std::size_t takeover = times.size();
  std::vector<std::uint32_t> previous, active;
  for (std::size_t i = 0; i < times.size(); ++i) {
    for (std::uint32_t block : timeline->ActiveBlocks(times[i])) {
      const FX* fx = timeline->GetBlock(block)->effect;
      if (fx != current) {
        current = fx;
        takeover = i;
      }
    }
  }
  const std::vector<std::uint32_t> first = timeline->ActiveBlocks(next);
  const bool keeps = current && !first.empty() && timeline->GetBlock(first.front())->effect == current;
  const std::size_t submitFrom = keeps ? takeover : times.size();

  std::size_t submitted = 0;
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (each) each();
    active = timeline->ActiveBlocks(times[i]);
    if (i >= submitFrom && (i == submitFrom || i + 1 == times.size() || active != previous)) {
      Submit(times[i]);
      ++submitted;
    } else {
      timeline->ReplayFrame(times[i]);
    }
    previous.swap(active);
  }
  return submitted;
}

void OfflineRender::Submit(std::uint32_t time) {
  glScissor(0, 0, 0, 0);
  Draw(time);
  // What reading the frame back does to the driver, without the copy.
  std::uint8_t pixel[4];
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 1, 1, GL_BGR, GL_UNSIGNED_BYTE, pixel);
  glScissor(0, 0, static_cast<GLsizei>(settings.width), static_cast<GLsizei>(settings.height));
}

void OfflineRender::Draw(std::uint32_t time) {
  timeline->SeekTo(time);
  timeline->Frame(kFrameRender);
}

void OfflineRender::Read(std::vector<std::uint8_t>& pixels, bool bgr) {
  pixels.resize(static_cast<std::size_t>(settings.width) * settings.height * 3);
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(settings.width), static_cast<GLsizei>(settings.height),
               bgr ? GL_BGR : GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
}
