// The sequencer: blocks of the sequence, the table of distinct effects, the music stream and
// the clock, and Frame, the single dispatch operation every frame and every input goes through.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Win32Defs.h"
#include "sequence/Sequence.h"
#include "text/Text.h"
#include "timeline/MusicStream.h"

class FX;
class Slacker;
class EffectHost;
class Map;
class SequenceDraft;

// OpenGL attributes saved whenever an effect takes over the state, and around overlays:
// current, polygon, lighting, fog, depth buffer, enable and colour buffer bits.
constexpr std::uint32_t kSavedStateMask = 0x61C9;
// The rectangle-texture target (pictures whose sides are not powers of two).
constexpr std::uint32_t kTextureRectangle = 0x84F5;

// Frame commands.
enum FrameCommand : std::uint32_t {
  kFrameRender = 0,
  kFramePause = 1,
  kFrameEnd = 2,
  kFrameRewind = 3,
  kFrameForward = 4,
  kFrameScope = 5,
  kFrameKey = 6,
  kFrameMouse = 7,
};

// The status message of a developer run whose sound device could not be opened.
extern const char* const kNoSoundDeviceMessage;

class Timeline : public SequenceTarget {
 public:
  static constexpr std::uint32_t kMaxEffects = 256;
  static constexpr std::uint32_t kSeekStep = 1000;

  Timeline();
  ~Timeline();
  Timeline(const Timeline&) = delete;
  Timeline& operator=(const Timeline&) = delete;

  // ---- model ----
  // Runs the sequence loader on the sequence into this timeline; the effects get the host.
  void LoadSequence(const char* sequenceName, const char* loadingImageName, bool releaseMode, Slacker* pack,
                    EffectHost* host);
  // The same for a sequence given as its text (a file on disk); pictures, music and scenes
  // still come from the pack.
  void LoadSequenceText(const std::string& text, const char* loadingImageName, bool releaseMode, Slacker* pack,
                        EffectHost* host);
  void AllocateBlocks(std::uint32_t n) override;
  TimelineBlock* GetBlock(std::uint32_t i) override;
  FX* GetEffect(std::uint32_t i);
  FX* FindEffect(const char* name, const char* parameter) override;
  // Appends an effect to the table; the timeline takes ownership. Refuses a full table.
  FX* AddEffect(std::unique_ptr<FX> effect) override;
  void SetAudioBlock(std::int32_t i) override;
  void SetLength(std::uint32_t ms) override { length = ms; }
  void PopCurrentStates();

  // ---- clock ----
  void UpdateClock();
  void TogglePause();
  void SeekTo(std::uint32_t t);
  void SeekEnd();
  void Rewind();
  void FastForward();

  // ---- live editing ----
  // Reads the sequence text again while this one plays: effects still named keep their data,
  // new ones load at once (no loading screen), the blocks, effect table, audio block and
  // length are replaced in one step, and the current time and the pause state stay. A text
  // that fails to read (or a new effect that fails to load) raises its error and leaves the
  // running sequence as it was. Needs the pack still open (KeepPackOpen) for the effects' data.
  void ReloadSequence(const std::string& text, EffectHost* host);
  // Puts a draft in place of the blocks and the effect table; the draft's created effects
  // must have loaded. music is the stream of a changed music entry (null when the entry is
  // the same as before or there is none). Effects no longer named are destroyed last.
  void SwapSequence(SequenceDraft& draft, std::unique_ptr<MusicStream> music);
  // Whether the end of loading leaves the pack open (it is closed by default).
  void KeepPackOpen(bool on) { keepPack = on; }
  // Opens the music of a sequence (the sound layer's OpenMusic by default; tests install theirs).
  using MusicOpener = std::function<std::unique_ptr<MusicStream>(const char* name, Slacker* pack)>;
  void SetMusicOpener(MusicOpener opener) { musicOpener = std::move(opener); }
  // The music entry the stream was opened from ("" without one).
  const std::string& GetMusicName() const { return musicName; }

  // ---- developer viewer ----
  // Only this block is drawn from now on (an effect shown alone from the menu), until the
  // blocks are replaced by a reloaded sequence; -1 draws every active block.
  void SetSoloBlock(std::int32_t index) { soloBlock = index; }
  std::int32_t GetSoloBlock() const { return soloBlock; }
  // The block whose effect is the one on screen at the current time: the block shown alone,
  // else the first active block (in sequence order) whose effect has more than one mode, else
  // the first active one with a mode at all; -1 when no active block has modes.
  std::int32_t BlockOnScreen() const;
  // Raises, for the first block that would fail when drawn, what is wrong with it: a mode above
  // its effect's mode count, or a level outside 0 .. 1 (blocks are named by their Index column).
  static void CheckBlocks(const std::vector<std::unique_ptr<TimelineBlock>>& blocks);
  void CheckBlocks() const { CheckBlocks(blocks); }

  // ---- dispatch ----
  void Frame(std::uint32_t command, std::uint32_t parameter = 0, const MSG* pointer = nullptr);
  // A render frame at time t without drawing it (a paused clock is set to t): every block
  // active then gets its mode and opacity as for drawing, and its effect's Replay the block's
  // effect time, in sequence order. What the effects carry to later frames ends up as a
  // drawn frame leaves it; no OpenGL call is made and the current effect stays as it is.
  void ReplayFrame(std::uint32_t t);
  // The blocks active at time t, in sequence order (those with an effect).
  std::vector<std::uint32_t> ActiveBlocks(std::uint32_t t) const;

  // ---- music ----
  void OpenStream(const char* name, Slacker* pack) override;
  void StartStream(std::uint32_t offset);
  // Installs a stream (the sound layer's, or a test's); the timeline owns it.
  void AttachStream(std::unique_ptr<MusicStream> s);
  void CloseStream();
  MusicStream* GetStream() const { return stream.get(); }
  std::int32_t GetAudioBlock() const { return audioBlock; }

  // ---- frame composition ----
  void SetScope(std::uint32_t mode, std::uint32_t w, std::uint32_t h);
  void ApplyViewport(std::uint32_t w, std::uint32_t h, bool letterbox);
  static void DrawQuad(double x, double y, double w, double h, float opacity);

  // ---- loading ----
  int LoadLoadingScreen();
  bool LoadNextStep();
  // showFrame puts each drawn panel on screen (the window's buffer swap); without it the
  // panel is only drawn.
  void LoadAllWithDialog(const std::function<void()>& showFrame = {});
  // Closes the pack, starts the music and takes the start tick (end of loading), then moves to
  // the start time when one is set.
  void FinishLoading();
  // The time playing starts at when loading ends (zephview-dev --start); 0 by default.
  void SetStartTime(std::uint32_t ms) { startTime = ms; }
  // With this on, a sound device that cannot be opened is no failure: the production plays on
  // the millisecond clock, and the status message says so when playing starts (the developer
  // viewer). Off, the device's error text is raised as ever.
  void PlayWithoutSoundDevice(bool on) { withoutSoundDevice = on; }
  bool LacksSoundDevice() const { return lacksSoundDevice; }

  // ---- status message and console ----
  void ShowMessage(const char* text);
  // A status message that shows for `lifetime` ms instead of one second.
  void ShowMessageFor(const char* text, std::uint32_t lifetime);
  // A second status line above the message that stays until it is cleared (nullptr), for what
  // must not go unseen (a sequence edit that was refused).
  void ShowLastingMessage(const char* text);
  const char* GetLastingMessage() const { return lastingMessage.empty() ? nullptr : lastingMessage.c_str(); }
  void ShowMessageFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void DrawMessage();
  void DrawOverlay();
  // The status message, or nullptr when there is none.
  const char* GetMessage() const { return hasMessage ? message.c_str() : nullptr; }
  std::uint32_t GetMessageTick() const { return messageTick; }
  // The bitmap fonts (built and deleted by text/Text.h).
  TimelineFonts& GetFonts() { return fonts; }

  // ---- read access ----
  std::uint32_t GetNow() const { return now; }
  bool IsPaused() const { return paused; }
  double GetSpeed() const { return speed; }
  void SetSpeed(double s) { speed = s; }
  std::uint32_t GetLength() const override { return length; }
  std::uint32_t GetScopeWidth() const { return scopeWidth; }
  std::uint32_t GetScopeHeight() const { return scopeHeight; }
  std::uint32_t GetWindowWidth() const { return windowWidth; }
  std::uint32_t GetWindowHeight() const { return windowHeight; }
  std::uint32_t GetAspectMode() const { return aspectMode; }
  bool GetReleaseMode() const { return releaseMode; }
  void SetReleaseMode(bool on) { releaseMode = on; }
  Map* GetLoadingScreen() const { return loadingScreen.get(); }
  const std::string& GetLoadingScreenName() const { return loadingScreenName; }
  std::uint32_t GetEffectCount() const { return effectCount; }
  std::uint32_t GetBlockCount() const { return static_cast<std::uint32_t>(blocks.size()); }
  std::uint32_t GetCurrentBlock() const { return currentBlock; }
  std::uint32_t GetFrameCount() const { return frameCount; }
  double GetFramesPerSecond() const { return framesPerSecond; }
  std::uint32_t GetStartTick() const { return startTick; }
  std::int32_t GetOffset() const { return offset; }
  std::uint32_t GetPauseMark() const { return pauseMark; }
  FX* GetCurrentEffect() const { return currentEffect; }
  Slacker* GetPack() const { return pack; }
  void SetPack(Slacker* p) { pack = p; }
  void SetLoadingScreenName(const char* name);

  // The scope size last announced with command 5 (what SetProjection receives).
  static std::uint32_t AnnouncedScopeWidth();
  static std::uint32_t AnnouncedScopeHeight();
  static void ResetAnnouncedScope();

  // Number of effects loaded so far by the frame-by-frame loader.
  std::uint32_t GetLoadedCount() const { return loadedCount; }

 private:
  void RenderBlocks(const std::vector<std::uint32_t>& active);
  // The opacity of block b at now; fading when a fade is under way.
  double BlockOpacity(const TimelineBlock& b, bool& fading) const;
  void AfterSeek();
  // Sets the clock so that it shows t from here on, for the stream there is now (or the tick).
  void AnchorClock(std::uint32_t t);

  std::vector<std::unique_ptr<TimelineBlock>> blocks;
  // The blocks drawn by the last frame: a frame with others is a cut.
  std::vector<std::uint32_t> shownBlocks;
  // Production time of the last hand-back of freed memory, and the longest wait for the next.
  std::uint32_t lastRelease = 0;
  static constexpr std::uint32_t kReleaseInterval = 2000;
  FX* currentEffect = nullptr;
  std::uint32_t scopeWidth = 1024, scopeHeight = 768;
  std::uint32_t length = 0;
  std::uint32_t seekStep = kSeekStep;
  bool letterbox = true;
  std::uint32_t now = 0;
  std::uint32_t pauseMark = 0;
  std::int32_t offset = 0;
  std::uint32_t startTick = 0;
  std::uint32_t frameCount = 0;
  double framesPerSecond = 0.0;
  bool paused = false;
  double speed = 1.0;
  std::uint32_t currentBlock = 0;
  std::unique_ptr<MusicStream> stream;
  bool streamStarted = false;  // the end of loading started the music: resuming restarts it
  TimelineFonts fonts;
  std::uint32_t messageTick = 0;
  std::uint32_t messageLifetime = 1000;
  std::string message;
  std::string lastingMessage;
  std::int32_t soloBlock = -1;
  // The frame rate is measured over the last second of the tick: frames since the mark.
  std::uint32_t rateTick = 0;
  std::uint32_t rateFrames = 0;
  bool rateStarted = false;
  bool hasMessage = false;
  Slacker* pack = nullptr;
  std::unique_ptr<Map> loadingScreen;
  std::string loadingScreenName;
  bool releaseMode = false;
  std::int32_t audioBlock = -1;
  std::uint32_t windowWidth = 0, windowHeight = 0;
  std::uint32_t effectCount = 0;
  std::array<FX*, kMaxEffects> effects{};
  std::vector<std::unique_ptr<FX>> ownedEffects;
  std::uint32_t aspectMode = 0;
  std::uint32_t loadedCount = 0;
  std::uint32_t startTime = 0;
  bool withoutSoundDevice = false, lacksSoundDevice = false;
  bool keepPack = false;
  std::string musicName;
  MusicOpener musicOpener;
};
