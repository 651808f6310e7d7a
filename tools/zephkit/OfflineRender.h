// A production drawn off-line by the real engine, frame by frame at chosen times: what
// `zephkit render` and `zephkit capture` share.
//
// The sequence is loaded without opening its music (the music entry's bytes can be kept for
// the caller), every effect is loaded at once, the clock is paused, and each frame is drawn at
// a time set on the clock into the back buffer of a window of the asked size, letterboxed in
// the asked aspect mode, then read back. Needs an X display.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class LoadingOutput;
class Slacker;
class System;
class Timeline;

struct OfflineRenderSettings {
  std::string command;   // "render", "capture": the window title and the prefix of messages
  std::string packPath;
  std::string sequence;  // sequence entry of the pack
  std::uint32_t width = 800, height = 600;
  std::uint32_t aspect = 3;  // 1 4:3, 2 16:9, 3 2.35:1
  bool keepMusic = false;    // copy the audio block's music entry before the pack is closed
  bool quiet = false;        // -q: nothing of what the loaders and effects print on standard output
};

// The player's own sequence entry.
extern const char kDefaultSequenceEntry[];

// Command-line values of the drawing commands; a bad one raises UsageError(command, ...).
// A decimal number from 0 to max.
std::uint32_t ParseToolNumber(const std::string& command, const std::string& text, const char* what,
                              unsigned long max);
// WxH, each side 16 to 4096.
void ParseToolSize(const std::string& command, const std::string& text, std::uint32_t& width, std::uint32_t& height);

// For a picture or video on standard output: moves standard output aside and points descriptor 1
// at standard error, so what the engine prints while drawing cannot mix with the data. Returns
// the descriptor standard output was; raises Error.
int SetStandardOutputAside();

// The length of a production in ms as the drawing commands see it (the sequence read, its
// effects constructed, nothing drawn, no music opened); raises Error as OfflineRender does.
std::uint32_t ProductionLength(const std::string& packPath, const std::string& sequence);

class OfflineRender {
 public:
  // Raises Error ("<command>: ...") without a display, for a pack or sequence that cannot be
  // read, and for a music entry missing from the pack when keepMusic is set.
  explicit OfflineRender(const OfflineRenderSettings& settings);
  ~OfflineRender();
  OfflineRender(const OfflineRender&) = delete;
  OfflineRender& operator=(const OfflineRender&) = delete;

  // Draws the frames of the `warmup` ms before `time` at 25 frames a second, as playback would
  // have: some effects carry state from frame to frame.
  void Warmup(std::uint32_t time, std::uint32_t warmup);
  // How CatchUp brings the production forward.
  enum class CatchUpMode {
    // Every frame is drawn writing no pixel (Submit): the driver sees the very commands a run
    // that drew them saw. The software renderer keeps its immediate-mode vertex buffer from
    // frame to frame, and where a large primitive wraps around it depends on everything sent
    // before, which moves a few pixels of later frames by a shade: only this way are the frames
    // after it byte for byte those of a run from the start. Costs most of what drawing does.
    Submit,
    // The state effects carry is replayed without drawing (Timeline::ReplayFrame). Only when
    // the effect that last took over the OpenGL state keeps it into the next frame are some of
    // the frames since it took over submitted: the one where it did, the first of every change
    // of the active blocks and the last, so that the state it has built up is the same too.
    Replay,
  };
  // Brings the production to where a run that has drawn the frames of `times` (in order) is,
  // for drawing the frame of `next` after them. `each` runs before every frame (it may raise
  // to stop). Returns the frames submitted.
  std::size_t CatchUp(const std::vector<std::uint32_t>& times, std::uint32_t next, CatchUpMode how,
                      const std::function<void()>& each = {});
  // Draws the frame of that time into the back buffer.
  void Draw(std::uint32_t time);
  // Draws the frame of that time writing no pixel, then does what reading it back does.
  void Submit(std::uint32_t time);
  // The back buffer, rows bottom-up, 3 bytes a pixel: R,G,B or (bgr) B,G,R.
  void Read(std::vector<std::uint8_t>& pixels, bool bgr);

  Timeline& GetTimeline() { return *timeline; }
  // The audio block's music entry name ("" without one) and, with keepMusic, its bytes.
  const std::string& MusicName() const { return musicName; }
  const std::vector<std::uint8_t>& MusicBytes() const { return musicBytes; }
  // The audio block's stream start (0 without one).
  std::uint32_t MusicStreamStart() const;

 private:
  OfflineRenderSettings settings;
  std::unique_ptr<LoadingOutput> quietOutput;  // -q: standard output points nowhere while this lives
  // Tear-down order as in the player: the window object, the timeline, the pack.
  std::unique_ptr<Slacker> pack;
  std::unique_ptr<Timeline> timeline;
  std::unique_ptr<System> window;
  std::string musicName;
  std::vector<std::uint8_t> musicBytes;
};
